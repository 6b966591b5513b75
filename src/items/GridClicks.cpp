#include "items/GridClicks.h"

#include "Context.h"

void ItemGrid_MouseDown(Context& ctx, int Button, int Shift) {
    ctx.items.GridButton = qint16(Button);
    ctx.items.GridShift = qint16(Shift);
}

void ItemGrid_DblClick(Context&) {}

void ItemNumBox_DblClick(Context& ctx) {
    ctx.main.ItemNumBox.clear();
}

void Delete_Item(Context&) {}
