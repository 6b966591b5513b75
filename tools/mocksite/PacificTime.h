#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The site states every time in US Pacific time, "PST" or "PDT" by the US rules at that instant.
namespace PacificTime {
bool isDaylight(qint64 utcMs);
// The Pacific wall time, held as a Qt::UTC QDateTime so nothing converts it again.
QDateTime wallTime(qint64 utcMs);
QString zoneWord(qint64 utcMs);
// "Jan-05-03 12:34:56 PST"
QString endStamp(qint64 utcMs);
// "Tuesday, December 14, 2004 10:15:30 PST" (24-hour clock, hour without a leading zero)
QString officialTime(qint64 utcMs);
} // namespace PacificTime
