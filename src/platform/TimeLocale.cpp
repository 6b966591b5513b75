/*
 * Answers Windows-style locale and time-zone questions from Qt's QLocale and QTimeZone. Qt format
 * strings are rewritten outside their quoted parts into Windows pictures, and localeItem() maps
 * item numbers onto the other accessors. Conversions from wall-clock time to UTC rest on
 * offsetMsAt(), which keeps a growing span of zone transitions in a cache that copies share under
 * a mutex. queryTimeZone() asks the zone itself for offsets and changes, and uses that shared
 * state for the zone's names alone.
 */
#include "platform/TimeLocale.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {
struct LocaleId {
    quint32 lcid;
    QLocale::Language language;
    QLocale::Territory territory;
};

// The Windows locale IDs of the countries the program serves, and a few more.
constexpr std::array<LocaleId, 22> kLocaleIds = {{
    {1033, QLocale::English, QLocale::UnitedStates}, {2057, QLocale::English, QLocale::UnitedKingdom},
    {3081, QLocale::English, QLocale::Australia},    {4105, QLocale::English, QLocale::Canada},
    {5129, QLocale::English, QLocale::NewZealand},   {6153, QLocale::English, QLocale::Ireland},
    {1031, QLocale::German, QLocale::Germany},       {3079, QLocale::German, QLocale::Austria},
    {2055, QLocale::German, QLocale::Switzerland},   {1036, QLocale::French, QLocale::France},
    {2060, QLocale::French, QLocale::Belgium},       {3084, QLocale::French, QLocale::Canada},
    {4108, QLocale::French, QLocale::Switzerland},   {1043, QLocale::Dutch, QLocale::Netherlands},
    {2067, QLocale::Dutch, QLocale::Belgium},        {1040, QLocale::Italian, QLocale::Italy},
    {2064, QLocale::Italian, QLocale::Switzerland},  {3082, QLocale::Spanish, QLocale::Spain},
    {1041, QLocale::Japanese, QLocale::Japan},       {1046, QLocale::Portuguese, QLocale::Brazil},
    {2070, QLocale::Portuguese, QLocale::Portugal},  {1053, QLocale::Swedish, QLocale::Sweden},
}};

// A Qt format split into quoted and unquoted runs, so that only the pattern letters are
// rewritten.
template <typename F> QString rewriteUnquoted(const QString& format, F&& rewrite) {
    // "d 'de' MMMM" calls rewrite with "d " and then " MMMM", while 'de' is copied with its
    // quotes. A doubled quote switches the state twice and so passes through unchanged. rewrite
    // must accept an empty run, which it gets when the format begins with a quote or ends with
    // one.
    QString out, run;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            if (!quoted) {
                out += rewrite(run);
                run.clear();
            }
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted)
            out += c;
        else
            run += c;
    }
    out += rewrite(run);
    return out;
}

// Uses the rewriter just to visit the runs and drops its result. Separators are kept too, so
// positions in the returned text still show the order of the fields.
QString unquotedLetters(const QString& format) {
    QString letters;
    rewriteUnquoted(format, [&](const QString& run) {
        letters += run;
        return run;
    });
    return letters;
}

// The long time without the zone ("h:mm:ss AP t" -> "h:mm:ss AP"), still in Qt notation.
QString withoutZone(const QString& qtFormat) {
    // A zone in brackets leaves an empty pair behind: "HH:mm:ss (t)" becomes "HH:mm:ss ()", then
    // "HH:mm:ss " and, after simplified(), "HH:mm:ss".
    QString f = rewriteUnquoted(qtFormat, [](QString run) {
        run.remove(u't');
        run.remove(QLatin1String("()"));
        return run;
    });
    return f.simplified();
}

// Quoted text is left out, so an "a" in a literal word does not make the clock a 12-hour one.
bool hasAmPm(const QString& qtFormat) {
    const QString letters = unquotedLetters(qtFormat);
    return letters.contains(u'a') || letters.contains(u'A');
}

