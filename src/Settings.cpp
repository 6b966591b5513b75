/*
 * Moves settings between the program and the store in Context, where values are text. Reads fetch
 * the stored text or the caller's default and pass it through the SettingValue converters, so
 * stored values and defaults obey the same rules. WriteSetting and RemoveSetting change the store,
 * then report first what it did with a damaged file and then whether the change itself succeeded.
 * Those reports share flags and a queue of log lines in ctx.settings, which carry over from one
 * call to the next. The rest converts numbers, flags and colours.
 */
#include "Settings.h"

#include "SettingsCatalogue.h"

#include "Context.h"
#include "OperationLog.h"
#include "platform/Dialogs.h"
#include "platform/SettingsNames.h"
#include "platform/StatusLine.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <cmath>

namespace {

// Also the mark by which reportWrite recognises its own message on the status line, so showing and
// clearing must use the same text.
const QString kNotSaved = QStringLiteral("Settings Not Saved - ");

// Runs after each write or removal. SaveFailed remembers a failure until a later change succeeds,
// so "Settings Saved Again" is logged once per recovery and ordinary successes stay silent.
// SaveFailureShown is not reset here, so a second run of failures reaches the status line and the
// log but opens no box.
void reportWrite(Context& ctx, bool ok) {
    SettingsState& s = ctx.settings;
    if (ok) {
        if (!s.SaveFailed) return;
        s.SaveFailed = false;
        // Another message may have replaced the failure text since; only text that still starts
        // with the prefix is cleared.
        if (ctx.MsgLab().text().startsWith(kNotSaved)) ctx.MsgLab().setText(QString());
        OpLog::Write(ctx, QStringLiteral(" - Settings Saved Again"));
        return;
    }
    // Nothing to remove is no failure of the store.
    const QString reason = ctx.store().lastError();
    if (reason.isEmpty()) return;
    s.SaveFailed = true;
    ctx.MsgLab().setText(kNotSaved + reason);
    OpLog::Write(ctx, QStringLiteral(" - ") + kNotSaved + reason);
    if (s.SaveFailureShown || !ctx.ports.dialogs) return;
    // Set first: the box lets events run, and a write failing meanwhile must not open a second.
    s.SaveFailureShown = true;
    Dialogs::Message m;
    m.title = QStringLiteral("Settings Not Saved");
    m.text = QStringLiteral("The settings could not be saved:\r\n\r\n") + reason +
             QStringLiteral(
                 "\r\n\r\nThe change is not kept: settings changed while they cannot be saved are lost.");
    m.icon = Dialogs::Icon::Critical;
    ctx.dialogs().message(m);
}

// OpLog::Open leaves the pointer null when the file cannot be opened, and OpLog::Write drops its
// text when the log is closed. Asking here first keeps queued lines from being lost that way.
bool logOpen(const Context& ctx) {
    return ctx.main.OpLogFile && ctx.main.OpLogFile->isOpen();
}

} // namespace

