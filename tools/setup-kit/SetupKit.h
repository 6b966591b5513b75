#pragma once

#include "platform/InstalledPrograms.h"

#include <QString>
#include <QStringList>

// Our stand-in for the setup toolkit: the per-user install that writes what the uninstaller
// reads, and the kit's own uninstaller "ST6UNST" that removes what the setup log lists.
namespace SetupKit {

inline const QString kTitle = QStringLiteral("Tessaly Quillon II");
inline const QString kSettingsApp = QStringLiteral("TQRev12");
inline const QString kLogName = QStringLiteral("ST6UNST.LOG");
// A line of our own in the log: "File: " and the file's path inside the program folder.
inline const QString kFileLine = InstalledPrograms::kLogFileLine;
inline const QStringList kPrograms{QStringLiteral("Tesquil_120"), QStringLiteral("Swapstep"),
                                   QStringLiteral("HNUninstall")};

struct InstallResult {
    bool ok = false;
    QString keyName;
    QStringList notes; // what was skipped, or why it failed
};

// Copies the programs (with their .minisig files), Help and Sounds from `from` (a build's bin
// folder) into `folder`, writes the setup log, the record, the cache entry, the launcher and
// its icon (`iconPng`, written as given), and puts the kit's uninstaller into the kit folder.
// Refuses the home folder or above it, and a folder that exists and holds anything but an
// earlier install of this program (its setup log), saying why in the notes.
InstallResult install(const QString& from, const QString& folder, InstalledPrograms& programs,
                      const QByteArray& iconPng);

// ST6UNST -n LOGPATH [-f] [-q]: removes the files the log lists inside the log's folder, which
// must be a recorded install location and neither the home folder nor above it, without
// following symlinks; then the launcher and icon the record names; then the record. The exit
// code: 0 when done, else not 0.
int uninstall(const QStringList& args, InstalledPrograms& programs, QString* error = nullptr);

// The desktop entry's Exec value for one program path, quoted and escaped.
QString desktopExec(const QString& program);

} // namespace SetupKit