// Windows writes the short date with a full year.
QString widenYear(const QString& qtFormat) {
    return rewriteUnquoted(qtFormat, [](const QString& run) {
        QString out;
        for (int i = 0; i < run.size();) {
            int n = 1;
            while (i + n < run.size() && run[i + n] == run[i])
                ++n;
            // Whole runs of one letter are measured first, so "M/d/yy" becomes "M/d/yyyy" while a
            // run of four is copied as it is instead of being widened twice.
            if (run[i] == u'y' && n <= 2)
                out += QLatin1String("yyyy");
            else
                out += run.mid(i, n);
            i += n;
        }
        return out;
    });
}

// An invalid zone counts as UTC, so conversions still give a result; queryTimeZone() tests zone_
// itself in order to report the failure.
QTimeZone usableZone(const QTimeZone& zone) {
    return zone.isValid() ? zone : QTimeZone::utc();
}

QDateTime utcAt(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
} // namespace

// Read and written under lock, because copies of a TimeLocale point to the same object.
struct TimeLocale::Offsets {
    std::mutex lock;
    bool asked = false;       // whether the zone has a transition table is known
    bool transitions = false; // it has one; without one the zone is asked each time
    bool loaded = false;
    qint64 from = 0, to = 0; // the span the transitions below were read for, [from, to)
    qint64 before = 0;       // the offset at from
    std::vector<qint64> at;  // transition instants in the span, ascending
    // Parallel to at: offset[i], in milliseconds, holds from at[i] until the next transition.
    std::vector<qint64> offset;
    // The zone's long names in the locale, asked once: the zone database takes long to answer
    // and every item page read asks for the zone.
    bool named = false;
    QString standardName, daylightName;
};

// pictures_ is built from locale_, which the class declares earlier and which is therefore ready
// by then.
TimeLocale::TimeLocale(const QTimeZone& zone, const QLocale& locale)
    : zone_(zone), locale_(locale), pictures_(locale_), offsets_(std::make_shared<Offsets>()) {}

// Finds the last transition at or before the instant in the cached list, reading the list from the
// zone first when the instant lies outside the loaded span.
qint64 TimeLocale::offsetMsAt(qint64 utcMs) const {
    Offsets& c = *offsets_;
    std::unique_lock<std::mutex> guard(c.lock);
    if (!c.asked) {
        c.transitions = usableZone(zone_).hasTransitions();
        c.asked = true;
    }
    if (!c.transitions) {
        // Nothing shared is needed from here on, so other threads need not wait while the zone is
        // asked.
        guard.unlock();
        return qint64(usableZone(zone_).offsetFromUtc(utcAt(utcMs))) * 1000;
    }
    if (!c.loaded || utcMs < c.from || utcMs >= c.to) {
        const QTimeZone zone = usableZone(zone_);
        // Two years either side: a whole list's end times fall in one span.
        constexpr qint64 span = 2 * 366 * qint64(86'400'000);
        // The span only grows: the new one covers the old one as well, so alternating between
        // distant instants does not reload each time. The lists are then read anew for the whole
        // span.
        const qint64 from = c.loaded ? std::min(c.from, utcMs - span) : utcMs - span;
        const qint64 to = c.loaded ? std::max(c.to, utcMs + span) : utcMs + span;
        c.at.clear();
        c.offset.clear();
        c.before = qint64(zone.offsetFromUtc(utcAt(from))) * 1000;
        for (const QTimeZone::OffsetData& t : zone.transitions(utcAt(from + 1), utcAt(to))) {
            const qint64 when = t.atUtc.toMSecsSinceEpoch();
            // The offset at from already includes a change at that very instant. The list must be
            // strictly ascending for the binary search below, so entries that repeat or step back
            // are dropped.
            if (when <= from || when >= to || (!c.at.empty() && when <= c.at.back())) continue;
            c.at.push_back(when);
            c.offset.push_back(qint64(t.offsetFromUtc) * 1000);
        }
        c.from = from;
        c.to = to;
        c.loaded = true;
    }
    // upper_bound gives the first change later than utcMs, and the one before it is in force. With
    // changes at 100 and 200, instant 50 takes before, 150 takes offset[0], and 200 takes
    // offset[1], as a change counts from its own instant.
    const auto next = std::upper_bound(c.at.begin(), c.at.end(), utcMs);
    return next == c.at.begin() ? c.before : c.offset[size_t(next - c.at.begin()) - 1];
}

