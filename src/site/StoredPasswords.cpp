/*
 * Reads, compares and writes the users' site passwords in the settings. A stored value is either
 * the marker followed by the protector's text, or the older form with shifted bytes, and the
 * marker alone decides which way it is read. ReadStoredPass reads both forms without a word to the
 * user, while ReadUserPass also reports a protected value that does not open. StoreUserPass writes
 * the protected form and then drops the user's session.
 */
#include "site/StoredPasswords.h"

#include "Context.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/Protector.h"
#include "platform/Secrets.h"
#include "platform/StatusLine.h"
#include "site/SiteSession.h"

#include <array>

namespace {

// The first shift is 4 so that no scrambled value can begin with "{": it would stand for a
// password beginning with DEL (0x7F), which nobody can type. That keeps the marker of the
// protected form apart from every older value.
constexpr std::array<int, 5> kShifts = {4, 1, 3, 5, 2};
// Reading relies on this exact text: with another marker, the protected values already stored
// would be unscrambled as older ones.
const QString kProtectedMarker = QStringLiteral("{DP}");

QString shifted(const QString& text, int direction) {
    QByteArray bytes = Cp1252::encode(text);
    // The sum wraps within a byte, so the opposite direction restores it. Scrambling "AB" gives 65
    // - 4 = 61 and 66 - 1 = 65, that is "=A"; the sixth byte takes the first shift again.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(quint8(bytes[i]) + direction * kShifts[size_t(i) % kShifts.size()]));
    return Cp1252::decode(bytes);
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

QString GetUserPass(Context& ctx, const QString& UserID) {
    // The state is dropped here, so an unreadable value looks like none at all.
    return ReadStoredPass(ctx, UserID).text;
}

UserPass ReadStoredPass(Context& ctx, const QString& UserID) {
    const QString stored =
        ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), UserID, "");
    if (stored.isEmpty()) return {};
    if (stored.startsWith(kProtectedMarker)) {
        std::optional<QByteArray> secret = ctx.protector().unprotect(stored.mid(kProtectedMarker.size()));
        if (!secret) return {StoredPass::Unreadable, {}};
        // A value that opens but holds nothing counts as None, not as Readable with an empty text.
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
    // Without the state test an empty typed text would match a user who has no password, as both
    // texts are empty.
    return stored.state == StoredPass::Readable && stored.text == typed;
}

std::optional<QString> ReadUserPass(Context& ctx, const QString& UserID) {
    const QString stored =
        ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), UserID, "");
    // An older value or none at all cannot fail to open: the caller then gets a text, perhaps
    // empty. nullopt is kept for a protected value that did not open.
    if (!stored.startsWith(kProtectedMarker)) return GetUserPass(ctx, UserID);
    std::optional<QByteArray> secret = ctx.protector().unprotect(stored.mid(kProtectedMarker.size()));
    if (secret) {
        QString pass = QString::fromUtf8(*secret);
        Secrets::wipe(*secret);
        return pass;
    }

    // A problem with the key explains the failure best; without one, the value itself is blamed.
    const QString problem = ctx.protector().keyProblem();
    const QString reason = problem.isEmpty()
                               ? QStringLiteral("The stored password does not open with this user's key")
                               : problem;
    const QString line =
        QStringLiteral("Password of \"") + UserID + QStringLiteral("\" Not Read - ") + reason;
    ctx.MsgLab().setText(line);
    OpLog::Write(ctx, QStringLiteral(" - ") + line);
    // The flag is shared by all users: after one box, another user's failure goes to the status
    // line and the log alone.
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
    // An empty result counts as a failure too, or the bare marker would be stored as if it held a
    // password.
    if (!protectedOk || box.isEmpty()) {
        if (ok) *ok = false;
        return {};
    }
    return kProtectedMarker + box;
}

bool StoreUserPass(Context& ctx, const QString& UserID, const QString& password) {
    bool ok = false;
    const QString value = EncodeUserPass(ctx, password, &ok);
    // Test ok, not the value: an empty password gives an empty value with ok true, and that is
    // written.
    if (!ok) return false;
    // A failed write returns before the session is forgotten, so the user's cookies stay.
    if (!WriteSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), UserID, value))
        return false;
    // A session signed in with the old password is not this one's.
    SiteSession::forget(ctx, UserID);
    return true;
}

} // namespace General
