#include "items/BidStatus.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/StatusLine.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kFirstColouredCol = 1;
constexpr int kLastColouredCol = 5;
constexpr int kEndsCol = 2;
constexpr int kBidsCol = 3;
constexpr int kHighBidCol = 5;

// Through the current cell, as every painter of the grid does; a row that no longer exists is
// left alone.
void paintCell(GridModel& grid, int row, int col, quint32 color) {
    if (grid.setRow(row) && grid.setCol(col)) grid.setCellBackColor(color);
}

void paintRow(GridModel& grid, int row, quint32 color) {
    for (int c = kFirstColouredCol; c <= kLastColouredCol; ++c)
        paintCell(grid, row, c, color);
}

void paintBidSet(Context& ctx, const AuctionItem& item, int row) {
    if (row > 0)
        paintRow(ctx.main.ItemGrid, row,
                 item.IntelliBid == 1 ? ctx.settings.IntelliBidColor : ctx.settings.BidSetColor);
}

// The amount of a high bid as the price reader writes it: the currency letters, a blank, the
// amount ("US 1,234.50" -> "1,234.50"). Empty when the text is not so written.
QString amountPart(const QString& highBid) {
    qsizetype i = 0;
    while (i < highBid.size() && highBid[i] >= u'A' && highBid[i] <= u'Z')
        ++i;
    if (i >= highBid.size() || highBid[i] != u' ') return QString();
    return highBid.mid(i + 1);
}

// A bid count that reads as 0; one that does not read counts as not 0.
bool noBidsYet(const QString& numBids) {
    const QString t = numBids.trimmed();
    return !t.isEmpty() && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c == u'0'; });
}

// Index when it still holds the item numbered itemNum, else the first item of that number, else 0.
int FindShownItem(const Context& ctx, int index, const QString& itemNum) {
    const AuctionItemList& list = ctx.items.AucItems;
    if (index > 0 && index < list.size() && list[index].ItemNum == itemNum) return index;
    for (int i = 1; i < list.size() && i <= ctx.items.ItemCount; ++i)
        if (list[i].ItemNum == itemNum) return i;
    return 0;
}

} // namespace

AmountForm PageAmountForm(const Context& ctx) {
    const ItemsState& s = ctx.items;
    return {s.ThousandsSep.isEmpty() ? QChar(u',') : s.ThousandsSep.front(), s.DecimalSep};
}

AmountForm DialogAmountForm() {
    return {QChar(u','), QStringLiteral(".")};
}

std::optional<qint64> ReadAmount(const QString& text, const AmountForm& form) {
    // More whole digits than this could not be a bid, and would not fit in cents.
    constexpr int kMaxWholeDigits = 15;
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = text.size();
    const qsizetype wholeEnd = n - 2 - form.Decimal.size();
    if (wholeEnd < 1 || !digit(text[n - 2]) || !digit(text[n - 1])) return std::nullopt;
    if (QStringView(text).sliced(wholeEnd, form.Decimal.size()) != form.Decimal) return std::nullopt;
    qint64 whole = 0;
    int digits = 0;
    int run = 0;
    bool grouped = false;
    for (qsizetype i = 0; i < wholeEnd; ++i) {
        const QChar c = text[i];
        if (digit(c)) {
            if (++digits > kMaxWholeDigits) return std::nullopt;
            whole = whole * 10 + (c.unicode() - u'0');
            ++run;
        } else if (c == form.Group) {
            // The first group holds one to three digits, every later one three.
            if (run == 0 || run > 3 || (grouped && run != 3)) return std::nullopt;
            grouped = true;
            run = 0;
        } else {
            return std::nullopt;
        }
    }
    if (run == 0 || (grouped && run != 3)) return std::nullopt;
    return whole * 100 + (text[n - 2].unicode() - u'0') * 10 + (text[n - 1].unicode() - u'0');
}

