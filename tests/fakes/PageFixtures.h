#pragma once

#include "TestContext.h"
#include "items/GeneralTime.h"
#include "items/PageLocale.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QStringList>
#include <memory>

// Item pages kept in tests/fixtures/pages, read as the page channel reads replies: byte for byte
// through Windows-1252.
inline QString loadPage(const QString& name) {
    QFile f(QStringLiteral(TQ_FIXTURES "/pages/") + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return Cp1252::decode(f.readAll());
}

inline QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The locales the parsers are checked under: the site's own, and one that writes the day first,
// with a comma for decimals, a point between thousands and the 24-hour clock.
inline const QStringList kParserLocales = {QStringLiteral("en_US"), QStringLiteral("de_DE")};

inline QString zoneForLocale(const QString& locale) {
    return locale == QLatin1String("de_DE") ? QStringLiteral("Europe/Berlin")
                                            : QStringLiteral("America/Los_Angeles");
}

// A context in a zone and locale, with the locale values loaded as at start-up.
struct ParserContext {
    ParserContext(const QString& locale, const QString& zone, const QDateTime& now)
        : t(QTimeZone(zone.toLatin1()), QLocale(locale)) {
        t.clock.setUtc(now);
        General::GetTimeZone(t.ctx);
        General::LoadLocaleValues(t.ctx);
    }
    explicit ParserContext(const QString& locale, const QDateTime& now = utcAt(2003, 6, 1, 12, 0))
        : ParserContext(locale, zoneForLocale(locale), now) {}

    Context& ctx() { return t.ctx; }
    ItemsState& items() { return t.ctx.items; }
    // The values the readers take, as start-up loaded them.
    PageLocale locale() const { return PageLocaleOf(t.ctx); }

    TestContext t;
};

// An amount the site writes as "1,234.56" (with or without currency letters in front) as the
// parsers give it in the context's number format.
inline QString localAmount(const PageLocale& locale, const QString& siteAmount) {
    QString out;
    for (QChar c : siteAmount) {
        if (c == u'.')
            out += locale.DecimalSep;
        else if (c == u',')
            out += locale.ThousandsSep.isEmpty() ? QChar(u',') : locale.ThousandsSep.front();
        else
            out += c;
    }
    return out;
}

inline QString localAmount(const Context& ctx, const QString& siteAmount) {
    return localAmount(PageLocaleOf(ctx), siteAmount);
}
