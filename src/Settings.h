#pragma once

#include "platform/SettingsStore.h"

#include <QLatin1String>
#include <QString>
#include <concepts>
#include <optional>

struct Context;

// The application under which the main program keeps all its settings.
inline constexpr char kAppName[] = "TQRev12";

// A reader's default, given as a typed value and turned into text the way a writer would
// write it: numbers as decimal text with ".", booleans as "True"/"False".
class SettingDefault {
public:
    SettingDefault(const QString& text) : text_(text) {}
    SettingDefault(const char* text) : text_(QString::fromUtf8(text)) {}
    SettingDefault(QLatin1String text) : text_(text) {}
    SettingDefault(bool flag);
    template <std::integral T>
    requires(!std::same_as<T, bool>) SettingDefault(T number) : text_(QString::number(number)) {}
    SettingDefault(double number);

    const QString& text() const { return text_; }

private:
    QString text_;
};

// The stored text; the default as text when the section or key does not exist. Never writes.
QString ReadSetting(const Context& ctx, const QString& app, const QString& section, const QString& key,
                    const SettingDefault& def);
// Creates application, section and key as needed; false when the store cannot be written. A
// failure puts "Settings Not Saved - <reason>" on the status line and in the log, and the
// run's first one in a box too.
bool WriteSetting(Context& ctx, const QString& app, const QString& section, const QString& key,
                  const QString& value);
// Every key of the section with its value; nothing when the section is missing or empty.
std::optional<SettingsList> ListSection(const Context& ctx, const QString& app, const QString& section);
// False when the key does not exist or the store cannot be written (said as by WriteSetting).
bool RemoveSetting(Context& ctx, const QString& app, const QString& section, const QString& key);
// The application with all its sections; false when it does not exist, or its name is empty or
// holds "/", "\", ".." or NUL.
bool RemoveApplication(Context& ctx, const QString& app);

// Tells the user what the store did with a damaged settings file since the last call: one that
// was mostly junk was set aside, one cut short or with lines that could not be read was copied
// aside (a box naming the copy and how many lines were not read, and a log line each); one whose
// comments a rewrite drops was copied before its first rewrite (a log line). Lines found before
// the log is open wait for it. Writes call it; the start calls it before the first read and once
// the log is open.
void ReportSettingsFile(Context& ctx);

// The value conventions. A reader gives nothing for a text that does not convert: the reading
// step is then skipped and the caller keeps what it had.
namespace SettingValue {
// A number, 0 off and any other on; also "True" and "False".
std::optional<bool> readFlag(const QString& text);
// Decimal text with "." or "," as the decimal separator (older values were written in the
// user's locale).
std::optional<double> readNumber(const QString& text);
// A number rounded to the nearest whole one (halves to even).
std::optional<qint64> readInteger(const QString& text);
// A 32-bit Windows colour value (0x00BBGGRR).
std::optional<quint32> readColor(const QString& text);

// Always with "." and no group separators.
QString numberText(double number);
template <std::integral T>
requires(!std::same_as<T, bool>) QString numberText(T number) {
    return QString::number(number);
}
// A check box: "0" or "1".
QString checkText(bool on);
// The two flags kept as words: "True" or "False".
QString flagWord(bool on);
} // namespace SettingValue

// Reading steps that convert at once; nothing when the stored text does not convert.
std::optional<bool> ReadSettingFlag(const Context& ctx, const QString& app, const QString& section,
                                    const QString& key, const SettingDefault& def);
std::optional<double> ReadSettingNumber(const Context& ctx, const QString& app, const QString& section,
                                        const QString& key, const SettingDefault& def);
std::optional<qint64> ReadSettingInteger(const Context& ctx, const QString& app, const QString& section,
                                         const QString& key, const SettingDefault& def);

// A check box of section Options: a missing or unreadable value is off.
bool ReadOptionFlag(const Context& ctx, const QString& key, const SettingDefault& def);
// The same by the catalogue's name of the key.
bool OptionOn(const Context& ctx, const char* key, const SettingDefault& def);
// Options/Sound: the program plays its sound effects.
bool SoundOn(const Context& ctx);

// Windows colour values hold red in the low byte: 255 is red, 65535 yellow.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
namespace WinColor {
quint32 fromRgb(int red, int green, int blue);
inline quint32 fromRgb(Rgb c) {
    return fromRgb(c.red, c.green, c.blue);
}
Rgb toRgb(quint32 color);
} // namespace WinColor
