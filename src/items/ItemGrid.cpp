#include "items/ItemGrid.h"

#include "Context.h"
#include "bidding/BidStatus.h"
#include "items/Categories.h"
#include "platform/StatusLine.h"

namespace {

constexpr int kInitialRows = 31;
constexpr int kItemCols = 6;

const char* const kHeaders[kItemCols] = {"A", "Item Name", "Auction Ends", "Bids", "My Bid", "High Bid"};

// The item of grid row r, or 0 when r is not an item row or its index has gone stale.
int itemOfRow(const Context& ctx, int r) {
    const ItemsState& s = ctx.items;
    if (r < 1 || r > s.GridCount || r >= s.GridIndex.size()) return 0;
    const int i = s.GridIndex[r];
    return (i >= 1 && i <= s.ItemCount && i < s.AucItems.size()) ? i : 0;
}

void showSelection(Context& ctx, int index) {
    const AuctionItem& item = ctx.items.AucItems[index];
    ctx.main.HighBidderLab.setText(QStringLiteral("High Bidder: ") + item.HighBidder);
    ctx.main.ItemNumBox.setText(item.ItemNum);
}

} // namespace

bool RefuseWhileBusy(Context& ctx) {
    if (!ctx.items.DLBusy && !ctx.items.Updating) return false;
    ctx.MsgLab().setText(QStringLiteral("Busy, Download In Progress...."));
    return true;
}

int SelectedItemIndex(const Context& ctx) {
    return itemOfRow(ctx, ctx.items.SelRow);
}

void StopRowFlash(Context& ctx) {
    BiddingState& b = ctx.bidding;
    GridModel& grid = ctx.main.ItemGrid;
    b.FlashOn = false;
    if (b.FlashRow > 0 && b.FlashRow < grid.rows()) {
        grid.setRow(b.FlashRow);
        for (int c = 1; c <= 5; ++c) {
            grid.setCol(c);
            grid.setCellBackColor(b.FlashSavedColor);
        }
    }
    grid.setCol(1);
    grid.refresh();
}

void Load_ItemGrid(Context& ctx) {
    ItemsState& s = ctx.items;
    MainState& m = ctx.main;
    GridModel& grid = m.ItemGrid;

    grid.clear();
    s.GridCount = 0;
    s.GridIndex = QVector<int>(1);
    for (int c = 0; c < kItemCols; ++c)
        grid.setTextMatrix(0, c, QString::fromLatin1(kHeaders[c]));

    const QString name = CurrentCategoryName(ctx);
    const int last = std::min<int>(s.ItemCount, s.AucItems.size() - 1);
    int count = 0;
    for (int i = 1; i <= last; ++i)
        if (s.AucItems[i].Category == name) ++count;
    if (count > kInitialRows - 1) grid.setRows(count + 1);

    for (int i = 1; i <= last; ++i) {
        if (s.AucItems[i].Category != name) continue;
        const int r = ++s.GridCount;
        s.GridIndex.append(i);
        const AuctionItem& item = s.AucItems[i];
        if (!item.AlarmValue.isEmpty()) {
            grid.setRow(r);
            grid.setCol(0);
            grid.setCellPicture(kAlarmImage);
        }
        grid.setTextMatrix(r, 1, item.Title);
        grid.setTextMatrix(r, 2, item.EndTime);
        grid.setTextMatrix(r, 3, item.NumBids);
        grid.setTextMatrix(r, 4, item.MaxBid);
        grid.setTextMatrix(r, 5, item.HighBid);
        Update_Bid_Status(ctx, i, r, false);
    }

    grid.setTopRow(1);
    if (s.GridCount < 1) {
        grid.setRow(0);
        grid.setCol(0);
        m.ItemNumBox.clear();
        m.TimeRemainLab.setText(QStringLiteral("Time Remaining:"));
        m.HighBidderLab.setText(QStringLiteral("High Bidder:"));
        return;
    }
    grid.setRow(1);
    grid.setCol(1);
    s.GridButton = 1;
    ItemGrid_Click(ctx);
}

void SelectItem(Context& ctx, const QString& CatName, int Item) {
    if (RefuseWhileBusy(ctx)) return;
    const MenuArray& menu = ctx.main.MnuSubSelectAucCat;
    for (int i = 0; i < menu.count(); ++i) {
        if (menu.caption(i) == CatName) {
            MnuSubSelectAucCat_Click(ctx, i);
            break;
        }
    }

    ItemsState& s = ctx.items;
    GridModel& grid = ctx.main.ItemGrid;
    for (int r = 1; r < s.GridIndex.size(); ++r) {
        if (s.GridIndex[r] != Item || itemOfRow(ctx, r) == 0) continue;
        s.SelRow = qint16(r);
        showSelection(ctx, Item);
        grid.setRow(r);
        grid.setCol(1);
        BiddingState& b = ctx.bidding;
        b.FlashRow = qint16(r);
        b.FlashPhase = 0;
        b.FlashCount = 0;
        b.FlashSavedColor = grid.cellBackColor();
    }
}

void ItemGrid_Click(Context& ctx) {
    if (ctx.bidding.FlashOn) {
        StopRowFlash(ctx);
        return;
    }
    ItemsState& s = ctx.items;
    if (s.SoundPlaying) s.SoundPlaying = false;

    const GridModel& grid = ctx.main.ItemGrid;
    const int index = itemOfRow(ctx, grid.row());
    if (index == 0) return;
    if (RefuseWhileBusy(ctx)) return;

    if (grid.col() == 0 || grid.colSel() == 0) return; // the alarm column: the window's
    if (grid.col() == 4) return;                       // the bid column: the window's
    if (s.GridButton == 1) {
        s.GridButton = 0;
        s.SelRow = qint16(grid.row());
        showSelection(ctx, index);
        ctx.MsgLab().setText(s.AucItems[index].Comment);
    }
}
