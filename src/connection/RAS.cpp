/*
 * Reads the stored dial-up settings, dials the stored entry, hangs up, and lists the machine's
 * entries for the settings page. Names, numbers and passwords pass through byte fields of fixed
 * size on their way to and from the dial-up layer. Results that outlive a call are kept in
 * ctx.connection: the dial's state, and the name and phone number of the entry looked up last,
 * which ListDialEntries reads back. Stored passwords go through ReadDunPassword, so that a
 * protected value is turned back into text before it is used.
 */
#include "connection/RAS.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "connection/ByteFields.h"
#include "platform/DialUp.h"
#include "platform/EventPump.h"
#include "platform/Protector.h"

namespace {

using namespace Catalogue;

QString dun(const Context& ctx, const char* key, const char* def) {
    return ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(DUN::Section), QLatin1String(key),
                       SettingDefault(def));
}

// The dial record's text fields, with the sizes the dial-up records give them.
struct DialParams {
    QByteArray entryName = QByteArray(RAS::kEntryNameBytes, '\0');
    QByteArray phoneNumber = QByteArray(129, '\0');
    QByteArray callbackNumber = QByteArray(129, '\0');
    QByteArray userName = QByteArray(257, '\0');
    QByteArray password = QByteArray(257, '\0');
    QByteArray domain = QByteArray(19, '\0');
};

} // namespace

namespace RAS {

QString ReadDunPassword(const Context& ctx, const QString& key) {
    const QString stored = ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(DUN::Section), key,
                                       SettingDefault(QString()));
    // With nothing stored there is nothing to unprotect, and without a protector the text is
    // returned as it stands.
    if (stored.isEmpty() || !ctx.ports.protector) return stored;
    const std::optional<QByteArray> plain = ctx.protector().unprotect(stored);
    if (plain) return QString::fromUtf8(*plain);
    // A protected value whose key cannot be read now (a locked keyring) is no password: sent
    // or shown, its text would be taken for one and could be stored over the real one.
    if (!ctx.protector().keyProblem().isEmpty()) return QString();
    // The key is readable but the value is not a protected one, so the text is taken as the
    // password itself.
    return stored;
}

int GetEntryPhone(Context& ctx, const QString& entryName) {
    ConnectionState& c = ctx.connection;
    // Cleared before any return, so a failed lookup cannot leave the previous entry's number
    // behind. ListDialEntries ignores the code and relies on this.
    c.DUNAreaCode.clear();
    c.DUNPhoneNumber.clear();
    if (!ctx.ports.dialUp) return DialUp::CannotFindPhonebookEntry;
    QByteArray name(kEntryNameBytes, '\0');
    General::StrToByteArray(entryName, name);
    QString area, phone;
    const int rc = ctx.ports.dialUp->entryPhone(General::ByteArrayToStr(name), area, phone);
    if (rc == 0) {
        QByteArray a(11, '\0'), p(129, '\0');
        General::StrToByteArray(area, a);
        General::StrToByteArray(phone, p);
        c.DUNAreaCode = General::ByteArrayToStr(a);
        c.DUNPhoneNumber = General::ByteArrayToStr(p);
    }
    return rc;
}

