#include "items/ItemPage.h"

#include "items/ItemStats.h"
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
    ItemStats stats = ReadItemStats(out.PagePlainText, locale);
    out.ParsedBids = std::move(stats.ParsedBids);
    out.ParsedHighBidder = std::move(stats.ParsedHighBidder);
    out.ParsedHighBid = std::move(stats.ParsedHighBid);
    out.ParsedConvAmt = std::move(stats.ParsedConvAmt);
    out.ParsedMinBid = std::move(stats.ParsedMinBid);
    out.ParsedSeller = std::move(stats.ParsedSeller);
    out.ScanPos = stats.ScanPos;
    return out;
}
