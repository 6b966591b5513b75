#include "items/ItemGrid.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "items/AlarmWord.h"
#include "items/BidStatus.h"
#include "items/CategoryName.h"
#include "items/ItemList.h"
#include "items/ListText.h"
#include "items/RemainingTime.h"
#include "platform/StatusLine.h"
#include "site/PageChannel.h"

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

// The grid row showing item index, or 0.
int rowOfItem(const Context& ctx, int index) {
    for (int r = 1; r <= ctx.items.GridCount && r < ctx.items.GridIndex.size(); ++r)
        if (ctx.items.GridIndex[r] == index) return r;
    return 0;
}

// The item a dialog was opened for, found again after it closed: by its index when that still
// holds the number, else by the number.
int refind(Context& ctx, int index, const QString& itemNum) {
    const ItemsState& s = ctx.items;
    if (index >= 1 && index <= s.ItemCount && index < s.AucItems.size() &&
        s.AucItems[index].ItemNum == itemNum)
        return index;
    return FindItemIndex(ctx, itemNum);
}

// The change marks of bid count and high bid go; the end-time mark stays.
QString keepEndTimeMark(const QString& changeFlags) {
    return QString::number(SettingValue::readInteger(changeFlags).value_or(0) & 1);
}

// Clears the alarm of the item on grid row r (the current row is moved there).
void clearAlarmOfRow(Context& ctx, int r, int index) {
    GridModel& grid = ctx.main.ItemGrid;
    AuctionItem& item = ctx.items.AucItems[index];
    item.AlarmValue.clear();
    item.ChangeFlags = keepEndTimeMark(item.ChangeFlags);
    grid.setRow(r);
    for (int c : {3, 5}) {
        grid.setCol(c);
        grid.setCellBackColor(ctx.settings.GridColor);
    }
    grid.setCol(0);
    grid.setCellPicture(0);
}

QString alarmValuesSetting(const Context& ctx) {
    using namespace Catalogue::Options;
    return ReadSetting(ctx, kAppName, Section, AlarmValues, AlarmValuesDefault);
}

// Gives the item the alarm word when it has not ended and the word has a flag bit.
void setAlarm(Context& ctx, int index, const QString& word) {
    Get_Remaining_Secs(ctx, index);
    if (ctx.items.RemainSecs <= 0 || !General::GetAlarmFlags(ctx, word)) return;
    ctx.items.AucItems[index].AlarmValue = word;
    if (const int r = rowOfItem(ctx, index)) {
        GridModel& grid = ctx.main.ItemGrid;
        grid.setRow(r);
        grid.setCol(0);
        grid.setCellPicture(kAlarmImage);
    }
}

// The alarm dialog opens without a loop of its own: the chosen items get the word it leaves in
// the settings once it has closed (found again: the list may have been re-sorted or shortened
// meanwhile), and the list is saved.
void setAlarmsAfterDialog(Context& ctx, QList<QPair<int, QString>> chosen) {
    ctx.mainWindow().showAlarmDialog([&ctx, chosen = std::move(chosen)] {
        const QString word = alarmValuesSetting(ctx);
        for (const auto& [index, itemNum] : chosen)
            if (const int now = refind(ctx, index, itemNum)) setAlarm(ctx, now, word);
        Save_Auction_Items(ctx, false);
    });
}

void alarmSteps(Context& ctx) {
    ItemsState& s = ctx.items;
    GridModel& grid = ctx.main.ItemGrid;
    if (s.GridShift == 1) {
        s.GridShift = 0;
        grid.setCol(0);
        for (int r = 1; r <= s.GridCount; ++r)
            if (const int k = itemOfRow(ctx, r)) clearAlarmOfRow(ctx, r, k);
        Save_Auction_Items(ctx, false);
        grid.setRow(1);
        grid.refresh();
        return;
    }
    if (grid.row() > s.GridCount) return;
    const int first = std::min(grid.row(), grid.rowSel());
    const int last = std::min<int>(std::max(grid.row(), grid.rowSel()), s.GridCount);

    if (first == last) {
        const int k = itemOfRow(ctx, s.SelRow);
        if (k == 0) return;
        if (!s.AucItems[k].AlarmValue.isEmpty()) {
            clearAlarmOfRow(ctx, s.SelRow, k);
        } else {
            Get_Remaining_Secs(ctx, k);
            if (s.RemainSecs <= 0) return;
            setAlarmsAfterDialog(ctx, {{k, s.AucItems[k].ItemNum}});
            return;
        }
        Save_Auction_Items(ctx, false);
        return;
    }

    QList<QPair<int, QString>> chosen;
    for (int r = std::max(first, 1); r <= last; ++r)
        if (const int k = itemOfRow(ctx, r)) chosen.append({k, s.AucItems[k].ItemNum});
    setAlarmsAfterDialog(ctx, chosen);
}

void bidSteps(Context& ctx, int index) {
    if (ctx.settings.CurrentUser.isEmpty()) {
        ctx.MsgLab().setText(QStringLiteral("No User! Can't Setup Bid..."));
        return;
    }
    GridModel& grid = ctx.main.ItemGrid;
    const int row = grid.row();
    ctx.items.SelRow = qint16(row);
    grid.setRow(row);
    grid.setCol(4);
    showSelection(ctx, index);
    ctx.mainWindow().showBidForm();
}

} // namespace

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
    const QString listName = ListText::CategoryInList(name);
    const int last = std::min<int>(s.ItemCount, s.AucItems.size() - 1);
    int count = 0;
    for (int i = 1; i <= last; ++i)
        if (ListText::SameCategory(s.AucItems[i].Category, name, listName)) ++count;
    if (count > kInitialRows - 1) grid.setRows(count + 1);

    for (int i = 1; i <= last; ++i) {
        if (!ListText::SameCategory(s.AucItems[i].Category, name, listName)) continue;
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

void selectItemRow(Context& ctx, int Item) {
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

    GridModel& grid = ctx.main.ItemGrid;
    const int index = itemOfRow(ctx, grid.row());
    if (index == 0) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;

    if (s.GridButton == 2) {
        // The right press made the row under the pointer current and kept the column: it points
        // at that row, and never sets an alarm or opens the bid set-up. The popup comes from the
        // name column, and its commands act on that row.
        s.SelRow = qint16(grid.row());
        showSelection(ctx, index);
        if (grid.col() == 1) {
            s.GridButton = 0;
            ctx.mainWindow().popupItemMenu();
        }
        return;
    }
    if (grid.col() == 0 || grid.colSel() == 0) {
        s.SelRow = qint16(grid.row());
        alarmSteps(ctx);
        return;
    }
    if (grid.col() == 4) {
        bidSteps(ctx, index);
        return;
    }
    if (s.GridButton == 1) {
        s.GridButton = 0;
        s.SelRow = qint16(grid.row());
        showSelection(ctx, index);
        ctx.MsgLab().setText(s.AucItems[index].Comment);
    }
}
