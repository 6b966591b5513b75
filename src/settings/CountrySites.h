#pragma once

#include <QString>
#include <QStringList>

struct Context;

// One country site of the auction site: what the site list shows and the seven values written
// to section Locale when it is chosen. Addresses are whole addresses ending in "/".
struct CountrySite {
    QString ListText;
    quint32 LCID = 0;
    QString HomeSite;
    QString HomeTitle;
    QString SearchURL;
    QString SearchTitle;
    QString Currency;
    QString CGI;
    QString Day;
};

namespace CountrySites {
inline constexpr int kCount = 13;
// Row 0-12. Row 0 (the US site) takes its hosts from the site-address settings, so a local site
// stands in for it; the others are the country sites' public hosts.
CountrySite row(const Context& ctx, int index);
// The 13 list texts in row order.
QStringList listTexts();
// The first row whose locale ID is the given one; -1 when none is.
int rowForLocaleId(quint32 localeId);
} // namespace CountrySites

namespace General {
// Applies a row: its seven keys are written (an index outside 0-12 writes nothing), then
// DayWord, CurrencyPrefix and the Home and Search tooltips are read back from the keys.
void SetEBaySite(Context& ctx, qint16& index);
} // namespace General
