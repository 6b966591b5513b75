#pragma once

#include <QString>

struct Context;

// What the mouse does on the item grid beyond the left-click selection, and deleting items.

// A press on the grid: the button (1 left, 2 right, 4 middle) and the keys held.
void ItemGrid_MouseDown(Context& ctx, int Button, int Shift);
// The grid's double click: selects the row and opens the item's page.
void ItemGrid_DblClick(Context& ctx);
// A double click in the item-number box empties it.
void ItemNumBox_DblClick(Context& ctx);
// Deletes the items of the selected rows, with their saved pages, after a confirmation. Only
// while the grid's current cell is an item's name; otherwise the status line says why.
void Delete_Item(Context& ctx);

namespace BrowserViews {
// The item-page address: Locale/CGI (ending in "/"), "ws/eBayISAPI.dll?ViewItem&item=" and the
// number, encoded. Nothing when the number is not all digits.
QString ItemPageAddress(const Context& ctx, const QString& itemNum);
// The site's item page of the number in ItemNumBox; nothing opens unless it is all digits.
void OpenItemPage(Context& ctx);
} // namespace BrowserViews
