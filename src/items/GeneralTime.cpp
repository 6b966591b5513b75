/*
 * Turns the system's time zone and locale into the values the program reads and writes dates and
 * amounts with, and converts auction site times to UTC instants. LoadLocaleValues fills ItemsState
 * in an order that matters: GetItemDateFormat needs DateOrder, and its result is one of the
 * pictures FormatLongDate later reads dates by. The locale getters go through GetLocaleString and
 * localeFor, which finds the TimeLocale for a Windows ID; the decimal and thousands signs also
 * pass through ansiSign. GetTimeZone fills the zone fields of the same state, while PacificInstant
 * uses no state at all.
 */
#include "items/GeneralTime.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/TimeLocale.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// Nearest whole number, a half going to the even neighbour.
double roundHalfEven(double x) {
    const double low = std::floor(x);
    const double diff = x - low;
    if (diff < 0.5) return low;
    if (diff > 0.5) return low + 1;
    // An exact half: 2.5 has the even low 2 and gives 2, 3.5 has the odd low 3 and gives 4. It
    // holds below zero too, where -2.5 has low -3 and gives -2.
    return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

// The locale a Windows locale ID stands for; the user's own for the default IDs.
std::optional<TimeLocale> localeFor(const Context& ctx, quint32 localeId) {
    using namespace WinLocale;
    const TimeLocale& user = ctx.timeLocale();
    if (localeId == LOCALE_NEUTRAL || localeId == LOCALE_USER_DEFAULT || localeId == LOCALE_SYSTEM_DEFAULT ||
        localeId == user.windowsLocaleId())
        return user;
    // Another known ID changes only the locale; the user's time zone is kept.
    if (const auto l = TimeLocale::localeForWindowsId(localeId)) return TimeLocale(user.zone(), *l);
    return std::nullopt;
}

int currentLocalYear(const Context& ctx) {
    // The year on the user's clock, which can differ from the UTC year: 23:30 UTC on 31 December
    // is already next year at UTC+1.
    return ctx.timeLocale().toLocal(ctx.clock().nowUtcMs()).date().year();
}

// A number sign as the Windows ANSI query gives it: the list file is Windows-1252, so a sign it
// cannot hold (fr_FR's narrow no-break space) would come back as "?" and no amount would read
// after a restart. Such a sign becomes its nearest the code page holds: the Arabic signs the comma
// and apostrophe they look like, a no-break form the no-break space, another form its plain
// character, anything else a blank.
QString ansiSign(const QString& sign) {
    // These signs have no Unicode decomposition, so without the table they would fall through to
    // the blank.
    static constexpr std::pair<char16_t, char16_t> kLookAlike[] = {
        {0x066B, u','}, {0x066C, u'\''}, {0x2E41, u','}};
    QString out;
    for (qsizetype i = 0; i < sign.size(); ++i) {
        const QChar c = sign[i];
        // A surrogate pair is one character, and none of those is in Windows-1252. It gives one
        // blank, and the second half is skipped so that it does not give another.
        if (c.isHighSurrogate() && i + 1 < sign.size() && sign[i + 1].isLowSurrogate()) {
            out += u' ';
            ++i;
        } else if (Cp1252::unkept(c).isEmpty()) {
            out += c;
        } else if (const auto* like = std::find_if(std::begin(kLookAlike), std::end(kLookAlike),
                                                   [c](const auto& p) { return p.first == c.unicode(); });
                   like != std::end(kLookAlike)) {
            out += QChar(like->second);
        } else if (c.decompositionTag() == QChar::NoBreak) {
            // The narrow no-break space U+202F ends here. The tag has to be tested before the
            // plain decomposition, which would turn it into an ordinary blank.
            out += QChar(0x00A0);
        } else if (const QString plain = c.decomposition();
                   plain.size() == 1 && Cp1252::unkept(plain).isEmpty()) {
            // The fullwidth comma U+FF0C, for example, becomes a plain ",".
            out += plain;
        } else {
            out += u' ';
        }
    }
    return out;
}

QString setting(const Context& ctx, const QString& key, const QString& fallback) {
    return ReadSetting(ctx, kAppName, Catalogue::Locale::Section, key, fallback);
}
} // namespace

