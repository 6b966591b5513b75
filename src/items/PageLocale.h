#pragma once

#include <QString>
#include <QtGlobal>

class TimeLocale;
struct Context;

// The user's settings the item page's readers go by: how amounts are written, the currency the
// user bids in, and how an end time is shown. The readers take these values, never the context.
struct PageLocale {
    QString DecimalSep = QStringLiteral(".");
    QString ThousandsSep = QStringLiteral(",");
    QString CurrencyPrefix = QStringLiteral("US");
    QString ItemDateFmt = QStringLiteral("mmm-dd-yy");
    QString TimeFormatStr = QStringLiteral("h:mm:ss AM/PM");
    // The local zone and its month names; without one no end time reads.
    const TimeLocale* Zone = nullptr;
    // Now: a two-digit year reads in the window around its year.
    qint64 NowUtcMs = 0;
};

// The context's values, at this instant.
PageLocale PageLocaleOf(const Context& ctx);
