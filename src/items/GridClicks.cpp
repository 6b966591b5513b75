/*
 * Handles presses and double clicks on the item grid, deletes the items of the selected rows and
 * opens an item's web page. Grid rows reach items through GridIndex, which Load_ItemGrid rebuilds,
 * so a row number is checked before each use and is void once the list changes. A press only
 * stores its button and keys for ItemGrid_Click to read afterwards. Deletion works on a copy of
 * the list, then rebuilds, saves and reloads it. The page opened is the one whose number stands in
 * ItemNumBox.
 */
#include "items/GridClicks.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Waits.h"
#include "items/AddItem.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "platform/BrowserPort.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QFile>

namespace {

// A number that names no other file than its own pages.
bool safeFileStem(const QString& itemNum) {
    // An empty number would otherwise give the bare name ".html", and a separator would lead out
    // of the saved-items folder.
    return !itemNum.isEmpty() && !itemNum.contains(u'/') && !itemNum.contains(u'\\') && itemNum != u"." &&
           itemNum != u"..";
}

void removeSavedPages(const Context& ctx, const QString& itemNum) {
    if (!safeFileStem(itemNum)) return;
    const QString dir = ctx.paths.savedItemsDir() + u'/';
    // Item 123 has 123.html and 123BR.html. A page that was never saved just makes the remove
    // return false, which is ignored.
    QFile::remove(dir + itemNum + QStringLiteral(".html"));
    QFile::remove(dir + itemNum + QStringLiteral("BR.html"));
}

// Returns 0 for the header, blank rows and stale indexes. With GridCount 3 and GridIndex {0, 4, 7,
// 9}, row 2 gives item 7 and row 4 gives 0.
int itemOfGridRow(const Context& ctx, int r) {
    const ItemsState& s = ctx.items;
    if (r < 1 || r > s.GridCount || r >= s.GridIndex.size()) return 0;
    const int i = s.GridIndex[r];
    return (i >= 1 && i <= s.ItemCount && i < s.AucItems.size()) ? i : 0;
}

} // namespace

void ItemGrid_MouseDown(Context& ctx, int Button, int Shift) {
    ctx.items.GridButton = qint16(Button);
    ctx.items.GridShift = qint16(Shift);
}

void ItemGrid_DblClick(Context& ctx) {
    ItemsState& s = ctx.items;
    const GridModel& grid = ctx.main.ItemGrid;
    if (grid.col() == 0) return;
    if (const int index = itemOfGridRow(ctx, grid.row())) {
        s.SelRow = qint16(grid.row());
        ctx.main.HighBidderLab.setText(QStringLiteral("High Bidder: ") + s.AucItems[index].HighBidder);
        ctx.main.ItemNumBox.setText(s.AucItems[index].ItemNum);
    }
    // Reads SelRow, so it has to follow the assignment above.
    if (const int selected = SelectedItemIndex(ctx)) ctx.MsgLab().setText(s.AucItems[selected].Comment);
    BrowserViews::OpenItemPage(ctx);
}

void ItemNumBox_DblClick(Context& ctx) {
    ctx.main.ItemNumBox.clear();
}

