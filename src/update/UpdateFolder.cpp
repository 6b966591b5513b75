/*
 * Works out addresses in the update server's folder, reads the description's line layout, and
 * brings files in, either whole into memory or piece by piece onto disk. What was brought in then
 * goes through a signature check, as raw bytes for a memory read or as the prehash that the disk
 * path returns. Small reads share one channel kept in the context's update state, so one runs at a
 * time; each disk fetch makes its own. Both process events while they wait, so other code can run
 * before they return.
 */
#include "update/UpdateFolder.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "platform/BodySink.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/Minisign.h"
#include "platform/NetworkExchange.h"
#include "platform/NetworkSession.h"
#include "platform/ReleaseBinding.h"
#include "platform/TransferChannel.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QFile>
#include <QUrl>
#include <functional>
#include <unistd.h>

namespace UpdateFolder {

QString fileUrl(const Context& ctx, const QString& name) {
    const QString server = SiteHosts::address(ctx, SiteHost::UpdateServer);
    if (server.isEmpty()) return {};
    // Each part is encoded on its own, so a slash inside a name becomes %2F and cannot add a path
    // level.
    return server + QStringLiteral("/Updates/") +
           QString::fromLatin1(QUrl::toPercentEncoding(kProgramTitle)) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(name));
}

bool usableRemoteName(const QString& name) {
    if (name.isEmpty()) return false;
    // These match anywhere in the name, so "a..b" is refused as well as "..".
    for (const char* bad : {"/", "\\", "..", ":", "?", "#"})
        if (name.contains(QLatin1String(bad))) return false;
    return true;
}

bool onUpdateServer(const QString& line0, const QString& serverAddress) {
    const QString host = QUrl(serverAddress).host();
    if (host.isEmpty()) return false;
    qsizetype at = -1;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (line0.startsWith(scheme, Qt::CaseInsensitive)) at = scheme.size();
    // A matching prefix is not enough: for host "abc.de", "abc.de.fg" gets past this line, and the
    // character after the host decides.
    if (at < 0 || line0.mid(at, host.size()) != host) return false;
    at += host.size();
    if (at == line0.size() || line0[at] == u'/') return true;
    if (line0[at] != u':') return false;
    // A port, so that "host:x@elsewhere" cannot name another host.
    qsizetype end = at + 1;
    while (end < line0.size() && line0[end].isDigit() && line0[end].unicode() < 128)
        ++end;
    // At least one digit must follow the colon: with "host:/x" end stays at at + 1 and the line is
    // refused, while "host:80/x" passes.
    return end > at + 1 && (end == line0.size() || line0[end] == u'/');
}

int leadingCount(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    qint64 n = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
    // nonsense, hence the ASCII limit. "  12abc" gives 12.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        n = n * 10 + (text[i].unicode() - '0');
        if (n > 32767) return 32767; // the index is 16 bits; no description has more lines anyway
    }
    return negative ? 0 : int(n);
}

QStringList lines(const QString& description) {
    // Empty parts are kept, so line numbers stay fixed; an empty description gives one empty line,
    // which descriptionComplete refuses.
    return description.split(QStringLiteral("\r\n"));
}

bool descriptionComplete(const QStringList& lines, const QString& newVersion, const QString& runningVersion) {
    if (lines.size() < 2) return false;
    // Differing first three characters mean a full download, which needs no file list. "1.2.5"
    // over "1.2.0" is a patch, as both begin "1.2".
    if (newVersion.left(3) != runningVersion.left(3)) return true;
    if (lines.size() < 4) return false;
    return lines.size() >= 4 + 2 * qint64(leadingCount(lines[3]));
}

bool carriesProgram(const QStringList& lines) {
    // value() gives an empty string for a missing line, so a list that is too short counts as 0
    // files and yields false.
    const int n = leadingCount(lines.value(3));
    for (int i = 0; i < n; ++i)
        if (ReleaseBinding::targetFile(lines.value(5 + 2 * i)) == kProgramFile) return true;
    return false;
}

QString noProgramRefusal() {
    return QStringLiteral("None of its files is \"%1\", so it would not update the program.")
        .arg(kProgramFile);
}

QString downloadPage(const QString& line0) {
    QString page = line0;
    page.remove(kUpdaterMark, Qt::CaseInsensitive);
    return page;
}

QString Read::text() const {
    return TransferChannel::decodeBody(bytes, contentType);
}

