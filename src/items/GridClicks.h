#pragma once

struct Context;

// What the mouse does on the item grid beyond the left-click selection, and deleting items.

// A press on the grid: the button (1 left, 2 right, 4 middle) and the keys held.
void ItemGrid_MouseDown(Context& ctx, int Button, int Shift);
// The grid's double click: selects the row and opens the item's page.
void ItemGrid_DblClick(Context& ctx);
// A double click in the item-number box empties it.
void ItemNumBox_DblClick(Context& ctx);
// Deletes the items of the selected rows, with their saved pages, after a confirmation.
void Delete_Item(Context& ctx);
