#include "site/AdultLogin.h"

#include "Context.h"
#include "OperationLog.h"
#include "platform/EventPump.h"
#include "platform/IgnoringCase.h"
#include "platform/StatusLine.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SignInExchange.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

#include <QUrl>

namespace {

const QString kCgiProgram = QStringLiteral("/aw-cgi/eBayISAPI.dll");

// 1-based, case ignored, 0 when absent; from a 1-based start.
qint32 findFrom(const QString& text, const QString& what, qint32 start) {
    return qint32(IgnoringCase::indexOf(text, what, qMax(start, 1) - 1) + 1);
}

void finish(Context& ctx, bool passed) {
    const QString word = passed ? QStringLiteral("Succeeded") : QStringLiteral("Failed");
    ctx.MsgLab().setText(QStringLiteral("Adult Signin ") + word + QStringLiteral("...."));
    ctx.items.AdultResult = passed ? QStringLiteral("Yes") : QStringLiteral("No");
    OpLog::Write(ctx, QStringLiteral(" - Adult Signin ") + word);
}

// The value of an attribute whose "=" ends at eq (1-based): white space skipped, then the text
// in double quotes, or else up to the tag's end; white space at both ends dropped. Empty when
// the closing quote or ">" is missing.
QString attributeValue(const QString& text, qint32 eq, qint32& ScanPos) {
    qint32 s = eq + 1;
    while (s <= text.size() && text.at(s - 1).isSpace())
        ++s;
    ScanPos = s;
    if (s <= text.size() && text.at(s - 1) == QLatin1Char('"')) {
        const qint32 close = qint32(text.indexOf(QLatin1Char('"'), s) + 1);
        ScanPos = close;
        return close > 0 ? text.mid(s, close - s - 1).trimmed() : QString();
    }
    const qint32 end = qint32(text.indexOf(QLatin1Char('>'), s - 1) + 1);
    ScanPos = end;
    return end > 0 ? text.mid(s - 1, end - s).trimmed() : QString();
}

} // namespace

QString AdultReturnAddress(const Context& ctx) {
    // The host (with its port, if any) goes in as it is, which a parsed host name allows: it
    // holds only letters, digits, ".", "-" and the port's ":".
    const QUrl cgi(SiteHosts::address(ctx, SiteHost::Cgi));
    QString host = cgi.host(QUrl::FullyEncoded);
    if (cgi.port() != -1) host += QLatin1Char(':') + QString::number(cgi.port());
    return QStringLiteral("http%3A%2F%2F") + host +
           QStringLiteral(
               "%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D%7B_pass_%7D%26userid%3D");
}

bool ChkAdultLoginTitle(const QString& PageText, qint32& ScanPos) {
    const qint32 close = findFrom(PageText, QStringLiteral("</Title>"), 1);
    const qint32 open = findFrom(PageText, QStringLiteral("<Title>"), 1);
    ScanPos = open;
    if (close == 0 || open == 0) return false;
    qint32 start = open + 7;
    while (start < close && PageText.at(start - 1).unicode() < 0x20)
        ++start;
    // A "</Title>" before the "<Title>" leaves no title at all.
    if (start >= close) return false;
    const QString title = PageText.mid(start - 1, close - start);
    const qint32 at = findFrom(title, QStringLiteral("Adult Login"), 1);
    ScanPos = at;
    return at > 0 && title.size() <= 13;
}

bool ChkAdultLoginTitle(const QString& PageText) {
    qint32 scanPos = 0;
    return ChkAdultLoginTitle(PageText, scanPos);
}

QString GetAdultPassKey(const QString& PageText, const QString& UserID, qint32& ScanPos) {
    // Each marker is looked for after the one before it; the words as a whole, so a page thick
    // with their first letters is read no slower than any other.
    qint32 pos = findFrom(PageText, UserID, 1);
    qint32 after = pos + qint32(UserID.size());
    for (const QLatin1String word : {QLatin1String("password"), QLatin1String("value")}) {
        if (pos == 0) break;
        pos = qint32(IgnoringCase::indexOfWhole(PageText, word, qMax(after, 1) - 1) + 1);
        after = pos + qint32(word.size());
    }
    if (pos != 0) pos = findFrom(PageText, QStringLiteral("="), after);
    ScanPos = pos;
    if (pos == 0) return {};
    return attributeValue(PageText, pos, ScanPos);
}

