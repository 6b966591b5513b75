#pragma once

#include "WindowLayout.h"

struct Context;

// The fixed widths of grid columns 0, 2, 3, 4 and 5, and what column 1 leaves beside them.
inline constexpr int kGridColumnWidths[6] = {250, 0, 2000, 400, 750, 1200};
inline constexpr int kGridSlack = 330;
// The Auction Ends and My Bid columns are at least as wide as their texts need, taken from
// column 1.
int Column2Width(int endTimeWidth);
int Column4Width(int myBidWidth);
int Column1Width(int gridWidth, int myBidWidth = kGridColumnWidths[4],
                 int endTimeWidth = kGridColumnWidths[2]);

// Fixed size centred on the screen, the grid 2720 twips high.
MainLayout CompactLayout(const LayoutInputs& in);
// The work area filled, the grid taking the height the other rows leave.
MainLayout LargeLayout(const LayoutInputs& in);

// F8: the other layout, applied through the window; LayoutLarge follows.
void MnuSubScrSize_Click(Context& ctx);
