/*
 * Backs the connection settings page. Load() fills the page from the stored settings and the phone
 * book, and the event functions check what the user did and write it both to the settings and to
 * the copies in ctx.connection. The chosen dial type, 0 to 3, steers the page through ApplyType(),
 * which sets the enabled rows and the button captions; RecordCmd_Click then goes by the caption.
 * Choosing a phone book entry stores its name, user, protected password and number together.
 */
#include "connection/ConnectionTab.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "connection/ByteFields.h"
#include "connection/ManualConnect.h"
#include "connection/RAS.h"
#include "connection/SysHook.h"
#include "platform/DialUp.h"
#include "platform/Dialogs.h"
#include "platform/Protector.h"

#include <QRegularExpression>
#include <cmath>

namespace {

namespace O = Catalogue::Options;
namespace D = Catalogue::DUN;

const QString kApp = QLatin1String(kAppName);
const QString kMark = QStringLiteral("?? - ");
const QString kNoEntries = QStringLiteral("No Connections Available");

void message(Context& ctx, const QString& text) {
    Dialogs::Message m;
    m.text = text;
    m.systemModal = true;
    ctx.dialogs().message(m);
}

// One row ties a box to its page text, inclusive limits, error message, setting key and live copy,
// so BoxLostFocus needs no case for each box.
struct BoxRule {
    QString ConnectionPage::*text;
    double low, high;
    const char* range;
    const char* key;
    qint16 ConnectionState::*copy;
};

// The rows are picked by the numeric value of Box, so their order must match the enum's.
const BoxRule& rule(ConnectionTab::Box box) {
    static const BoxRule rules[4] = {
        {&ConnectionPage::ConnectTimeBox, 5, 60, "Error: Auto Dial Time Range is 5-60 Minutes",
         O::ConnectTime, &ConnectionState::ConnectMinutes},
        {&ConnectionPage::HangupTimeBox, 1, 60, "Error: Hangup Time Range is 1-60 Minutes", O::HangupTime,
         &ConnectionState::HangupMinutes},
        {&ConnectionPage::MaxAttemptsBox, 1, 99, "Error: Re-Dial Attempts Range is 1-99", O::MaxAttempts,
         &ConnectionState::MaxDialAttempts},
        {&ConnectionPage::RetryTimeBox, 1, 99, "Error: Wait Time Range is 1-99 Seconds", O::RetryDialTime,
         &ConnectionState::RetryDialSeconds},
    };
    return rules[int(box)];
}

QString option(const Context& ctx, const char* key, int def) {
    return ReadSetting(ctx, kApp, QLatin1String(O::Section), QLatin1String(key), SettingDefault(def));
}

void writeDun(Context& ctx, const char* key, const QString& value) {
    WriteSetting(ctx, kApp, QLatin1String(D::Section), QLatin1String(key), value);
}

} // namespace