void Update_Bid_Status(Context& ctx, int Index, int Row, bool Alert) {
    if (Index < 1 || Index >= ctx.items.AucItems.size()) return;
    GridModel& grid = ctx.main.ItemGrid;
    AuctionItem& item = ctx.items.AucItems[Index];

    // The standing.
    if (!item.MaxBid.isEmpty()) {
        // The row is painted through the current cell; the view follows once, before any wait.
        std::optional<GridModel::PositionHold> hold;
        if (Row > 0) {
            hold.emplace(grid);
            grid.setRow(Row);
            grid.setCol(0);
        }
        // Each amount in the form it was written in: the page's in the user's number format,
        // the maximum in the dialog's.
        const auto price = ReadAmount(amountPart(item.HighBid), PageAmountForm(ctx));
        const auto maxBid = ReadAmount(item.MaxBid, DialogAmountForm());
        // Once the end is recorded (its result read or given up on), no bid stands any more: a
        // maximum that would still beat the price tells nothing, and only the end shows.
        const bool ended = item.BidStatus == QLatin1String("Completed");
        if (!item.BidUser.isEmpty() && item.HighBidder == item.BidUser) {
            if (Row > 0) paintRow(grid, Row, ctx.settings.HighBidderColor);
        } else if (!price || !maxBid) {
            // Nothing to compare: the standing is not known.
        } else if (*price < *maxBid || noBidsYet(item.NumBids)) {
            if (!ended) paintBidSet(ctx, item, Row);
        } else {
            if (Row > 0) paintRow(grid, Row, ctx.settings.OutBidColor);
            hold.reset();
            if (Alert) {
                Get_Remaining_Secs(ctx, Index);
                if (ctx.items.RemainSecs > 0 && item.BidStatus != QLatin1String("OutBid")) {
                    const QString itemNum = item.ItemNum;
                    ctx.MsgLab().setText(QStringLiteral("Outbid Warning ! User \"") + item.BidUser +
                                         QStringLiteral("\" - Item ") + itemNum);
                    if (SoundOn(ctx)) SoundEffects(ctx, QStringLiteral("Alert"), 3);
                    // The sound lets events run, which may change the list: the item is looked up
                    // again by its number.
                    const int at = FindShownItem(ctx, Index, itemNum);
                    if (at > 0) {
                        ctx.items.AucItems[at].BidStatus = QStringLiteral("OutBid");
                        Save_Auction_Items(ctx, false);
                    }
                }
            }
        }
    }

    // The marks, painted over the row colour.
    if (Row > 0 && Index < ctx.items.AucItems.size()) {
        const AuctionItem& shown = ctx.items.AucItems[Index];
        // The marks go on through the current cell; the view follows once.
        const GridModel::PositionHold hold(grid);
        grid.setRow(Row);
        Get_Remaining_Secs(ctx, Index);
        const int flags = int(SettingValue::readInteger(shown.ChangeFlags).value_or(0));
        if (ctx.items.RemainSecs <= 0)
            paintCell(grid, Row, kEndsCol, ctx.settings.OutBidColor);
        else if (flags & ChangeFlag::EndTime)
            paintCell(grid, Row, kEndsCol, kChangeMarkColor);
        if (flags & ChangeFlag::BidCount) paintCell(grid, Row, kBidsCol, kChangeMarkColor);
        if (flags & ChangeFlag::HighBid) paintCell(grid, Row, kHighBidCol, kChangeMarkColor);
    }
    grid.refresh();
}

void LoadRowColours(Context& ctx) {
    using namespace Catalogue::Options;
    auto colour = [&](const char* key, quint32 def) {
        return SettingValue::readColor(ReadSetting(ctx, kAppName, Section, key, def)).value_or(def);
    };
    SettingsState& s = ctx.settings;
    s.HighBidderColor = colour(ColorHiBid, ColorHiBidDefault);
    s.BidSetColor = colour(ColorBid, ColorBidDefault);
    s.IntelliBidColor = colour(ColorIntel, ColorIntelDefault);
    s.OutBidColor = colour(ColorOutBid, ColorOutBidDefault);
    s.ValidatedColor = colour(ColorVal, ColorValDefault);
    s.GridColor = colour(ColorGrid, ColorGridDefault);
    ctx.main.ItemGrid.setGridBackColor(s.GridColor);
}
