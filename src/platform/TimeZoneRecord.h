#pragma once

#include <QDateTime>
#include <QString>

// The zone as the original's time-zone query saw it: UTC = local standard time + Bias.
struct TimeZoneRecord {
    qint32 Bias = 0;
    QString StandardName;
    QDateTime StandardDate; // next change to standard time, invalid when the zone has none
    qint32 StandardBias = 0;
    QString DaylightName;
    QDateTime DaylightDate; // next change to daylight time, invalid when the zone has none
    qint32 DaylightBias = 0;
};
