#pragma once

#include "platform/FileSettingsStore.h"

#include <QString>
#include <QStringList>

// The per-user stand-ins for the Windows entries of an installed program:
// - the list of installed programs (the Add/Remove Programs key): "Installed Programs" in the
//   settings store's format under $XDG_DATA_HOME/tessaly-quillon, one section per program
//   (the key's subkeys), in the file's order;
// - the cache of installed programs: one file per program under
//   $XDG_CACHE_HOME/tessaly-quillon/installed, named after its section;
// - the setup kit's folder (in place of the Windows folder), which holds "ST6UNST".
class InstalledPrograms {
public:
    static inline const QString kListName = QStringLiteral("Installed Programs");
    static inline const QString kDisplayName = QStringLiteral("DisplayName");
    static inline const QString kProgRegKey = QStringLiteral("ProgRegKey");
    static inline const QString kInstallLocation = QStringLiteral("InstallLocation");
    // The per-user launcher and its icon, which the kit removes after the log's files.
    static inline const QString kLauncher = QStringLiteral("Launcher");
    static inline const QString kIcon = QStringLiteral("Icon");
    // The folders under $XDG_DATA_HOME that the install made for them, relative to it and
    // separated by ":"; the kit removes those that are left empty.
    static inline const QString kCreatedFolders = QStringLiteral("CreatedFolders");
    // A line of the setup log: this and the path of a file the install put into the folder.
    static inline const QString kLogFileLine = QStringLiteral("File: ");

    // $XDG_DATA_HOME (else ~/.local/share) and $XDG_CACHE_HOME (else ~/.cache); a relative
    // value counts as unset.
    static InstalledPrograms fromEnvironment();
    InstalledPrograms(const QString& dataHome, const QString& cacheHome);

    const QString& dataHome() const { return dataHome_; }
    QString folder() const; // $XDG_DATA_HOME/tessaly-quillon
    QString listFile() const;
    QString kitFolder() const;
    QString kitUninstaller() const;
    QString cacheFolder() const;
    // Empty for a name that could reach outside the cache folder.
    QString cacheEntry(const QString& keyName) const;

    // The programs' key names in the list's order; empty when there is none or it cannot be read.
    QStringList keyNames() const;
    // One program of the list with its values, as read in one pass.
    struct Entry {
        QString keyName;
        SettingsList values;
        // The value, or nothing when it is missing; names compare without regard to case.
        std::optional<QString> value(const QString& valueName) const;
    };
    // Every program in the list's order, read once; empty as for keyNames().
    QList<Entry> entries() const;
    // The value, or nothing when the program or the value is missing.
    std::optional<QString> value(const QString& keyName, const QString& valueName) const;
    bool setValue(const QString& keyName, const QString& valueName, const QString& value);
    bool removeProgram(const QString& keyName);
    // What the store did with a damaged list since the last call (SettingsStore::takeNotices).
    QList<SettingsNotice> takeNotices() const { return list_.takeNotices(); }

private:
    QString dataHome_;
    QString cacheHome_;
    mutable FileSettingsStore list_;
};
