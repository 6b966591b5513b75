#include "platform/TimeLocale.h"

TimeLocale::TimeLocale(QTimeZone zone, QLocale locale) : zone_(std::move(zone)), locale_(std::move(locale)) {}

TimeLocale TimeLocale::system() { return TimeLocale(QTimeZone::systemTimeZone(), QLocale::system()); }

QDateTime TimeLocale::toLocal(qint64 utcMs) const { return QDateTime::fromMSecsSinceEpoch(utcMs, zone_); }

QString TimeLocale::formatGeneralDateTime(const QDateTime& local) const
{
    const QString date = locale_.toString(local.date(), QLocale::ShortFormat);
    if (local.time() == QTime(0, 0))
        return date;
    return date + ' ' + locale_.toString(local.time(), QStringLiteral("h:mm:ss AP"));
}
