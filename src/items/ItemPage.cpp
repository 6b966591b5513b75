/*
 * Builds an ItemPage from a fetched page: the title is read from the page itself, the figures from
 * its plain text.
 */
#include "items/ItemPage.h"

#include "items/PageParser.h"

ItemPage ReadItemPage(const QString& page, const PageLocale& locale) {
    ItemPage out;
    std::optional<QString> text = ItemPlainText(page);
    if (!text) return out;
    out.IsItemPage = true;
    out.PagePlainText = std::move(*text);
    ItemDateTitle title = ReadItemDateTitle(page, locale);
    out.DateTitle = std::move(title.Result);
    out.ParsedEndTime = std::move(title.ParsedEndTime);
    out.ParsedEndUtcMs = title.ParsedEndUtcMs;
    out.ParsedTitle = std::move(title.ParsedTitle);
    // Assigns the base part alone, so the members set above stay.
    static_cast<ItemStats&>(out) = ReadItemStats(out.PagePlainText, locale);
    return out;
}