void ReportSettingsFile(Context& ctx) {
    SettingsState& s = ctx.settings;
    for (const SettingsNotice& n : ctx.store().takeNotices()) {
        const QString file = QDir::toNativeSeparators(n.file);
        const QString kept = QDir::toNativeSeparators(n.keptAs);
        if (!n.damaged()) {
            s.PendingLogLines << QStringLiteral("The settings file \"%1\" holds lines that a rewrite drops; "
                                                "it was copied to \"%2\" before it was rewritten")
                                     .arg(file, kept);
            continue;
        }
        // The order of the tests picks the message: empty, then unreadable, then partly read. For
        // an unreadable file, keptAs equal to file means that it could not be set aside; for a
        // partly read one, an empty keptAs means that the copy failed.
        if (n.empty)
            s.PendingLogLines << QStringLiteral(
                                     "The settings file \"%1\" was empty; the settings it held are "
                                     "lost")
                                     .arg(file);
        else if (n.unreadable)
            s.PendingLogLines << (n.keptAs == n.file
                                      ? QStringLiteral("The settings file \"%1\" could not be read nor "
                                                       "set aside; it is kept as it is, settings are not "
                                                       "saved, and the program runs on the keys that read")
                                            .arg(file)
                                      : QStringLiteral("The settings file \"%1\" could not be read; it "
                                                       "was kept as \"%2\" and the keys that read are kept")
                                            .arg(file, kept));
        else
            s.PendingLogLines << (n.keptAs.isEmpty()
                                      ? QStringLiteral("The settings file \"%1\" %2 (%3 lines not read) "
                                                       "and could not be copied aside: %4; settings are "
                                                       "not saved")
                                            .arg(file, n.cut ? QStringLiteral("was cut short")
                                                             : QStringLiteral("was damaged"))
                                            .arg(n.linesNotRead)
                                            .arg(n.error)
                                      : QStringLiteral(
                                            "The settings file \"%1\" %2 (%3 lines not read); "
                                            "it was copied to \"%4\" and the keys that read are kept")
                                            .arg(file, n.cut ? QStringLiteral("was cut short")
                                                             : QStringLiteral("was damaged"))
                                            .arg(n.linesNotRead)
                                            .arg(kept));
        // The log line is already queued, so a notice that arrives before there are dialogs is
        // still recorded.
        if (!ctx.ports.dialogs) continue;
        Dialogs::Message m;
        m.title = settingsNoticeTitle(n);
        // Each start takes them again from the list (AddListedCategories).
        m.text =
            settingsNoticeText(n) +
            QStringLiteral("\r\n\r\nAt Each Start, Categories Missing From It Are Taken From The Item List, "
                           "So Every Item Still Shows.");
        m.icon = Dialogs::Icon::Warning;
        ctx.dialogs().message(m);
    }
    if (!logOpen(ctx)) return;
    // The exchange empties the queue before the first line is written, so a line goes to the log
    // once and the loop walks a list nobody else can change.
    for (const QString& line : std::exchange(s.PendingLogLines, {}))
        OpLog::Write(ctx, QStringLiteral(" - ") + line);
}

SettingDefault::SettingDefault(bool flag) : text_(SettingValue::flagWord(flag)) {}

SettingDefault::SettingDefault(double number) : text_(SettingValue::numberText(number)) {}

// The default replaces only an absent value. A stored text that does not convert, such as "abc",
// is returned as it is, and the typed readers then give nothing instead of the default.
QString ReadSetting(const Context& ctx, const QString& app, const QString& section, const QString& key,
                    const SettingDefault& def) {
    return ctx.store().value(app, section, key).value_or(def.text());
}

bool WriteSetting(Context& ctx, const QString& app, const QString& section, const QString& key,
                  const QString& value) {
    const bool ok = ctx.store().setValue(app, section, key, value);
    ReportSettingsFile(ctx);
    reportWrite(ctx, ok);
    return ok;
}

// An empty list is turned into no list, so callers have a single case to test and a returned list
// has at least one entry.
std::optional<SettingsList> ListSection(const Context& ctx, const QString& app, const QString& section) {
    auto values = ctx.store().list(app, section);
    if (values && values->isEmpty()) return std::nullopt;
    return values;
}

bool RemoveSetting(Context& ctx, const QString& app, const QString& section, const QString& key) {
    const bool ok = ctx.store().remove(app, section, key);
    ReportSettingsFile(ctx);
    reportWrite(ctx, ok);
    return ok;
}

// A refused name never reaches the store. Unlike RemoveSetting, this reports nothing to the user;
// the result is all the caller gets.
bool RemoveApplication(Context& ctx, const QString& app) {
    // Checked here as well: the name comes from outside (the uninstall entry).
    return settingsApplicationNameAllowed(app) && ctx.store().removeApplication(app);
}

std::optional<bool> ReadSettingFlag(const Context& ctx, const QString& app, const QString& section,
                                    const QString& key, const SettingDefault& def) {
    return SettingValue::readFlag(ReadSetting(ctx, app, section, key, def));
}

