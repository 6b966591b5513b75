#pragma once

#include <QRect>
#include <QSize>

// The original's windows are laid out in twips at the usual 96 dots an inch.
inline constexpr int kTwipsPerPixel = 15;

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
    // What the My Bid column needs to show "9999999.99" (the longest amount the bid dialog's box
    // takes) whole in the grid's font.
    int myBidWidth = 750;
    // What the Auction Ends column needs to show the widest end time of the running locale.
    int endTimeWidth = 2000;
    QSize screen{19200, 15360};
    QRect workAreaPx{0, 0, 1280, 994};
    int tppx = kTwipsPerPixel;
    int tppy = kTwipsPerPixel;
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
    int column2Width = 2000;
    int column4Width = 750;
};