// Dials the stored entry and returns the dial's code, 0 for success. No entry name, a running dial
// and a missing dial-up layer are refused in that order, before any password is read.
int DialConnection(Context& ctx) {
    ConnectionState& c = ctx.connection;
    c.LastDialWasUp = false;
    const QString conName = dun(ctx, DUN::ConName, DUN::ConNameDefault);
    if (conName.isEmpty()) return DialUp::CannotFindPhonebookEntry;
    if (c.DialInProgress) return DialUp::DialInProgress;
    if (!ctx.ports.dialUp) return DialUp::CannotFindPhonebookEntry;

    DialParams rec;
    // A flag that yields no value counts as off, and the entry's own settings are used.
    const bool useDefaults = ReadSettingFlag(ctx, QLatin1String(kAppName), QLatin1String(DUN::Section),
                                             QLatin1String(DUN::DefaultStatus), DUN::DefaultStatusDefault)
                                 .value_or(false);
    if (useDefaults) {
        const QString user = dun(ctx, DUN::DefaultUser, DUN::DefaultUserDefault);
        const QString pass = ReadDunPassword(ctx, QLatin1String(DUN::DefaultPassword));
        const QString phone = dun(ctx, DUN::DefaultPhone, DUN::DefaultPhoneDefault);
        // The set is taken whole or not at all. If one of the three is missing, the fields stay
        // zero-filled and the dial still goes ahead with the entry name.
        if (!user.isEmpty() && !pass.isEmpty() && !phone.isEmpty()) {
            General::StrToByteArray(user, rec.userName);
            General::StrToByteArray(pass, rec.password);
            General::StrToByteArray(phone, rec.phoneNumber);
        }
    } else {
        const QString user = dun(ctx, DUN::Username, DUN::UsernameDefault);
        const QString pass = ReadDunPassword(ctx, QLatin1String(DUN::Password));
        const QString phone = dun(ctx, DUN::Phone, DUN::PhoneDefault);
        // The phone number must be present but is not copied, so the request's phone field is
        // filled only from the defaults.
        if (!user.isEmpty() && !pass.isEmpty() && !phone.isEmpty()) {
            General::StrToByteArray(user, rec.userName);
            General::StrToByteArray(pass, rec.password);
        }
    }
    General::StrToByteArray(conName, rec.entryName);
    General::StrToByteArray(QStringLiteral("*"), rec.callbackNumber);
    General::StrToByteArray(QStringLiteral("*"), rec.domain);

    DialUp::DialRequest request;
    request.entry = General::ByteArrayToStr(rec.entryName);
    request.user = General::ByteArrayToStr(rec.userName);
    request.password = General::ByteArrayToStr(rec.password);
    request.phone = General::ByteArrayToStr(rec.phoneNumber);

    // Reset only past the refusals, so a call turned away because a dial runs leaves that dial's
    // handle alone.
    c.DialHandle = 0;
    c.DialInProgress = true;
    const DialUp::DialResult result = ctx.ports.dialUp->dial(request);
    c.DialInProgress = false;
    // Just a mark that the dial succeeded, 1 or 0, not a handle from the system.
    c.DialHandle = result.code == 0 ? 1 : 0;
    c.LastDialWasUp = result.code == 0 && result.wasUp;
    return result.code;
}

int HangupAll(Context& ctx, const std::function<void()>& onDown) {
    const int down = ctx.ports.dialUp ? ctx.ports.dialUp->hangupAll() : 0;
    // Called before the pause, and only when something really went down.
    if (down > 0 && onDown) onDown();
    // Waited out even when nothing was up, so each caller is held for four seconds.
    ctx.pump().pauseMs(4000);
    return down;
}

DialEntryList ListDialEntries(Context& ctx) {
    DialEntryList list;
    ConnectionState& c = ctx.connection;
    const QStringList names = ctx.ports.dialUp ? ctx.ports.dialUp->entries() : QStringList();
    for (const QString& full : names) {
        QByteArray field(kEntryNameBytes, '\0');
        General::StrToByteArray(full, field);
        // The shared name field is overwritten on each round and is left holding the last entry's
        // name.
        c.DUNEntryName = General::ByteArrayToStr(field);
        QString user, pass;
        ctx.ports.dialUp->entryDialParams(c.DUNEntryName, user, pass);
        QByteArray u(257, '\0'), p(257, '\0');
        General::StrToByteArray(user, u);
        General::StrToByteArray(pass, p);
        user = General::ByteArrayToStr(u);
        pass = General::ByteArrayToStr(p);
        GetEntryPhone(ctx, c.DUNEntryName);
        const bool complete = !user.isEmpty() && !pass.isEmpty() && !c.DUNPhoneNumber.isEmpty();
        list.lines << (complete ? c.DUNEntryName : QStringLiteral("?? - ") + c.DUNEntryName);
    }
    if (list.lines.isEmpty()) {
        // A placeholder row, selected although it stands for no entry.
        list.lines << QStringLiteral("No Connections Available");
        list.selected = 0;
        return list;
    }
    const qint64 idx = ReadSettingInteger(ctx, QLatin1String(kAppName), QLatin1String(DUN::Section),
                                          QLatin1String(DUN::Conidx), DUN::ConidxDefault)
                           .value_or(DUN::ConidxDefault);
    // With three lines, stored indexes 0 to 2 are accepted; 3 or a negative one selects nothing.
    list.selected = (idx >= 0 && idx < list.lines.size()) ? int(idx) : -1;
    return list;
}

int StoredEntryLine(const Context& ctx, const QStringList& lines) {
    // Must stay the same as the prefix ListDialEntries writes, or marked entries are no longer
    // found by name.
    static const QString mark = QStringLiteral("?? - ");
    const QString conName = dun(ctx, DUN::ConName, DUN::ConNameDefault);
    if (!conName.isEmpty())
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if ((line.startsWith(mark) ? line.mid(mark.size()) : line) == conName) return i;
        }
    const qint64 idx = ReadSettingInteger(ctx, QLatin1String(kAppName), QLatin1String(DUN::Section),
                                          QLatin1String(DUN::Conidx), DUN::ConidxDefault)
                           .value_or(DUN::ConidxDefault);
    return (idx >= 0 && idx < lines.size()) ? int(idx) : -1;
}

} // namespace RAS
