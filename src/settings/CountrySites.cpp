/*
 * Holds the table of eBay sites with their addresses, titles, currency and day word, and applies a
 * chosen one to the settings. row() turns an entry into a CountrySite; General::SetEBaySite()
 * writes its fields to the locale section and then refreshes the texts kept in ctx by reading that
 * section back. A site is known by its position in the table, which the list texts, the locale
 * search and the choice all share.
 */
#include "settings/CountrySites.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "site/SiteHosts.h"

namespace {

struct Row {
    const char* listText;
    quint32 lcid;
    const char* homeHost; // nullptr: the site-address settings
    const char* homeTitle;
    const char* searchTitle;
    const char* currency;
    // A nullptr here means the item page address from the settings, as homeHost does for the home
    // page.
    const char* cgiHost;
    const char* day;
};

// The order is part of the contract: listTexts() returns it and row() takes an index into it.
// kCount must match the number of rows, since missing ones would be filled with null pointers
// without a compile error.
const Row kRows[CountrySites::kCount] = {
    {"eBay US", 1033, nullptr, "eBay Home", "eBay Search", "US", nullptr, "Days"},
    {"eBay Australia", 3081, "https://www.ebay.com.au/", "eBay Home", "eBay Search", "AU",
     "https://cgi.ebay.com.au/", "Days"},
    {"eBay Canada", 4105, "https://www.ebay.ca/", "eBay Home", "eBay Search", "C", "https://cgi.ebay.ca/",
     "Days"},
    {"eBay United Kingdom", 2057, "https://www.ebay.co.uk/", "eBay Home", "eBay Search", "GBP",
     "https://cgi.ebay.co.uk/", "Days"},
    {"eBay Austria", 3079, "https://www.ebay.at/", "eBay Startseite", "eBay Suchen", "EUR",
     "https://cgi.ebay.at/", "Tage"},
    {"eBay Belgium-French", 2060, "https://www.befr.ebay.be/", "eBay accueil", "eBay Rechercher", "EUR",
     "https://cgi.befr.ebay.be/", "jours"},
    {"eBay Belgium-Dutch", 2067, "https://www.benl.ebay.be/", "eBay Home", "eBay Zoeken", "EUR",
     "https://cgi.benl.ebay.be/", "dagen"},
    {"eBay France", 1036, "https://www.ebay.fr/", "eBay accueil", "eBay Rechercher", "EUR",
     "https://cgi.ebay.fr/", "jours"},
    {"eBay Germany", 1031, "https://www.ebay.de/", "eBay Startseite", "eBay Suchen", "EUR",
     "https://cgi.ebay.de/", "Tage"},
    {"eBay Italy", 1040, "https://www.ebay.it/", "eBay Home", "eBay Ricerca", "EUR", "https://cgi.ebay.it/",
     "giorni"},
    {"eBay Netherlands", 1043, "https://www.ebay.nl/", "eBay Home", "eBay Zoeken", "EUR",
     "https://cgi.ebay.nl/", "dagen"},
    {"eBay Spain", 3082, "https://www.ebay.es/", "eBay portada", "eBay Buscar", "EUR", "https://cgi.ebay.es/",
     "d\xc3\xad"
     "as"},
    // de_CH.
    {"eBay Switzerland", 2055, "https://www.ebay.ch/", "eBay Startseite", "eBay Suchen", "CHF",
     "https://cgi.ebay.ch/", "Tage"},
};

// Has no leading slash because it is appended to a HomeSite that ends in one.
const QString kSearchPath = QStringLiteral("search/items/basicsearch.html");

} // namespace

namespace CountrySites {

CountrySite row(const Context& ctx, int index) {
    CountrySite site;
    // An index outside the table gives a default-constructed CountrySite, not an error.
    if (index < 0 || index >= kCount) return site;
    const Row& r = kRows[index];
    site.ListText = QString::fromUtf8(r.listText);
    site.LCID = r.lcid;
    // The addresses in the table end in a slash, so one is added to the address from the settings
    // to match.
    site.HomeSite =
        r.homeHost ? QString::fromUtf8(r.homeHost) : SiteHosts::address(ctx, SiteHost::Home) + u'/';
    site.HomeTitle = QString::fromUtf8(r.homeTitle);
    site.SearchURL = site.HomeSite + kSearchPath;
    site.SearchTitle = QString::fromUtf8(r.searchTitle);
    site.Currency = QString::fromUtf8(r.currency);
    site.CGI = r.cgiHost ? QString::fromUtf8(r.cgiHost) : SiteHosts::address(ctx, SiteHost::ItemPage) + u'/';
    site.Day = QString::fromUtf8(r.day);
    return site;
}

QStringList listTexts() {
    QStringList out;
    for (const Row& r : kRows)
        out << QString::fromUtf8(r.listText);
    return out;
}

// Only an exact id matches: 1031 gives row 8, and an id that is not in the table gives -1, which
// SetEBaySite() takes as no choice.
int rowForLocaleId(quint32 localeId) {
    for (int i = 0; i < kCount; ++i)
        if (kRows[i].lcid == localeId) return i;
    return -1;
}

} // namespace CountrySites

void General::SetEBaySite(Context& ctx, qint16& index) {
    namespace L = Catalogue::Locale;
    const QString app = QLatin1String(kAppName);
    const QString section = QLatin1String(L::Section);
    // An index out of range writes nothing, but the refresh below still runs, so the call then
    // just loads what is stored.
    if (index >= 0 && index < CountrySites::kCount) {
        const CountrySite site = CountrySites::row(ctx, index);
        WriteSetting(ctx, app, section, QLatin1String(L::HomeSite), site.HomeSite);
        WriteSetting(ctx, app, section, QLatin1String(L::HomeTitle), site.HomeTitle);
        WriteSetting(ctx, app, section, QLatin1String(L::SearchURL), site.SearchURL);
        WriteSetting(ctx, app, section, QLatin1String(L::SearchTitle), site.SearchTitle);
        WriteSetting(ctx, app, section, QLatin1String(L::Currency), site.Currency);
        WriteSetting(ctx, app, section, QLatin1String(L::CGI), site.CGI);
        WriteSetting(ctx, app, section, QLatin1String(L::Day), site.Day);
    }
    // Read back from the settings and not taken from the site, so that both cases above go the
    // same way.
    ctx.items.DayWord = ReadSetting(ctx, app, section, QLatin1String(L::Day), L::DayDefault);
    ctx.items.CurrencyPrefix = ReadSetting(ctx, app, section, QLatin1String(L::Currency), L::CurrencyDefault);
    // Tips 6 and 7 carry the home and search titles, so they must stay in step with the toolbar's
    // order.
    ctx.main.ToolbarTips[6] =
        ReadSetting(ctx, app, section, QLatin1String(L::HomeTitle), L::HomeTitleDefault);
    ctx.main.ToolbarTips[7] =
        ReadSetting(ctx, app, section, QLatin1String(L::SearchTitle), L::SearchTitleDefault);
}