std::optional<Read> readFile(Context& ctx, const QString& name, qint64 waitMs, qint64 capBytes,
                             QString* failure) {
    auto failed = [failure](const QString& why) -> std::optional<Read> {
        if (failure) *failure = why;
        return std::nullopt;
    };
    const QString url = fileUrl(ctx, name);
    if (url.isEmpty()) return failed(QStringLiteral("No Update Server is Set"));
    if (!ctx.ports.network || !ctx.ports.pump) return failed(InetError::describe(InetError::Internal));
    UpdateState& u = ctx.update;
    if (!u.UpdateRead) u.UpdateRead = std::make_unique<TransferChannel>(ctx.network());
    TransferChannel& ch = *u.UpdateRead;
    // The wait below processes events, so a handler may call in here again; that second call must
    // not take over the running exchange.
    if (ch.stillExecuting()) return failed(QStringLiteral("The Update Channel Is Busy"));
    ch.setPayloadCap(capBytes);
    if (!ch.get(url)) return failed(InetError::describe(ch.responseCode()));
    if (!ctx.pump().waitUntil([&ch] { return !ch.stillExecuting(); }, waitMs)) {
        // Without this the shared channel would stay occupied and the next read would be turned
        // away as busy.
        ch.cancel();
        return failed(InetError::describe(InetError::Timeout));
    }
    if (ch.responseCode() != 0 || ch.httpStatus() < 200 || ch.httpStatus() > 299)
        return failed(PageChannel::failureOf(ch));
    return Read{ch.replyBytes(), ch.header(QStringLiteral("Content-Type")).toLatin1()};
}

std::optional<QByteArray> streamFile(Context& ctx, const QString& name, const QString& path, qint64 capBytes,
                                     const std::function<bool()>& stop) {
    const QString url = fileUrl(ctx, name);
    if (url.isEmpty() || !ctx.ports.network || !ctx.ports.pump) return std::nullopt;
    // Made new, so a link left in its place is replaced, never followed.
    QFile::remove(path);
    QFile file(path);
    // Unbuffered, so each write reaches the system at once and the later fsync covers it; NewOnly
    // makes the open fail if something has reappeared at the path since the removal.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return std::nullopt;
    Minisign::Prehash prehash;
    qint64 received = 0;
    bool writeFailed = false;
    // Made after what its sink writes to, so it goes first.
    TransferChannel ch(ctx.network());
    ch.setPayloadCap(capBytes);
    new BodySink(&ch, [&](const QByteArray& piece) {
        // Tested before writing, so the file never exceeds the cap: with 90 bytes received and a
        // cap of 100, a piece of 20 is refused whole.
        if (received + piece.size() > capBytes) return InetError::ReplyTooLarge;
        if (file.write(piece) != piece.size()) {
            writeFailed = true;
            return InetError::Internal;
        }
        // Hashed only after the full write succeeded, so the prehash stands for exactly the bytes
        // handed to the file.
        prehash.add(piece);
        received += piece.size();
        return InetError::None;
    });
    // No time limit is given here; the wait ends when the exchange does or when stop turns true.
    bool ok = ch.get(url) && ctx.pump().waitUntil([&] { return !ch.stillExecuting() || stop(); }, -1);
    if (ch.stillExecuting()) ch.cancel();
    // stop is asked again because a cancel can arrive just as the exchange finishes, and then the
    // file must not be kept.
    ok = ok && !stop() && !writeFailed && ch.responseCode() == 0 && ch.httpStatus() >= 200 &&
         ch.httpStatus() <= 299;
    // Whole on the disk before anything takes it for the updater.
    ok = ok && ::fsync(file.handle()) == 0;
    file.close();
    if (!ok || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return std::nullopt;
    }
    return prehash.finish();
}

namespace {
// The shared frame of both checks: it supplies the key, runs the caller's check with it and turns
// a refusal into a box, so callers need only the bool.
bool verdictPasses(Context& ctx, const QString& shownName,
                   const std::function<ReleaseBinding::Verdict(const Minisign& key)>& check) {
    const Minisign key(ctx.update.UpdatePublicKey);
    // A build without the key installs nothing, as before, and has nothing to tell.
    if (!key.hasKey()) return false;
    const ReleaseBinding::Verdict verdict = check(key);
    if (verdict.passed()) return true;
    refuse(ctx, ReleaseBinding::refusedText(shownName, verdict.refusal));
    return false;
}
} // namespace

bool passes(Context& ctx, const QString& shownName, const QByteArray& data,
            const std::optional<QByteArray>& signature, const QString& file, const QString& version) {
    return verdictPasses(ctx, shownName, [&](const Minisign& key) {
        return ReleaseBinding::checkOffered(key, data, signature, file, version);
    });
}

bool passesHash(Context& ctx, const QString& shownName, const QByteArray& prehash,
                const std::optional<QByteArray>& signature, const QString& file, const QString& version) {
    return verdictPasses(ctx, shownName, [&](const Minisign& key) {
        return ReleaseBinding::checkOfferedHash(key, prehash, signature, file, version);
    });
}

// Without a dialogs port nothing is shown, but verdictPasses still returns false, so the refusal
// stands.
void refuse(Context& ctx, const QString& text) {
    if (!ctx.ports.dialogs) return;
    Dialogs::Message m;
    m.text = text;
    m.icon = Dialogs::Icon::Warning;
    ctx.dialogs().message(m);
}

} // namespace UpdateFolder