qint16 General::PacificOffsetForBias(qint32 bias) {
    // A bias of 480 is 16 half hours, then 8 hours, and gives 0; 300 gives 10, then 5, and so 3.
    // For -330 the half hours are -11, the half -5.5 goes to the even -6, and the result is 14.
    return qint16(8 - roundHalfEven(roundHalfEven(bias / 30.0) / 2.0));
}

void General::GetTimeZone(Context& ctx) {
    ItemsState& s = ctx.items;
    s.TimeZoneState = ctx.timeLocale().queryTimeZone(ctx.clock().nowUtcMs(), s.TZInfo);
    // Takes Bias alone, without the daylight part, so the offset does not change between summer
    // and winter.
    s.PacificOffsetHours = PacificOffsetForBias(s.TZInfo.Bias);
    // The states are those of the Windows query: 0 unknown, 1 standard time, 2 daylight time. With
    // another value the previous name stays.
    if (s.TimeZoneState == 0 || s.TimeZoneState == 1)
        s.TimeZoneName = s.TZInfo.StandardName;
    else if (s.TimeZoneState == 2)
        s.TimeZoneName = s.TZInfo.DaylightName;
    // What follows a null character does not belong to the name.
    const qsizetype nul = s.TimeZoneName.indexOf(QChar(0));
    if (nul >= 0) s.TimeZoneName.truncate(nul);
}

QString General::GetLocaleString(const Context& ctx, quint32 localeId, quint32 item) {
    const auto l = localeFor(ctx, localeId);
    return l ? l->localeItem(item) : QString();
}

QString General::GetLocaleCountry(const Context& ctx) {
    return GetLocaleString(ctx, WinLocale::LOCALE_USER_DEFAULT, WinLocale::LOCALE_SENGCOUNTRY);
}

QString General::GetLocaleDateOrder(const Context& ctx) {
    return GetLocaleString(ctx, WinLocale::LOCALE_USER_DEFAULT, WinLocale::LOCALE_IDATE);
}

QString General::GetLocaleDecimal(const Context& ctx) {
    return ansiSign(GetLocaleString(ctx, WinLocale::LOCALE_USER_DEFAULT, WinLocale::LOCALE_SDECIMAL));
}

QString General::GetLocaleThousand(const Context& ctx) {
    return ansiSign(GetLocaleString(ctx, WinLocale::LOCALE_USER_DEFAULT, WinLocale::LOCALE_STHOUSAND));
}

QString General::GetLocaleTimeFormat(const Context& ctx) {
    return GetLocaleString(ctx, WinLocale::LOCALE_USER_DEFAULT, WinLocale::LOCALE_ITIME);
}

QString General::GetItemDateFormat(const Context& ctx) {
    const QString picture =
        GetLocaleString(ctx, WinLocale::LOCALE_USER_DEFAULT, WinLocale::LOCALE_SSHORTDATE);
    // Only the separator comes from the locale's picture. With order 1, "dd.MM.yyyy" gives
    // "dd.mmm.yy", while "dd/MM/yyyy" and "dd-MM-yyyy" both give "dd-mmm-yy".
    const QString sep =
        (!picture.contains(u'-') && picture.contains(u'.')) ? QStringLiteral(".") : QStringLiteral("-");
    switch (ctx.items.DateOrder) {
    case 0:
        return QStringLiteral("mmm") + sep + QStringLiteral("dd") + sep + QStringLiteral("yy");
    case 1:
        return QStringLiteral("dd") + sep + QStringLiteral("mmm") + sep + QStringLiteral("yy");
    case 2:
        return QStringLiteral("yy") + sep + QStringLiteral("mmm") + sep + QStringLiteral("dd");
    default:
        // An order outside 0 to 2 falls back to the locale's own short date.
        return picture;
    }
}

QString General::FormatLongDate(const Context& ctx, const QDate& date, quint32 localeId, quint32 flags) {
    const auto l = localeFor(ctx, localeId);
    // A text that the overload below could not read arrives here as an invalid date and comes back
    // empty.
    if (!l || !date.isValid()) return {};
    return (flags & WinLocale::DATE_LONGDATE) ? l->formatLongDate(date) : l->formatShortDate(date);
}

