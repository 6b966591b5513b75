#include "site/SignIn.h"

#include "Context.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/Protector.h"
#include "platform/Secrets.h"
#include "platform/StatusLine.h"
#include "site/SignInExchange.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

#include <array>
#include <sodium.h>

namespace {

// The first shift is 4 so that no scrambled value can begin with "{": it would stand for a
// password beginning with DEL (0x7F), which nobody can type. That keeps the marker of the
// protected form apart from every older value.
constexpr std::array<int, 5> kShifts = {4, 1, 3, 5, 2};
const QString kProtectedMarker = QStringLiteral("{DP}");

const QString kSignInInitiated = QStringLiteral("eBay Sign In Initiated");
const QString kSignInFailed = QStringLiteral("eBay Sign In Failed");

QString shifted(const QString& text, int direction) {
    QByteArray bytes = Cp1252::encode(text);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(quint8(bytes[i]) + direction * kShifts[size_t(i) % kShifts.size()]));
    return Cp1252::decode(bytes);
}

void appendPercent(QString& out, quint8 byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[byte >> 4]);
    out += QLatin1Char(kHex[byte & 0xF]);
}

bool isAsciiAlnum(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

void signInFailed(Context& ctx) {
    OpLog::Write(ctx, QStringLiteral(" - ") + kSignInFailed);
    ctx.MsgLab().setText(kSignInFailed + QStringLiteral("...."));
}

} // namespace

namespace ScrambledPass {

QString scramble(const QString& password) {
    return shifted(password, -1);
}

QString unscramble(const QString& stored) {
    return shifted(stored, +1);
}

} // namespace ScrambledPass

namespace General {

QString URLEncode(const QString& text) {
    // A password goes through here: one buffer that never grows (a character outside the code
    // page takes at most 16), and the code points wiped, so no copy is left behind in the heap.
    QString out;
    out.reserve(text.size() * 16);
    QList<uint> codePoints = text.toUcs4();
    for (const uint cp : std::as_const(codePoints)) {
        const auto c = char32_t(cp);
        if (isAsciiAlnum(c)) {
            out += QChar(char16_t(c));
            continue;
        }
        if (c == U' ') {
            out += QLatin1Char('+');
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        const QByteArray byte = Cp1252::encode(one);
        if (byte.size() == 1 && Cp1252::decode(byte) == one) {
            appendPercent(out, quint8(byte[0]));
            continue;
        }
        // Outside the code page: "&#N;" with the ampersand, "#" and ";" encoded.
        out += QStringLiteral("%26%23");
        out += QString::number(cp);
        out += QStringLiteral("%3B");
    }
    if (!codePoints.isEmpty()) sodium_memzero(codePoints.data(), size_t(codePoints.size()) * sizeof(uint));
    return out;
}

QString GetUserPass(Context& ctx, const QString& UserID) {
    return ReadStoredPass(ctx, UserID).text;
}

UserPass ReadStoredPass(Context& ctx, const QString& UserID) {
    const QString stored =
        ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), UserID, "");
    if (stored.isEmpty()) return {};
    if (stored.startsWith(kProtectedMarker)) {
        std::optional<QByteArray> secret = ctx.protector().unprotect(stored.mid(kProtectedMarker.size()));
        if (!secret) return {StoredPass::Unreadable, {}};
        if (secret->isEmpty()) return {};
        UserPass pass{StoredPass::Readable, QString::fromUtf8(*secret)};
        // The decrypted bytes go once the text holds them.
        Secrets::wipe(*secret);
        return pass;
    }
    const QString plain = ScrambledPass::unscramble(stored);
    if (plain.isEmpty()) return {};
    return {StoredPass::Readable, plain};
}

bool UserPassMatches(Context& ctx, const QString& UserID, const QString& typed) {
    const UserPass stored = ReadStoredPass(ctx, UserID);
    return stored.state == StoredPass::Readable && stored.text == typed;
}

std::optional<QString> ReadUserPass(Context& ctx, const QString& UserID) {
    const QString stored =
        ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), UserID, "");
    if (!stored.startsWith(kProtectedMarker)) return GetUserPass(ctx, UserID);
    std::optional<QByteArray> secret = ctx.protector().unprotect(stored.mid(kProtectedMarker.size()));
    if (secret) {
        QString pass = QString::fromUtf8(*secret);
        Secrets::wipe(*secret);
        return pass;
    }

    const QString problem = ctx.protector().keyProblem();
    const QString reason = problem.isEmpty()
                               ? QStringLiteral("The stored password does not open with this user's key")
                               : problem;
    const QString line =
        QStringLiteral("Password of \"") + UserID + QStringLiteral("\" Not Read - ") + reason;
    ctx.MsgLab().setText(line);
    OpLog::Write(ctx, QStringLiteral(" - ") + line);
    if (!ctx.items.PasswordProblemShown && ctx.ports.dialogs) {
        ctx.items.PasswordProblemShown = true;
        Dialogs::Message m;
        m.title = QStringLiteral("Password Not Read");
        m.text =
            QStringLiteral("The stored password of \"") + UserID +
            QStringLiteral("\" could not be read:\r\n\r\n") + reason +
            QStringLiteral("\r\n\r\nNo sign-in is sent without it. Unlock the desktop's keyring; the program "
                           "asks it again the next time a password is needed. A password stored again in the "
                           "settings replaces an unreadable one.");
        m.icon = Dialogs::Icon::Warning;
        ctx.dialogs().message(m);
    }
    return std::nullopt;
}

QString EncodeUserPass(Context& ctx, const QString& password, bool* ok) {
    if (ok) *ok = true;
    if (password.isEmpty()) return {};
    bool protectedOk = false;
    const QString box = ctx.protector().protect(password.toUtf8(), &protectedOk);
    if (!protectedOk || box.isEmpty()) {
        if (ok) *ok = false;
        return {};
    }
    return kProtectedMarker + box;
}

bool StoreUserPass(Context& ctx, const QString& UserID, const QString& password) {
    bool ok = false;
    const QString value = EncodeUserPass(ctx, password, &ok);
    if (!ok) return false;
    if (!WriteSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), UserID, value))
        return false;
    // A session signed in with the old password is not this one's.
    SiteSession::forget(ctx, UserID);
    return true;
}

bool BidSignIn(Context& ctx, const QString& UserID) {
    return BidSignInOutcome(ctx, UserID) == SignInOutcome::Welcomed;
}

SignInOutcome BidSignInOutcome(Context& ctx, const QString& UserID) {
    SignInExchange::Request r;
    r.user = UserID;
    r.host = SiteHost::SignIn;
    r.firstGet = QStringLiteral("/aw-cgi/eBayISAPI.dll?SignIn");
    r.fields = SignInExchange::welcomeFields();
    r.started = [&ctx] {
        OpLog::Write(ctx, QStringLiteral(" - ") + kSignInInitiated);
        ctx.MsgLab().setText(kSignInInitiated + QStringLiteral("...."));
    };
    r.accepted = [&ctx](const QString& reply) {
        const qsizetype at = SignInExchange::welcomeAt(reply);
        ctx.items.ScanPos = qint32(at + 1);
        return at >= 0;
    };
    r.failed = [&ctx] { signInFailed(ctx); };
    const SignInExchange::Result result = SignInExchange::run(ctx, r);
    // A password that cannot be read was told as it was read.
    if (result.outcome == SignInOutcome::Refused && !result.passwordRead)
        OpLog::Write(ctx, QStringLiteral(" - ") + kSignInFailed);
    return result.outcome;
}

} // namespace General
