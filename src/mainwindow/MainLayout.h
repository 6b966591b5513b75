#pragma once

#include <QRect>
#include <QSize>

struct Context;

// The sizes a layout reads: system metrics and the controls' own heights and auto-sized widths.
// Every value is in twips except workAreaPx, which is in pixels as the desktop reports it.
struct LayoutInputs {
    int captionHeight = 270; // title bar height
    int menuHeight = 270;    // menu bar height
    int tbFrameHeight = 810;
    int itemNumBoxHeight = 300;
    int itemNumLabHeight = 195;
    int statusBarHeight = 300;
    int soundIconWidth = 330;
    int timeIsWidth = 1005;
    int timeToUpdateLabWidth = 465;
    QSize screen{19200, 15360};
    QRect workAreaPx{0, 0, 1280, 994};
    int tppx = 15;
    int tppy = 15;
};

// Every control the layouts place, in twips. The status bar's four controls are relative to it.
struct MainLayout {
    QRect main;
    QRect tbFrame;
    QRect itemNumBox;
    QRect itemNumLab;
    QRect highBidderLab;
    QRect timeRemainLab;
    QRect itemGrid;
    QRect statusBar;
    QRect msgLab;
    QRect soundIcon;
    QRect timeIs;
    QRect timeToUpdateLab;
    // The log box lies exactly over the grid.
    QRect opLog;
    int column1Width = 0;
};

// The fixed widths of grid columns 0, 2, 3, 4 and 5, and what column 1 leaves beside them.
inline constexpr int kGridColumnWidths[6] = {250, 0, 2000, 400, 750, 1200};
inline constexpr int kGridSlack = 330;
int Column1Width(int gridWidth);

// Fixed size centred on the screen, the grid 2720 twips high.
MainLayout CompactLayout(const LayoutInputs& in);
// The work area filled, the grid taking the height the other rows leave.
MainLayout LargeLayout(const LayoutInputs& in);

// F8: the other layout, applied through the window; LayoutLarge follows.
void MnuSubScrSize_Click(Context& ctx);
