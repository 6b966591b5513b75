#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The machine's time zone and the user's locale, injectable so tests can run in any of them.
class TimeLocale {
public:
    TimeLocale(QTimeZone zone, QLocale locale);
    // The zone and locale of this machine and user.
    static TimeLocale system();

    const QTimeZone& zone() const { return zone_; }
    const QLocale& locale() const { return locale_; }

    // The instant as a date and time in the zone.
    QDateTime toLocal(qint64 utcMs) const;

    // The general date-and-time text: the short date, a blank and the long time; at exactly
    // midnight the time is left out.
    QString formatGeneralDateTime(const QDateTime& local) const;

private:
    QTimeZone zone_;
    QLocale locale_;
};