QString General::FormatLongDate(const Context& ctx, const QString& dateText, quint32 localeId,
                                quint32 flags) {
    const QString text = dateText.trimmed();
    const TimeLocale& tl = ctx.timeLocale();
    const int year = currentLocalYear(ctx);
    QDate date = QDate::fromString(text, Qt::ISODate);
    // ISO was tried first. Then the locale's short date goes before the item picture, and the
    // first valid date wins, so a text that fits both is read the locale's way.
    for (const QString& picture : {tl.shortDatePicture(), ctx.items.ItemDateFmt}) {
        if (date.isValid()) break;
        if (const auto d = tl.pictures().readDate(text, picture, year)) date = *d;
    }
    return FormatLongDate(ctx, date, localeId, flags);
}

QString General::MonthFromName(const Context&, const QString& text) {
    return MonthFromName(text);
}

QString General::MonthFromName(const QString& text) {
    static constexpr const char* kLong[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
    static constexpr const char* kShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The order of the tables decides, not the place in the text: "Dec 5, moved to March" gives
    // "3", because the full names are all tried before the first short one.
    for (const auto* names : {kLong, kShort})
        for (int m = 0; m < 12; ++m)
            if (text.contains(QLatin1String(names[m]), Qt::CaseInsensitive)) return QString::number(m + 1);
    return {};
}

void General::ApplyTimeFormat(Context& ctx, int setting) {
    ItemsState& s = ctx.items;
    // The mode is one more than the locale's code: "0" becomes mode 1. An empty or other answer
    // gives mode 2, the 24-hour clock.
    if (setting == 1 || setting == 2)
        s.TimeFormatMode = qint16(setting);
    else
        s.TimeFormatMode = GetLocaleTimeFormat(ctx) == QLatin1String("0") ? 1 : 2;
    s.TimeFormatStr = s.TimeFormatMode == 1 ? QStringLiteral("h:mm:ss AM/PM") : QStringLiteral("hh:mm:ss");
}

std::optional<qint64> General::PacificToInstant(Context& ctx, const QDate& date, const QTime& time,
                                                const QString& zoneWord) {
    ctx.items.TimeZoneState = ctx.timeLocale().queryTimeZone(ctx.clock().nowUtcMs(), ctx.items.TZInfo);
    return PacificInstant(date, time, zoneWord);
}

std::optional<qint64> General::PacificInstant(const QDate& date, const QTime& time, const QString& zoneWord) {
    // The zone word alone sets the offset and the date is not consulted: a July time marked "PST"
    // is still taken as UTC-8.
    int utcOffsetHours;
    if (zoneWord.compare(QLatin1String("PST"), Qt::CaseInsensitive) == 0)
        utcOffsetHours = -8;
    else if (zoneWord.compare(QLatin1String("PDT"), Qt::CaseInsensitive) == 0)
        utcOffsetHours = -7;
    else
        return std::nullopt;
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // The wall-clock time is first taken as if it were UTC and then shifted. Subtracting a
    // negative offset adds hours, so 18:00 PST becomes 02:00 UTC on the next day.
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - qint64(utcOffsetHours) * 3'600'000;
}

void General::LoadLocaleValues(Context& ctx) {
    ItemsState& s = ctx.items;
    bool ok = false;
    const int order = GetLocaleDateOrder(ctx).toInt(&ok);
    // An answer that is no number leaves the earlier DateOrder in force.
    if (ok) s.DateOrder = order;
    s.DecimalSep = GetLocaleDecimal(ctx);
    s.ThousandsSep = GetLocaleThousand(ctx);
    s.ItemDateFmt = GetItemDateFormat(ctx);
    // Raised at every load, even when the signs and the picture came out the same.
    ++s.EndReadGeneration;
    using namespace Catalogue::Locale;
    s.CurrencyPrefix = setting(ctx, Currency, CurrencyDefault);
    s.DayWord = setting(ctx, Day, DayDefault);
    // A missing key gets the default as its text, and a stored text that does not read as a number
    // gets it through value_or below.
    const auto timeFormat =
        SettingValue::readInteger(setting(ctx, TimeFormat, SettingValue::numberText(TimeFormatDefault)));
    ApplyTimeFormat(ctx, int(timeFormat.value_or(TimeFormatDefault)));
}