// Shifts the instant by the offset and reads the result as if it were UTC: 23:30 UTC on 31
// December at +1 hour reads 00:30 on 1 January, so the next year.
int TimeLocale::localYear(qint64 utcMs) const {
    return utcAt(utcMs + offsetMsAt(utcMs)).date().year();
}

TimeLocale TimeLocale::system() {
    return TimeLocale(QTimeZone::systemTimeZone(), QLocale::system());
}

QDateTime TimeLocale::toLocal(qint64 utcMs) const {
    return QDateTime::fromMSecsSinceEpoch(utcMs, usableZone(zone_));
}

// Treats the wall time as if it were UTC and subtracts each offset in force around it. The probes
// lie a day to either side, so that a change close to the wall time has an offset from before it
// and one from after it.
std::optional<qint64> TimeLocale::toUtcMs(const QDate& date, const QTime& time) const {
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    auto offsetAt = [&](qint64 utcMs) { return offsetMsAt(utcMs); };
    constexpr qint64 day = 86'400'000;
    const qint64 before = offsetAt(wall - day);
    std::optional<qint64> best;
    for (const qint64 offset : {before, offsetAt(wall), offsetAt(wall + day)}) {
        const qint64 candidate = wall - offset;
        // A candidate counts only if the zone really has that offset then. When +2 falls back to
        // +1 at 01:00 UTC, a wall time of 02:30 fits both 00:30 UTC and 01:30 UTC, and the earlier
        // is kept.
        if (offsetAt(candidate) == offset && (!best || candidate < *best)) best = candidate;
    }
    // No candidate fits in a skipped hour. When +1 jumps to +2 at 01:00 UTC, 02:30 is read with
    // the old +1 and gives 01:30 UTC, which the clock shows as 03:30.
    return best ? *best : wall - before;
}

