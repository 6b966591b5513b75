#pragma once

#include "platform/ReleaseBinding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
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
// The program an update must carry: the installed version is read from its signature.
inline const QString kProgramFile = QStringLiteral("Tesquil_120");
// Line 0's mark that the updater is to be fetched first; the rest of the line is the download page.
inline const QString kUpdaterMark = QStringLiteral("<UPUEXE>");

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

// Whether a patch's payloads include the program: one of them targets kProgramFile.
bool carriesProgram(const QStringList& lines);
// Why a description that does not carry the program is no update.
QString noProgramRefusal();

// The full download's page: line 0 without the mark (in any letter case, wherever it stands).
QString downloadPage(const QString& line0);

// Reads a whole small file of the folder on the update channel, processing events meanwhile,
// for at most waitMs (negative: until the channel's own time-outs end it). Nothing on any failure
// or a reply that is not 2xx, and then, when failure is given, why in words (the connection's
// error or the HTTP status). The reply may be at most capBytes. Decoded as text only when asked.
struct Read {
    QByteArray bytes;
    QByteArray contentType;
    QString text() const;
};
std::optional<Read> readFile(Context& ctx, const QString& name, qint64 waitMs, qint64 capBytes,
                             QString* failure = nullptr);

// Fetches a file of the folder into the file at `path` as it arrives, hashed on the way
// (Minisign::Prehash), so no more than a network buffer of it is ever in memory. The file is
// made anew, and removed on any failure: a reply that is not 2xx or not whole, more than capBytes,
// a write that fails, or `stop` turning true (a cancel) while it runs. Waits, processing events,
// until the channel's own time-outs end the exchange. Returns the file's prehash.
std::optional<QByteArray> streamFile(Context& ctx, const QString& name, const QString& path, qint64 capBytes,
                                     const std::function<bool()>& stop);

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
