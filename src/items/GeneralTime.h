#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

struct Context;

// Time zone and locale values of the context (ItemsState) and the queries that fill them.
namespace General {
// Reads the zone now: TZInfo, TimeZoneState, PacificOffsetHours and TimeZoneName.
void GetTimeZone(Context& ctx);
// PacificOffsetHours for a zone bias (minutes, UTC = local standard time + bias): 8 less the
// bias in hours, rounded by halves to the even neighbour, once per half hour and once per hour.
qint16 PacificOffsetForBias(qint32 bias);

// The value of a Windows locale item (WinLocale::LOCALE_*) for a Windows locale ID; 0 and the
// user and system default IDs mean the user's locale. Empty when the ID or the item is not known.
QString GetLocaleString(const Context& ctx, quint32 localeId, quint32 item);
QString GetLocaleCountry(const Context& ctx);   // English country name
QString GetLocaleDateOrder(const Context& ctx); // "0" M-D-Y, "1" D-M-Y, "2" Y-M-D
// The decimal and thousands signs as the Windows ANSI query gives them: characters of
// Windows-1252, which the list file holds (fr_FR's narrow no-break space is the no-break space).
QString GetLocaleDecimal(const Context& ctx);
QString GetLocaleThousand(const Context& ctx);
QString GetLocaleTimeFormat(const Context& ctx); // "0" 12-hour, "1" 24-hour
// The item date picture for DateOrder: "mmm-dd-yy", "dd-mmm-yy", "yy-mmm-dd", with "." in
// place of "-" when the locale's short date uses dots and no dashes.
QString GetItemDateFormat(const Context& ctx);
// The date in the Windows date format of the locale ID and flags (WinLocale::DATE_LONGDATE,
// else the short date); empty when the date text cannot be read or the locale is not known.
// The text may be an ISO date, the locale's short date or an item date.
QString FormatLongDate(const Context& ctx, const QString& dateText, quint32 localeId, quint32 flags);
QString FormatLongDate(const Context& ctx, const QDate& date, quint32 localeId, quint32 flags);
// The first English month name in the text, full names before short ones, in calendar order:
// "1" to "12", or the empty text.
QString MonthFromName(const Context& ctx, const QString& text);
QString MonthFromName(const QString& text);

// Sets TimeFormatMode and TimeFormatStr from the clock setting: 1 12-hour, 2 24-hour, anything
// else the locale's clock.
void ApplyTimeFormat(Context& ctx, int setting);

// The instant of a wall-clock time of the auction site: "PST" is UTC-8, "PDT" UTC-7, whatever the
// local zone. Reads the local zone again (TimeZoneState, TZInfo) as every conversion does.
// Nothing for another zone word or an invalid date or time.
std::optional<qint64> PacificToInstant(Context& ctx, const QDate& date, const QTime& time,
                                       const QString& zoneWord);
// The same conversion, without reading the local zone.
std::optional<qint64> PacificInstant(const QDate& date, const QTime& time, const QString& zoneWord);

// The locale values read at start-up: DateOrder, DecimalSep, ThousandsSep, ItemDateFmt,
// CurrencyPrefix, DayWord and the clock format.
void LoadLocaleValues(Context& ctx);
} // namespace General
