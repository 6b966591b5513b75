#pragma once

#include "platform/Minisign.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What a release file's signature is bound to: its trusted comment reads
// "file:<target path inside the program folder>\tversion:<version>" (a tab between the two, as a
// path may hold blanks). A signature that verifies but names another file or version is refused,
// so a server cannot publish one signed file in place of another or an older release as a newer.
namespace ReleaseBinding {

inline const QString kVersionFile = QStringLiteral("VerNum.dat");
inline const QString kDescriptionFile = QStringLiteral("UpdateData.dat");
// The updater is published as "Swapstep.exe" and installed as "Swapstep": one signature, this name.
inline const QString kUpdaterFile = QStringLiteral("Swapstep");

struct Binding {
    QString file;
    QString version;
};

QString comment(const QString& file, const QString& version);
// Nothing when the comment is not exactly such a binding.
std::optional<Binding> parse(const QString& trustedComment);

// A description's target ("\Help\Getting Started.Htm") as a binding names it ("Help/Getting
// Started.Htm").
QString targetFile(const QString& target);

// A version is dotted decimal fields ("2.0.0.09"); a line end after it is dropped. Its fields
// as written, or nothing when the text is not such a version.
std::optional<QStringList> versionFields(const QString& text);
// The text without the line end a version may carry.
QString trimmedVersion(const QString& text);
// Compared field by field as numbers, a missing field counting 0: below 0, 0 or above 0 as `a`
// is older than, equal to or newer than `b`; nothing when either is not a version.
std::optional<int> compareVersions(const QString& a, const QString& b);
// The one order of every install decision: the published version is a version and strictly
// newer than the running one.
bool isNewer(const QString& published, const QString& running);

// Why a file is refused, as a sentence; empty when it passed. `binding` receives what a passed
// signature is bound to.
struct Verdict {
    QString refusal;
    Binding binding;
    bool passed() const { return refusal.isEmpty(); }
};

// A file the update server offers: signed with the key, prehashed (signature nothing: not
// signed), bound to `file` and to `version` (empty: any version, read from the binding).
Verdict checkOffered(const Minisign& key, const QByteArray& data, const std::optional<QByteArray>& signature,
                     const QString& file, const QString& version);
// The same for a file known by its Minisign::Prehash, taken as it streamed.
Verdict checkOfferedHash(const Minisign& key, const QByteArray& prehash,
                         const std::optional<QByteArray>& signature, const QString& file,
                         const QString& version);

// A file already installed, read in pieces: signed with the key, prehashed; a signature without
// a binding is still valid (binding empty), a binding must name `file`.
Verdict checkInstalledFile(const Minisign& key, const QString& path,
                           const std::optional<QByteArray>& signature, const QString& file);

// "<file>" was refused. <why>
QString refusedText(const QString& file, const QString& refusal);

} // namespace ReleaseBinding
