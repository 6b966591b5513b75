#pragma once

#include "platform/DatePicture.h"
#include "platform/TimeZoneRecord.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <vector>

// Numbers of the Windows locale items and date flags that the program asks about; callers
// pass them as the original did.
namespace WinLocale {
constexpr quint32 LOCALE_NEUTRAL = 0x0000;
constexpr quint32 LOCALE_USER_DEFAULT = 0x0400;
constexpr quint32 LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr quint32 LOCALE_CUSTOM_UNSPECIFIED = 0x1000;

constexpr quint32 LOCALE_ILANGUAGE = 0x0001;
constexpr quint32 LOCALE_SDECIMAL = 0x000E;
constexpr quint32 LOCALE_STHOUSAND = 0x000F;
constexpr quint32 LOCALE_SCURRENCY = 0x0014;
constexpr quint32 LOCALE_SSHORTDATE = 0x001F;
constexpr quint32 LOCALE_SLONGDATE = 0x0020;
constexpr quint32 LOCALE_IDATE = 0x0021;
constexpr quint32 LOCALE_ITIME = 0x0023;
constexpr quint32 LOCALE_S1159 = 0x0028;
constexpr quint32 LOCALE_S2359 = 0x0029;
constexpr quint32 LOCALE_SMONTHNAME1 = 0x0038;       // to 0x0043 for December
constexpr quint32 LOCALE_SABBREVMONTHNAME1 = 0x0044; // to 0x004F for December
constexpr quint32 LOCALE_SISO639LANGNAME = 0x0059;
constexpr quint32 LOCALE_SISO3166CTRYNAME = 0x005A;
constexpr quint32 LOCALE_SENGLANGUAGE = 0x1001;
constexpr quint32 LOCALE_SENGCOUNTRY = 0x1002;
constexpr quint32 LOCALE_STIMEFORMAT = 0x1003;

constexpr quint32 DATE_SHORTDATE = 1;
constexpr quint32 DATE_LONGDATE = 2;
} // namespace WinLocale

// The machine's time zone and the user's locale, injectable so tests can run in any of them.
// Answers the questions the program asks of the Windows locale and time-zone services, in
// their terms (pictures in Windows notation, digits for orders and clock kinds).
class TimeLocale {
public:
    TimeLocale(const QTimeZone& zone, const QLocale& locale);
    // The zone and locale of this machine and user.
    static TimeLocale system();

    const QTimeZone& zone() const { return zone_; }
    const QLocale& locale() const { return locale_; }
    // The date and clock pictures in the locale's language.
    const DatePicture& pictures() const { return pictures_; }

    // The instant as a date and time in the zone.
    QDateTime toLocal(qint64 utcMs) const;
    // The instant of a date and time on the zone's clock. In the hour repeated when the clock
    // goes back, the earlier of the two instants; in the hour skipped when it goes forward, the
    // time is read on the clock before the change. Nothing for an invalid date or time.
    std::optional<qint64> toUtcMs(const QDate& date, const QTime& time) const;
    // Every instant the zone's clock shows that date and time at, earliest first: two in the
    // hour repeated when the clock goes back, none in a skipped hour or for an invalid value.
    std::vector<qint64> utcReadings(const QDate& date, const QTime& time) const;
    // The zone's offset from UTC at an instant, in milliseconds.
    qint64 offsetMsAt(qint64 utcMs) const;
    // The year the zone's clock shows at an instant.
    int localYear(qint64 utcMs) const;

    // Locale items.
    QString countryName() const; // English name of the locale's country
    QString dateOrder() const;   // "0" month-day-year, "1" day-month-year, "2" year-month-day
    QString decimalSeparator() const;
    QString thousandsSeparator() const;
    QString clockDigit() const;              // "0" 12-hour clock with AM/PM, "1" 24-hour clock
    QString shortDatePicture() const;        // Windows notation, full year: "M/d/yyyy", "dd.MM.yyyy"
    QString longDatePicture() const;         // Windows notation: "dddd, MMMM d, yyyy"
    QString longTimePicture() const;         // Windows notation, no zone: "h:mm:ss tt", "HH:mm:ss"
    QString monthShortName(int month) const; // the name written for "mmm"
    // The value of a Windows locale item (WinLocale::LOCALE_*); empty for an item not known.
    QString localeItem(quint32 item) const;

    // The Windows locale ID of the locale (1033 for English (United States)); 4096 (custom,
    // unspecified) for a locale that has none in the table.
    quint32 windowsLocaleId() const;
    // The locale of a Windows locale ID of the table; nothing for another ID.
    static std::optional<QLocale> localeForWindowsId(quint32 lcid);

    QString formatShortDate(const QDate& date) const;
    QString formatLongDate(const QDate& date) const;
    // The general date-and-time text: the short date, a blank and the long time; at exactly
    // midnight the time is left out.
    QString formatGeneralDateTime(const QDateTime& local) const;

    // The zone as the Windows time-zone query gives it at an instant: fills the record and
    // returns 0 when the zone keeps no daylight saving time, 1 in standard time, 2 in daylight
    // time; -1, with the record untouched, when the zone is not known.
    qint32 queryTimeZone(qint64 atUtcMs, TimeZoneRecord& record) const;

private:
    struct Offsets;

    QTimeZone zone_;
    QLocale locale_;
    DatePicture pictures_;
    // The zone's transitions around the instants asked about, so that reading thousands of end
    // times does not ask the zone database for each one; shared by copies, which have the zone.
    std::shared_ptr<Offsets> offsets_;
};
