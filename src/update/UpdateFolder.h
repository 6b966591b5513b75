#pragma once

#include "platform/ReleaseBinding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct Context;

// The maker's update folder: the update server, "/Updates/Tessaly Quillon II/" and a file's name,
// and the rules for what is read from it.
namespace UpdateFolder {

inline const QString& kVersionFile = ReleaseBinding::kVersionFile;
inline const QString& kDescriptionFile = ReleaseBinding::kDescriptionFile;
// The updater: its remote name, its name in the program folder, and the signatures' suffix.
inline const QString kRemoteUpdater = QStringLiteral("Swapstep.exe");
inline const QString& kLocalUpdater = ReleaseBinding::kUpdaterFile;
inline const QString kSignatureSuffix = QStringLiteral(".minisig");

// The address of a file of the folder, its name percent-encoded; empty when there is no
// update server.
QString fileUrl(const Context& ctx, const QString& name);

// A remote name that can be asked for: not empty, no "/", "\\", "..", ":", "?" or "#".
bool usableRemoteName(const QString& name);

// Whether line 0 of a description is an address on the update server: "http://" or "https://",
// exactly the server's host, then the end, "/", or ":" with a port and then the end or "/".
bool onUpdateServer(const QString& line0, const QString& serverAddress);

// A decimal whole number at the start of a text (leading blanks skipped, an optional sign);
// 0 when the text does not begin with one. Negative counts read as 0.
int leadingCount(const QString& text);

// The description's lines (split at CR LF).
QStringList lines(const QString& description);

// Whether the description can be used with the published version: at least lines 0 and 1, and
// for a patch (the same first three characters as the running version) the count and every
// name and target line the count needs.
bool descriptionComplete(const QStringList& lines, const QString& newVersion, const QString& runningVersion);

// Reads a whole file of the folder on the update channel, processing events meanwhile, for at
// most waitMs (negative: until the channel's own time-outs end it). Nothing on any failure or a
// reply that is not 2xx, and then, when failure is given, why in words (the connection's error or
// the HTTP status). The reply may be at most capBytes.
struct Read {
    QByteArray bytes;
    QString text;
};
std::optional<Read> readFile(Context& ctx, const QString& name, qint64 waitMs, qint64 capBytes,
                             QString* failure = nullptr);

// Whether a file the server offers verifies with the update key and is bound to `file` and
// `version`; when not, a box says which file (shownName) and why.
bool passes(Context& ctx, const QString& shownName, const QByteArray& data,
            const std::optional<QByteArray>& signature, const QString& file, const QString& version);

// The same for a file known by its Minisign::Prehash, taken as it streamed to disk.
bool passesHash(Context& ctx, const QString& shownName, const QByteArray& prehash,
                const std::optional<QByteArray>& signature, const QString& file, const QString& version);

// The box that refuses an update: which file and why.
void refuse(Context& ctx, const QString& text);

} // namespace UpdateFolder