namespace ConnectionTab {

// There are three outcomes: an empty password gives an empty text to store, a protected one gives
// its stored form, and nullopt means it could not be protected and must not be written.
std::optional<QString> ProtectDunPassword(Context& ctx, const QString& password) {
    if (password.isEmpty()) return QString();
    if (!ctx.ports.protector) return std::nullopt;
    bool ok = false;
    const QString stored = ctx.protector().protect(password.toUtf8(), &ok);
    if (!ok || stored.isEmpty()) return std::nullopt;
    return stored;
}

// Changes only the page; storing the choice is left to ADType_Click.
void ApplyType(ConnectionPage& page, int type) {
    const bool upper = type != 2; // "Dial" and "Hangup" rows
    const bool lower = type == 1; // "Wait" and "Try" rows
    for (int i = 0; i < 4; ++i)
        page.Tab2Enabled[i] = upper;
    for (int i = 4; i < 8; ++i)
        page.Tab2Enabled[i] = lower;
    page.ConnectTimeBoxEnabled = page.HangupTimeBoxEnabled = upper;
    page.RetryTimeBoxEnabled = page.MaxAttemptsBoxEnabled = lower;
    page.PlayEnabled = upper;
    page.RecordCmdEnabled = type == 1 || type == 3;
    page.RecInfoLabCentred = type != 3;
    page.DUNConnVisible = type == 1;
    switch (type) {
    case 0:
        page.PlayCaption = QStringLiteral("Test");
        page.RecordCmdCaption = QStringLiteral("Default");
        page.RecInfoLab = page.recstr4;
        break;
    case 1:
        page.PlayCaption = QStringLiteral("Test");
        page.RecordCmdCaption = QStringLiteral("Default");
        page.RecInfoLab = page.recstr2;
        break;
    // The captions keep their last text, since both buttons are disabled for this type.
    case 2:
        page.RecInfoLab = page.recstr3;
        break;
    default:
        page.PlayCaption = QStringLiteral("Playback");
        page.RecordCmdCaption = QStringLiteral("Record");
        page.RecInfoLab = page.recstr1;
        break;
    }
}

// An index outside 0 to 3 is ignored. DialType is set before the menus are synchronised, so they
// can go by the new choice.
void ADType_Click(Context& ctx, ConnectionPage& page, int index) {
    if (index < 0 || index > 3) return;
    page.ADType = index;
    ApplyType(page, index);
    WriteSetting(ctx, kApp, QLatin1String(O::Section), QLatin1String(O::AutoDialType),
                 QString::number(index));
    ctx.connection.DialType = qint16(index);
    Connection::SyncConnectMenus(ctx);
}

void Load(Context& ctx, ConnectionPage& page) {
    page.TestRun.reset();
    const QString q = QStringLiteral("\"");
    // The four texts must be in place before ApplyType runs, because it copies one of them into
    // RecInfoLab.
    page.recstr1 = QStringLiteral("To record a macro click the ") + q + QStringLiteral("Record") + q +
                   QStringLiteral(" button to start the macro recording. When finished, press the ") + q +
                   QStringLiteral("Escape") + q + QStringLiteral(" key to end the macro recording.");
    page.recstr2 = QStringLiteral("Available Dial-Up Connections");
    page.recstr3 = QStringLiteral("Dial-Up Services are Not Used");
    page.recstr4 = QStringLiteral("Using Internet Explorer Default Settings\r\n"
                                  "Select 'Tools-Internet Options-Connections' in IE for current settings");

    page.ConnectTimeBox = option(ctx, O::ConnectTime, O::ConnectTimeDefault);
    page.HangupTimeBox = option(ctx, O::HangupTime, O::HangupTimeDefault);
    page.RetryTimeBox = option(ctx, O::RetryDialTime, O::RetryDialTimeDefault);
    page.MaxAttemptsBox = option(ctx, O::MaxAttempts, O::MaxAttemptsDefault);

    // Choosing a button other than the one chosen at design raises its Click.
    if (const auto type = ReadSettingInteger(ctx, kApp, QLatin1String(O::Section),
                                             QLatin1String(O::AutoDialType), O::AutoDialTypeDefault);
        type && *type >= 0 && *type <= 3 && *type != page.ADType)
        ADType_Click(ctx, page, int(*type));
    // Still needed here, because ADType_Click is skipped when the stored type is unreadable, out
    // of range or already chosen.
    ApplyType(page, page.ADType);

    const RAS::DialEntryList list = RAS::ListDialEntries(ctx);
    page.DUNConn = list.lines;
    page.DUNConnIndex = -1;
    // The placeholder of an empty phone book stays selected; it is never stored.
    const bool placeholder = list.lines.size() == 1 && list.lines.first() == kNoEntries && list.selected == 0;
    // A negative line means that no stored entry was found, and the list then stays without a
    // selection.
    const int selected = placeholder ? 0 : RAS::StoredEntryLine(ctx, list.lines);
    if (selected >= 0) {
        page.DUNConnIndex = selected;
        // Loading takes the same path as a click, so the entry's stored details are written afresh
        // from the phone book.
        DUNConn_Click(ctx, page);
    }
}

// A refused entry clears the box and leaves the setting and the live copy as they were.
bool BoxLostFocus(Context& ctx, ConnectionPage& page, Box box) {
    const BoxRule& r = rule(box);
    QString& text = page.*r.text;
    if (!Setup::IsPeriodNumber(text)) {
        message(ctx, QStringLiteral("Not Valid Time Entry"));
        text.clear();
        return false;
    }
    const double value = Setup::LeadingNumber(text);
    if (value > r.high || value < r.low) {
        message(ctx, QString::fromLatin1(r.range));
        text.clear();
        return false;
    }
    WriteSetting(ctx, kApp, QLatin1String(O::Section), QLatin1String(r.key), SettingValue::numberText(value));
    // The setting keeps the fraction but the live copy is a whole number, with halves going to the
    // even neighbour by default: 6.5 becomes 6 and 7.5 becomes 8.
    ctx.connection.*r.copy = qint16(std::nearbyint(value));
    return true;
}

void DUNConn_Click(Context& ctx, ConnectionPage& page) {
    if (page.DUNConnIndex < 0 || page.DUNConnIndex >= page.DUNConn.size()) return;
    const QString line = page.DUNConn.at(page.DUNConnIndex);
    // The placeholder of an empty phone book is no entry: storing it would replace the chosen one.
    if (page.DUNConn.size() == 1 && line == kNoEntries &&
        (!ctx.ports.dialUp || ctx.ports.dialUp->entries().isEmpty()))
        return;
    ConnectionState& c = ctx.connection;
    c.DUNEntryName = line.startsWith(kMark) ? line.mid(kMark.size()) : line;

    QString user, password;
    if (ctx.ports.dialUp) {
        // The name is cut to the size of the record's field, so the lookup uses what such a record
        // can hold.
        const QString name = General::ThroughByteField(c.DUNEntryName, RAS::kEntryNameBytes);
        if (ctx.ports.dialUp->entryDialParams(name, user, password) == 0) {
            user = General::ThroughByteField(user, 257);
            password = General::ThroughByteField(password, 257);
        } else {
            user.clear();
            password.clear();
        }
    }
    // Comes before the phone text is put together below from DUNAreaCode and DUNPhoneNumber.
    RAS::GetEntryPhone(ctx, c.DUNEntryName);

    writeDun(ctx, D::Conidx, QString::number(page.DUNConnIndex));
    writeDun(ctx, D::ConName, c.DUNEntryName);
    writeDun(ctx, D::Username, user);
    if (const std::optional<QString> stored = ProtectDunPassword(ctx, password)) {
        writeDun(ctx, D::Password, *stored);
    } else {
        // Never in clear: the dial then goes out with the entry's own secrets.
        RemoveSetting(ctx, kApp, QLatin1String(D::Section), QLatin1String(D::Password));
        message(ctx, QStringLiteral("Password Could Not Be Stored...."));
    }
    // Area code 555 and number 1234567 give "15551234567"; without an area code the number stands
    // alone, and without a number an empty text replaces the old one.
    QString phone;
    if (!c.DUNPhoneNumber.isEmpty())
        phone = c.DUNAreaCode.isEmpty() ? c.DUNPhoneNumber
                                        : QStringLiteral("1") + c.DUNAreaCode + c.DUNPhoneNumber;
    writeDun(ctx, D::Phone, phone);
}

void RecordCmd_Click(Context& ctx, ConnectionPage& page) {
    if (page.RecordCmdCaption == QLatin1String("Record")) {
        page.SetSetupVisible(false);
        if (ctx.ports.mainWindow) ctx.mainWindow().hide();
        // The callback takes its own copy of SetSetupVisible, so it does not touch the page object
        // when the recording ends.
        SysHook::StartMacroRecord(ctx, [&ctx, show = page.SetSetupVisible] {
            if (ctx.ports.mainWindow) ctx.mainWindow().showNormal();
            show(true);
        });
        return;
    }
    page.SetSetupVisible(false);
    page.ShowDefaultDial();
}

// Leaves the test view without touching the line; EndTest is the one that hangs up.
void cmdExitTest_Click(Context&, ConnectionPage& page) {
    page.RasTestmode = false;
    page.TestFrameVisible = false;
    page.TabFrameVisible = true;
}

void EndTest(Context& ctx, ConnectionPage& page) {
    page.RasTestmode = false;
    page.TestHungUp = true;
    page.txtTestResults += QStringLiteral("Test Cancelled..............\r\n");
    page.TestFrameVisible = false;
    page.TabFrameVisible = true;
    // The page is told of the change before the hang-up, so the cancelled state can show without
    // waiting for the line to go down.
    page.Changed();
    RAS::HangupAll(ctx);
}

} // namespace ConnectionTab

namespace Setup {

// Takes "5", "5.", ",5" and "+ 5", but not an empty text, "5 " with a trailing blank or "1e3".
// "-5" passes here and is left to the range check.
bool IsPeriodNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[ \\t]*[+-]?[ \\t]*(\\d+[.,]?\\d*|[.,]\\d+)$"));
    return number.match(text).hasMatch();
}

// Reads the number at the start and ignores the rest: "12abc" gives 12, "abc" gives 0.
double LeadingNumber(const QString& text) {
    static const QRegularExpression lead(QStringLiteral("^[ \\t]*([+-]?)[ \\t]*(\\d*)(?:[.,](\\d*))?"));
    const QRegularExpressionMatch m = lead.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) return 0;
    const QString digits = (m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2)) + u'.' +
                           (m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
    const double v = digits.toDouble();
    return m.captured(1) == QLatin1String("-") ? -v : v;
}

} // namespace Setup
