#pragma once

#include <QString>

struct Context;

// The item grid: the items of the current category, one per row, in list order, mapped to the
// list by GridIndex. Columns: 0 alarm picture, 1 "Item Name", 2 "Auction Ends", 3 "Bids",
// 4 "My Bid", 5 "High Bid". 31 rows to begin with; grows to the shown items plus one when more
// than 30 are shown, and keeps a larger count.

// ImageList1's alarm picture, shown in column 0.
inline constexpr int kAlarmImage = 11;

// Rebuilds the grid, GridIndex and GridCount for the current category, colours every row by its
// bid standing and selects row 1 with a left click; with no rows, empties the selection labels.
void Load_ItemGrid(Context& ctx);

// Selects the row of item Item in the grid as it stands and prepares it for flashing (SelectItem,
// once the item's category is current).
void selectItemRow(Context& ctx, int Item);

// The grid's click: ends a row flash (and does nothing else), stops a repeated sound, ignores
// clicks off the item rows, refuses while busy; then column 0 sets or clears alarms (Shift alone
// clears the category's, one row at once, a range through one Alarm dialog), column 4 opens the
// bid dialog for the row, a left click selects the row (SelRow, ItemNumBox, HighBidderLab, the
// comment in the status line) and a right click on column 1 pops up the item menu.
void ItemGrid_Click(Context& ctx);

// Ends a row flash at once: columns 1 to 5 of FlashRow get FlashSavedColor back.
void StopRowFlash(Context& ctx);

// The AucItems index of the selected row, or 0 when SelRow is not an item row.
int SelectedItemIndex(const Context& ctx);