std::optional<double> ReadSettingNumber(const Context& ctx, const QString& app, const QString& section,
                                        const QString& key, const SettingDefault& def) {
    return SettingValue::readNumber(ReadSetting(ctx, app, section, key, def));
}

std::optional<qint64> ReadSettingInteger(const Context& ctx, const QString& app, const QString& section,
                                         const QString& key, const SettingDefault& def) {
    return SettingValue::readInteger(ReadSetting(ctx, app, section, key, def));
}

// The words are tried before the number: " true " is on, "0,5" and "-1" are on, "0.0" is off, and
// an empty text gives nothing.
std::optional<bool> SettingValue::readFlag(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    const auto n = readNumber(t);
    if (!n) return std::nullopt;
    return *n != 0;
}

// A lone comma is taken as the decimal separator, so "1,5" is 1.5 and "1,234" is 1.234, not 1234.
// Text with both signs is refused because it is ambiguous. The finite check turns away "inf" and
// "nan", which Qt's conversion accepts.
std::optional<double> SettingValue::readNumber(const QString& text) {
    QString t = text.trimmed();
    if (t.contains(u'.') && t.contains(u',')) return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double n = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(n)) return std::nullopt;
    return n;
}

// 2.5 gives 2 and 3.5 gives 4. The limit of 9.2e18 lies just under the largest qint64, about
// 9.223e18, because casting a double outside that range is undefined.
std::optional<qint64> SettingValue::readInteger(const QString& text) {
    const auto n = readNumber(text);
    if (!n) return std::nullopt;
    const double r = std::nearbyint(*n);
    if (!(r >= -9.2e18 && r <= 9.2e18)) return std::nullopt;
    return qint64(r);
}

std::optional<quint32> SettingValue::readColor(const QString& text) {
    const auto n = readInteger(text);
    // Older programs wrote system colours as negative 32-bit numbers.
    if (!n || *n < -2147483648LL || *n > 0xFFFFFFFFLL) return std::nullopt;
    // A negative number wraps by 2^32: -2147483633 becomes 0x8000000F. The high byte is kept here,
    // but WinColor::toRgb ignores it and would give red 15.
    return quint32(*n);
}

// The shortest digits that read back as the same double, without an exponent: 0.1 gives "0.1".
// readNumber accepts the result in any user locale.
QString SettingValue::numberText(double number) {
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

QString SettingValue::checkText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString SettingValue::flagWord(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// 255, 128, 0 gives 255 + 128 * 256 = 33023, the catalogue's orange. The masks keep the low eight
// bits and do not clamp, so 256 becomes 0.
quint32 WinColor::fromRgb(int red, int green, int blue) {
    return quint32(red & 0xff) | quint32(green & 0xff) << 8 | quint32(blue & 0xff) << 16;
}

// The shifts bind tighter than the masks. 16776960 is 0xFFFF00, which gives red 0, green 255 and
// blue 255.
Rgb WinColor::toRgb(quint32 color) {
    return {int(color & 0xff), int(color >> 8 & 0xff), int(color >> 16 & 0xff)};
}

// Two fallbacks apply: def for a missing key, off for text that does not convert. Even with a
// default of true, a stored "abc" reads as off.
bool ReadOptionFlag(const Context& ctx, const QString& key, const SettingDefault& def) {
    return ReadSettingFlag(ctx, kAppName, QString::fromLatin1(Catalogue::Options::Section), key, def)
        .value_or(false);
}

bool OptionOn(const Context& ctx, const char* key, const SettingDefault& def) {
    return ReadOptionFlag(ctx, QString::fromLatin1(key), def);
}

// Asks the store at each call and keeps no copy, so a changed setting counts from the next sound
// on.
bool SoundOn(const Context& ctx) {
    return OptionOn(ctx, Catalogue::Options::Sound, Catalogue::Options::SoundDefault);
}
