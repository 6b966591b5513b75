/*
 * Works out US Pacific time from UTC milliseconds by its own arithmetic, without the system's time
 * zone data. The daylight test decides both the hour offset and the zone word, so the two always
 * agree. The two stamp functions build on these and take English names from fixed tables, whatever
 * the locale.
 */
#include "PacificTime.h"

namespace {
constexpr qint64 kHourMs = 3600 * 1000;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The n-th (1-based) Sunday of a month, or the last one when n is 0.
QDate sunday(int year, int month, int n) {
    if (n == 0) {
        // Steps back from the month's last day. dayOfWeek() is 7 on Sunday, so the remainder is 0
        // there; a 31st on Wednesday (3) goes back to the 28th.
        QDate d(year, month, QDate(year, month, 1).daysInMonth());
        return d.addDays(-(d.dayOfWeek() % 7));
    }
    QDate d(year, month, 1);
    // Moves to the first Sunday: a 1st on Thursday (4) adds 3 days and gives the 4th, so n = 2 is
    // the 11th.
    d = d.addDays((7 - d.dayOfWeek() % 7) % 7);
    return d.addDays(7 * (n - 1));
}

qint64 utcAt(QDate date, int hourUtc) {
    return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + hourUtc * kHourMs;
}
} // namespace

bool PacificTime::isDaylight(qint64 utcMs) {
    // The year is read at standard time, because the first eight UTC hours of January 1 still
    // belong to the old Pacific year.
    const int year = QDateTime::fromMSecsSinceEpoch(utcMs - 8 * kHourMs, Qt::UTC).date().year();
    // The change happens at 2:00 local time: 10:00 UTC going forward, 09:00 UTC going back.
    qint64 start, end;
    if (year >= 2007) {
        start = utcAt(sunday(year, 3, 2), 10);
        end = utcAt(sunday(year, 11, 1), 9);
    } else {
        start = utcAt(sunday(year, 4, 1), 10);
        end = utcAt(sunday(year, 10, 0), 9);
    }
    // The start instant counts as daylight time, the end instant as standard time.
    return utcMs >= start && utcMs < end;
}

QDateTime PacificTime::wallTime(qint64 utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs + (isDaylight(utcMs) ? -7 : -8) * kHourMs, Qt::UTC);
}

QString PacificTime::zoneWord(qint64 utcMs) {
    return isDaylight(utcMs) ? QStringLiteral("PDT") : QStringLiteral("PST");
}

QString PacificTime::endStamp(qint64 utcMs) {
    const QDateTime t = wallTime(utcMs);
    const QDate d = t.date();
    return QStringLiteral("%1-%2-%3 %4 %5")
        .arg(QString::fromLatin1(kMonths[d.month() - 1]).left(3))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(t.time().toString(QStringLiteral("HH:mm:ss")), zoneWord(utcMs));
}

QString PacificTime::officialTime(qint64 utcMs) {
    const QDateTime t = wallTime(utcMs);
    const QDate d = t.date();
    return QStringLiteral("%1, %2 %3, %4 %5 %6")
        .arg(QString::fromLatin1(kDays[d.dayOfWeek() - 1]), QString::fromLatin1(kMonths[d.month() - 1]))
        .arg(d.day())
        .arg(d.year())
        .arg(t.time().toString(QStringLiteral("H:mm:ss")), zoneWord(utcMs));
}