void Delete_Item(Context& ctx) {
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx) || PageChannel::refuseWhileBidPending(ctx)) return;
    ItemsState& s = ctx.items;
    const GridModel& grid = ctx.main.ItemGrid;
    if (grid.row() > s.GridCount || grid.row() < 1) {
        ctx.MsgLab().setText(QStringLiteral("No Item Selected! Can't Delete Item...."));
        return;
    }
    // A Delete meant for another cell (the item box, an end time) deletes nothing.
    if (grid.col() != 1) {
        ctx.MsgLab().setText(QStringLiteral("Click the Item Name to Delete the Item...."));
        return;
    }
    // rowSel is the other end of the selection and lies above row when the user dragged upwards:
    // row 5 with rowSel 2 gives 2 to 5.
    const int first = std::min(grid.row(), grid.rowSel());
    const int last = std::max(grid.row(), grid.rowSel());

    // The rows' items, by number too: the list can change while the question is open.
    QList<QPair<int, QString>> chosen;
    for (int r = std::max(first, 1); r <= std::min<int>(last, s.GridCount); ++r)
        if (const int k = itemOfGridRow(ctx, r)) chosen.append({k, s.AucItems[k].ItemNum});

    Dialogs::Message ask;
    ask.text = first == last ? QStringLiteral("Delete Selected Auction Item ?")
                             : QStringLiteral("Delete Selected Auction Items ?");
    ask.title = QStringLiteral("Delete Auction Item(s)");
    ask.buttons = Dialogs::Buttons::YesNo;
    ask.defaultButton = Dialogs::Answer::No;
    ask.icon = Dialogs::Icon::Warning;
    ask.systemModal = true;
    if (ctx.dialogs().message(ask) != Dialogs::Answer::Yes) return;
    // A run or a bid may have started while the question was open.
    if (PageChannel::refuseWhileBusy(ctx) || PageChannel::refuseWhileBidPending(ctx)) return;

    // Slot 0 of AucItems is a placeholder, so item k sits at scratch[k - 1].
    const int count = std::min<int>(s.ItemCount, s.AucItems.size() - 1);
    AuctionItemList scratch = s.AucItems.mid(1, count);
    for (const auto& [index, itemNum] : chosen) {
        int k = index;
        // AucItems is untouched until the rebuild, so an index found in it still fits scratch.
        if (k > count || scratch[k - 1].ItemNum != itemNum) k = FindItemIndex(ctx, itemNum);
        if (k < 1 || k > count || itemNum.isEmpty()) continue;
        removeSavedPages(ctx, itemNum);
        // The empty number marks the entry for the rebuild. Removing it here would shift the
        // entries that later indexes point at.
        scratch[k - 1].ItemNum.clear();
    }

    // Slot 0 is kept so that items still count from 1: deleting 2 and 4 of five leaves the old 1,
    // 3 and 5 as items 1, 2 and 3.
    s.AucItems = AuctionItemList(1, s.AucItems.value(0));
    s.ItemCount = 0;
    for (const AuctionItem& item : scratch) {
        if (item.ItemNum.isEmpty()) continue;
        s.AucItems.append(item);
        ++s.ItemCount;
    }
    Save_Auction_Items(ctx, false);
    Load_ItemGrid(ctx);
    if (s.ItemCount == 0 || s.GridCount == 0) {
        ctx.main.ItemNumBox.clear();
        ctx.main.TimeRemainLab.setText(QStringLiteral("Time Remaining:"));
        ctx.main.HighBidderLab.setText(QStringLiteral("High Bidder:"));
    }
    s.SelRow = 1;
    // Comes last because Load_ItemGrid ends in a click on row 1, which can put that item's comment
    // in the status line.
    ctx.MsgLab().setText(QStringLiteral("Item(s) Deleted...."));
}

namespace BrowserViews {

QString ItemPageAddress(const Context& ctx, const QString& itemNum) {
    if (!IsItemNumber(itemNum)) return {};
    QString base = ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Locale::Section),
                               QLatin1String(Catalogue::Locale::CGI),
                               SiteHosts::address(ctx, SiteHost::ItemPage) + QLatin1Char('/'));
    // A stored base may lack the slash that the path below relies on.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + QStringLiteral("ws/eBayISAPI.dll?ViewItem&item=") + General::URLEncode(itemNum);
}

void OpenItemPage(Context& ctx) {
    const QString address = ItemPageAddress(ctx, ctx.main.ItemNumBox.text().trimmed());
    if (address.isEmpty() || !ctx.ports.browser) return;
    ctx.browser().open(address, BrowserPort::Offline::Unchanged);
}

} // namespace BrowserViews
