/*
 * Reads and writes settings through the store held by the context and converts between stored
 * texts and values. The typed readers fetch a text with ReadSetting, where a missing key takes the
 * default, and hand it to a SettingValue parser. A stored text that does not convert gives an
 * empty optional, not the default.
 */
#include "settings/Settings.h"

#include "settings/SettingsCatalogue.h"

#include "Context.h"
#include "platform/SettingsNames.h"

#include <QLocale>
#include <cmath>

SettingDefault::SettingDefault(bool flag) : text_(SettingValue::flagWord(flag)) {}

SettingDefault::SettingDefault(double number) : text_(SettingValue::numberText(number)) {}

QString ReadSetting(const Context& ctx, const QString& app, const QString& section, const QString& key,
                    const SettingDefault& def) {
    return ctx.store().value(app, section, key).value_or(def.text());
}

bool WriteSetting(Context& ctx, const QString& app, const QString& section, const QString& key,
                  const QString& value) {
    return ctx.store().setValue(app, section, key, value);
}

std::optional<SettingsList> ListSection(const Context& ctx, const QString& app, const QString& section) {
    auto values = ctx.store().list(app, section);
    // An empty section gives nothing, just as a failed listing does, so callers have only the
    // optional to test.
    if (values && values->isEmpty()) return std::nullopt;
    return values;
}

bool RemoveSetting(Context& ctx, const QString& app, const QString& section, const QString& key) {
    return ctx.store().remove(app, section, key);
}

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

std::optional<bool> SettingValue::readFlag(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    // Any number other than zero counts as true, so "-1" is true and "0" is false; other words
    // give nothing.
    const auto n = readNumber(t);
    if (!n) return std::nullopt;
    return *n != 0;
}

std::optional<double> SettingValue::readNumber(const QString& text) {
    QString t = text.trimmed();
    // Either sign may mark the decimals: "1,5" and "1.5" both give 1.5. A text with both, such as
    // "1,234.5", is refused.
    if (t.contains(u'.') && t.contains(u',')) return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double n = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(n)) return std::nullopt;
    return n;
}

std::optional<qint64> SettingValue::readInteger(const QString& text) {
    const auto n = readNumber(text);
    if (!n) return std::nullopt;
    // Halves go to the even neighbour in the default rounding mode: "2.5" gives 2 and "3.5" gives
    // 4.
    const double r = std::nearbyint(*n);
    // The limits lie just inside the range of qint64, because converting a double beyond that
    // range is undefined.
    if (!(r >= -9.2e18 && r <= 9.2e18)) return std::nullopt;
    return qint64(r);
}

std::optional<quint32> SettingValue::readColor(const QString& text) {
    const auto n = readInteger(text);
    // Older programs wrote system colours as negative 32-bit numbers.
    if (!n || *n < -2147483648LL || *n > 0xFFFFFFFFLL) return std::nullopt;
    // Negative values wrap modulo 2 to the 32nd: "-1" becomes 0xFFFFFFFF.
    return quint32(*n);
}

QString SettingValue::numberText(double number) {
    // Gives the fewest digits that read back as the same number, without an exponent: 90 becomes
    // "90" and 0.5 becomes "0.5".
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

QString SettingValue::checkText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString SettingValue::flagWord(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

quint32 WinColor::fromRgb(int red, int green, int blue) {
    // Red sits in the lowest byte: 255, 128, 0 gives 0x0080FF, which is 33023. Each part is cut to
    // eight bits, so 256 counts as 0.
    return quint32(red & 0xff) | quint32(green & 0xff) << 8 | quint32(blue & 0xff) << 16;
}

Rgb WinColor::toRgb(quint32 color) {
    return {int(color & 0xff), int(color >> 8 & 0xff), int(color >> 16 & 0xff)};
}

bool ReadOptionFlag(const Context& ctx, const QString& key, const SettingDefault& def) {
    // A stored text that does not convert counts as false, even where the default is true.
    return ReadSettingFlag(ctx, kAppName, QString::fromLatin1(Catalogue::Options::Section), key, def)
        .value_or(false);
}
