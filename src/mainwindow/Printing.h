#pragma once

#include <QtGlobal>

struct Context;
class PrintPort;

// The printer's current position in twips, kept across the items of one job.
struct PrintCursor {
    int x = 0;
    int y = 0;
};

// Prints item index's three lines and its rule at the cursor and moves the cursor to where the
// next item starts. A line that does not fit on the page starts a new page.
void PrintItem(Context& ctx, PrintPort& printer, PrintCursor& at, qint16 index);

// File > Print > All Items, Category Items, Selected Item: one job each, after a confirmation.
void MnuSubPrintAll_Click(Context& ctx);
void MnuSubPrintCat_Click(Context& ctx);
void MnuSubPrintSel_Click(Context& ctx);