QString GetAdultPassKey(const QString& PageText, const QString& UserID) {
    qint32 scanPos = 0;
    return GetAdultPassKey(PageText, UserID, scanPos);
}

bool ChkAdultLoginTitle(Context& ctx, const QString& PageText) {
    return ChkAdultLoginTitle(PageText, ctx.items.ScanPos);
}

QString GetAdultPassKey(Context& ctx, const QString& PageText, const QString& UserID) {
    return GetAdultPassKey(PageText, UserID, ctx.items.ScanPos);
}

void ITCAdultLogin(Context& ctx) {
    ITCAdultLogin(ctx, ctx.settings.CurrentUser);
}

bool AdultSignInAnswered(Context& ctx) {
    return AdultSignInAnswered(ctx, QString());
}

bool AdultSignInAnswered(Context& ctx, const QString& UserID, std::optional<qint64> momentUtc) {
    ItemsState& s = ctx.items;
    s.AdultResult.clear();
    ITCAdultLogin(ctx, UserID.isEmpty() ? ctx.settings.CurrentUser : UserID, momentUtc);
    ctx.pump().waitUntil([&s] { return !s.AdultResult.isEmpty(); }, PageChannel::waitLimitMs(ctx));
    return s.AdultResult == QLatin1String("Yes");
}

void ITCAdultLogin(Context& ctx, const QString& UserID, std::optional<qint64> momentUtc) {
    // The same question as every other sign-in: within the pause after a refusal, or after one
    // that brought no page, the site is not asked again. The refusal was told when it came.
    if (!SiteSession::mayTry(ctx, UserID, momentUtc)) {
        ctx.MsgLab().setText(QStringLiteral("Adult Signin Failed...."));
        ctx.items.AdultResult = QStringLiteral("No");
        return;
    }
    const QString ru = AdultReturnAddress(ctx);
    SignInExchange::Request r;
    r.user = UserID;
    r.host = SiteHost::Cgi;
    r.firstGet = kCgiProgram + QStringLiteral("?SignIn&UsingSSL=0&pUserId=&ru=") + ru +
                 QStringLiteral("&pp=pass&pageType=94&i1=0");
    // The first reply only sets the scene on the site; it is not read.
    r.firstPageNeeded = false;
    r.fields = {{QStringLiteral("MfcISAPICommand"), QStringLiteral("SignInWelcome")},
                {QStringLiteral("siteid"), QStringLiteral("0")},
                {QStringLiteral("co_partnerId"), QStringLiteral("2")},
                {QStringLiteral("UsingSSL"), QStringLiteral("0")},
                {QStringLiteral("ru"), ru},
                {QStringLiteral("pp"), QStringLiteral("pass")},
                {QStringLiteral("pa1"), QString()},
                {QStringLiteral("pa2"), QString()},
                {QStringLiteral("pa3"), QString()},
                {QStringLiteral("i1"), QStringLiteral("0")},
                {QStringLiteral("pageType"), QStringLiteral("94")}};
    r.started = [&ctx] {
        OpLog::Write(ctx, QStringLiteral(" - Adult Signin Initiated"));
        ctx.MsgLab().setText(QStringLiteral("Adult Signin Initiated...."));
    };
    // The site took the password when its reply carries the confirmation key.
    QString key;
    r.accepted = [&](const QString& reply) {
        key = GetAdultPassKey(ctx, reply, UserID);
        return !key.isEmpty();
    };
    bool verified = false;
    r.then = [&](const SignInExchange::Send& send) {
        const QString confirm = QStringLiteral("MfcISAPICommand=AdultLogin&userid=") +
                                General::URLEncode(UserID) + QStringLiteral("&password=") +
                                General::URLEncode(key);
        const QString page = send(PageRequest(SiteHosts::url(ctx, SiteHost::Cgi, kCgiProgram), confirm));
        const qint32 at = findFrom(page, QStringLiteral("Your information has been verified"), 1);
        ctx.items.ScanPos = at;
        verified = at > 0;
    };
    const SignInExchange::Result result = SignInExchange::run(ctx, r);
    if (result.outcome == SiteSession::Outcome::Busy || !result.passwordRead) {
        // Nothing went to the site (the channel was taken, or the password is told as unread):
        // no sign-in failed, so none is reported.
        ctx.items.AdultResult = QStringLiteral("No");
        return;
    }
    finish(ctx, verified);
}