std::vector<qint64> TimeLocale::utcReadings(const QDate& date, const QTime& time) const {
    std::vector<qint64> out;
    if (!date.isValid() || !time.isValid()) return out;
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    auto offsetAt = [&](qint64 utcMs) { return offsetMsAt(utcMs); };
    constexpr qint64 day = 86'400'000;
    for (const qint64 offset : {offsetAt(wall - day), offsetAt(wall), offsetAt(wall + day)}) {
        const qint64 candidate = wall - offset;
        // Away from a change the three probes give the same candidate; without the duplicate test
        // an ordinary time would look like a repeated hour.
        if (offsetAt(candidate) == offset && std::find(out.begin(), out.end(), candidate) == out.end())
            out.push_back(candidate);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString TimeLocale::countryName() const {
    if (locale_.territory() == QLocale::AnyTerritory) return {};
    return QLocale::territoryToString(locale_.territory());
}

QString TimeLocale::dateOrder() const {
    const QString letters = unquotedLetters(locale_.dateFormat(QLocale::ShortFormat));
    int day = -1, month = -1, year = -1;
    for (int i = 0; i < letters.size();) {
        int n = 1;
        while (i + n < letters.size() && letters[i + n] == letters[i])
            ++n;
        const QChar c = letters[i];
        // Three or four d's stand for the weekday's name, not the day of the month, so they must
        // not decide the order.
        if (c == u'd' && n <= 2 && day < 0)
            day = i;
        else if (c == u'M' && month < 0)
            month = i;
        else if (c == u'y' && year < 0)
            year = i;
        i += n;
    }
    // A field that is absent stays at -1 and does not block the others. "yyyy-MM-dd" has its year
    // at 0 and gives "2"; "dd.MM.yyyy" has day 0 before month 3 and gives "1"; "M/d/yy" gives "0",
    // as does a format with none of the fields.
    if (year >= 0 && (day < 0 || year < day) && (month < 0 || year < month)) return QStringLiteral("2");
    if (day >= 0 && (month < 0 || day < month)) return QStringLiteral("1");
    return QStringLiteral("0");
}

QString TimeLocale::decimalSeparator() const {
    return locale_.decimalPoint();
}

QString TimeLocale::thousandsSeparator() const {
    return locale_.groupSeparator();
}

QString TimeLocale::clockDigit() const {
    return hasAmPm(locale_.timeFormat(QLocale::LongFormat)) ? QStringLiteral("0") : QStringLiteral("1");
}

QString TimeLocale::shortDatePicture() const {
    return widenYear(locale_.dateFormat(QLocale::ShortFormat));
}

QString TimeLocale::longDatePicture() const {
    return locale_.dateFormat(QLocale::LongFormat);
}

QString TimeLocale::longTimePicture() const {
    const QString qt = withoutZone(locale_.timeFormat(QLocale::LongFormat));
    // Decided on the whole format before rewriting: in Qt an "h" without AM/PM runs from 0 to 23,
    // which Windows writes as "H". So "h:mm:ss" becomes "H:mm:ss", while "h:mm:ss AP" becomes
    // "h:mm:ss tt".
    const bool twelve = hasAmPm(qt);
    return rewriteUnquoted(qt, [&](const QString& run) {
        QString out;
        for (int i = 0; i < run.size();) {
            const QChar c = run[i];
            if (c == u'a' || c == u'A') {
                out += QLatin1String("tt");
                // Skips both letters of "AP" or "ap", but just one when the marker is a lone "a"
                // or "A".
                i += (i + 1 < run.size() && (run[i + 1] == u'p' || run[i + 1] == u'P')) ? 2 : 1;
                continue;
            }
            out += (c == u'h' && !twelve) ? QChar(u'H') : c;
            ++i;
        }
        return out;
    });
}

QString TimeLocale::monthShortName(int month) const {
    return pictures_.monthShortName(month);
}

QString TimeLocale::localeItem(quint32 item) const {
    using namespace WinLocale;
    // The twelve numbers follow each other from January, so 0x003A is month 3. The upper bound is
    // exclusive because the abbreviated names begin right there, at 0x0044.
    if (item >= LOCALE_SMONTHNAME1 && item < LOCALE_SMONTHNAME1 + 12)
        return locale_.monthName(int(item - LOCALE_SMONTHNAME1) + 1, QLocale::LongFormat);
    if (item >= LOCALE_SABBREVMONTHNAME1 && item < LOCALE_SABBREVMONTHNAME1 + 12)
        return monthShortName(int(item - LOCALE_SABBREVMONTHNAME1) + 1);
    switch (item) {
    case LOCALE_ILANGUAGE:
        // Four hexadecimal digits padded with zeros: 1033 gives "0409".
        return QStringLiteral("%1").arg(windowsLocaleId(), 4, 16, QLatin1Char('0'));
    case LOCALE_SDECIMAL:
        return decimalSeparator();
    case LOCALE_STHOUSAND:
        return thousandsSeparator();
    case LOCALE_SCURRENCY:
        return locale_.currencySymbol();
    case LOCALE_SSHORTDATE:
        return shortDatePicture();
    case LOCALE_SLONGDATE:
        return longDatePicture();
    case LOCALE_IDATE:
        return dateOrder();
    case LOCALE_ITIME:
        return clockDigit();
    case LOCALE_S1159:
        return locale_.amText();
    case LOCALE_S2359:
        return locale_.pmText();
    case LOCALE_SISO639LANGNAME:
        // The name has the form "en_US": the part before the underscore is the language, the part
        // after it the country. A name without an underscore, such as "C", gives an empty country.
        return locale_.name().section(u'_', 0, 0);
    case LOCALE_SISO3166CTRYNAME:
        return locale_.name().section(u'_', 1, 1);
    case LOCALE_SENGLANGUAGE:
        return QLocale::languageToString(locale_.language());
    case LOCALE_SENGCOUNTRY:
        return countryName();
    case LOCALE_STIMEFORMAT:
        return longTimePicture();
    default:
        return {};
    }
}

// Language and territory must both match. German in Luxembourg, for example, gets the custom ID
// rather than that of a neighbouring country.
quint32 TimeLocale::windowsLocaleId() const {
    for (const LocaleId& id : kLocaleIds)
        if (id.language == locale_.language() && id.territory == locale_.territory()) return id.lcid;
    return WinLocale::LOCALE_CUSTOM_UNSPECIFIED;
}

// Not a full inverse of windowsLocaleId(): the custom ID it falls back to is not in the table and
// gives nothing here.
std::optional<QLocale> TimeLocale::localeForWindowsId(quint32 lcid) {
    for (const LocaleId& id : kLocaleIds)
        if (id.lcid == lcid) return QLocale(id.language, id.territory);
    return std::nullopt;
}

QString TimeLocale::formatShortDate(const QDate& date) const {
    return pictures_.formatDate(date, shortDatePicture());
}

QString TimeLocale::formatLongDate(const QDate& date) const {
    return locale_.toString(date, QLocale::LongFormat);
}

// Takes the date and time fields as they stand, without converting between zones.
QString TimeLocale::formatGeneralDateTime(const QDateTime& local) const {
    const QString date = formatShortDate(local.date());
    const QTime t = local.time();
    // Milliseconds are not looked at, so any instant within the first second of the day counts as
    // midnight.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return date;
    // QLocale expects Qt's own letters here, so longTimePicture() with its Windows "tt" would not
    // do.
    return date + u' ' + locale_.toString(t, withoutZone(locale_.timeFormat(QLocale::LongFormat)));
}

qint32 TimeLocale::queryTimeZone(qint64 atUtcMs, TimeZoneRecord& record) const {
    if (!zone_.isValid()) return -1;
    const QDateTime at = utcAt(atUtcMs);
    TimeZoneRecord r;
    // Minutes with the sign turned round, since the record adds Bias to local time to reach UTC:
    // an offset of +3600 seconds gives -60, and -18000 gives 300.
    r.Bias = -zone_.standardTimeOffset(at) / 60;
    {
        Offsets& c = *offsets_;
        // Held just for the names; the transition queries below run without the lock.
        const std::lock_guard<std::mutex> guard(c.lock);
        if (!c.named) {
            c.standardName = zone_.displayName(QTimeZone::StandardTime, QTimeZone::LongName, locale_);
            c.daylightName = zone_.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, locale_);
            c.named = true;
        }
        r.StandardName = c.standardName;
        r.DaylightName = c.daylightName;
    }
    r.StandardBias = 0;

    const bool inDaylight = zone_.isDaylightTime(at);
    int daylightOffset = inDaylight ? zone_.daylightTimeOffset(at) : 0;
    // The changes of the coming year tell whether the zone keeps daylight saving time at all.
    for (const QTimeZone::OffsetData& t : zone_.transitions(at.addMSecs(1), at.addDays(366))) {
        // The first change of each kind is the next one; later ones must not overwrite it.
        if (t.daylightTimeOffset == 0 && !r.StandardDate.isValid())
            r.StandardDate = t.atUtc.toTimeZone(zone_);
        if (t.daylightTimeOffset != 0 && !r.DaylightDate.isValid()) {
            r.DaylightDate = t.atUtc.toTimeZone(zone_);
            // In standard time the size of the daylight shift is known only from the coming
            // change.
            if (!inDaylight) daylightOffset = t.daylightTimeOffset;
        }
    }
    const bool keepsDaylight = inDaylight || r.DaylightDate.isValid();
    // Without daylight time, a change found above is a shift of the standard offset itself, not a
    // return to standard time, so no dates are reported.
    if (!keepsDaylight) {
        r.StandardDate = QDateTime();
        r.DaylightDate = QDateTime();
    }
    r.DaylightBias = -daylightOffset / 60;
    record = r;
    return !keepsDaylight ? 0 : inDaylight ? 2 : 1;
}
