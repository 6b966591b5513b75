/*
 * Works out the main window's two layouts as rectangles in twips and switches between them. Each
 * layout starts from the designed rectangles, sets the frame's width, places the rows below it,
 * then sizes the grid and the status bar, and ends with the parts inside the bar. The order
 * matters, since each step reads sizes and positions left by the one before. The layouts are plain
 * arithmetic on their inputs; the context and the window are touched in the click handler alone.
 */
#include "mainwindow/MainLayout.h"

#include "Context.h"
#include "MainWindowPort.h"

namespace {

// The designed places and sizes that neither layout changes.
MainLayout designed(const LayoutInputs& in) {
    MainLayout l;
    l.main = QRect(0, 0, 9105, 6045);
    l.tbFrame = QRect(45, 0, 8985, in.tbFrameHeight);
    l.itemNumBox = QRect(690, 885, 1290, in.itemNumBoxHeight);
    l.itemNumLab = QRect(75, 930, 540, in.itemNumLabHeight);
    l.highBidderLab = QRect(2055, 930, 1050, in.itemNumLabHeight);
    l.timeRemainLab = QRect(5760, 930, 3030, 195);
    l.itemGrid = QRect(30, 1350, 8820, 2745);
    l.statusBar = QRect(30, 4230, 8805, in.statusBarHeight);
    l.msgLab = QRect(30, 30, 6045, 225);
    l.soundIcon = QRect(6060, -30, in.soundIconWidth, 255);
    l.timeIs = QRect(6900, 30, in.timeIsWidth, 195);
    l.timeToUpdateLab = QRect(8205, 30, in.timeToUpdateLabWidth, 195);
    return l;
}

// The rows from the frame down to the grid's top, the same in both layouts.
void placeRows(MainLayout& l) {
    l.tbFrame.moveTo(75, 0);
    // moveTop and moveLeft shift a QRect and keep its size. With a frame 800 high and a box 300
    // high, the box starts at 850 and a label 200 high is centred on it at 900.
    l.itemNumBox.moveTop(l.tbFrame.height() + 50);
    l.itemNumLab.moveTop((l.itemNumBox.height() - l.itemNumLab.height()) / 2 + l.itemNumBox.top());
    l.highBidderLab.moveTop(l.itemNumLab.top());
    l.timeRemainLab.moveTop(l.itemNumLab.top());
    l.itemGrid.setWidth(l.tbFrame.width());
    l.itemGrid.moveLeft(l.tbFrame.left());
    l.itemGrid.moveTop(l.itemNumBox.top() + l.itemNumBox.height() + 50);
    l.statusBar.setWidth(l.tbFrame.width());
    l.statusBar.moveLeft(l.tbFrame.left());
}

// Needs the final bar, frame and grid. Places the parts from right to left, measured from the
// bar's own left edge; the clock always ends 150 twips before the update label, and the message
// label takes what is left of the sound icon.
void placeStatusBar(MainLayout& l, const LayoutInputs& in) {
    const int bar = l.statusBar.width();
    l.timeToUpdateLab.moveLeft(bar - l.timeToUpdateLab.width() - 125);
    l.timeIs.moveLeft(bar - l.timeIs.width() - l.timeToUpdateLab.width() - 275);
    l.soundIcon.moveLeft(l.timeIs.left() - l.soundIcon.width());
    l.msgLab.setWidth(l.soundIcon.left() - 200);
    l.timeRemainLab.moveLeft(l.tbFrame.width() - 3030);
    // The log box covers the grid exactly, so this copy must come after the grid's height is set.
    l.opLog = l.itemGrid;
    l.column2Width = Column2Width(in.endTimeWidth);
    l.column4Width = Column4Width(in.myBidWidth);
    l.column1Width = Column1Width(l.itemGrid.width(), in.myBidWidth, in.endTimeWidth);
}

} // namespace

int Column4Width(int myBidWidth) {
    // The bid dialog's box takes ten characters, "9999999.99"; 750 twips show four digits.
    return qMax(kGridColumnWidths[4], myBidWidth);
}

int Column2Width(int endTimeWidth) {
    // 2000 twips hold a 24-hour end time; a 12-hour one with its AM/PM needs more.
    return qMax(kGridColumnWidths[2], endTimeWidth);
}

int Column1Width(int gridWidth, int myBidWidth, int endTimeWidth) {
    // Column 1 counts as 0 in the table, so the loop can add all six. At the minimum widths the
    // others take 4600, and a grid of 8985 leaves 8985 - 4600 - 330 = 4055.
    int others = 0;
    for (int c = 0; c < 6; ++c)
        others += c == 4   ? Column4Width(myBidWidth)
                  : c == 2 ? Column2Width(endTimeWidth)
                           : kGridColumnWidths[c];
    return gridWidth - others - kGridSlack;
}

MainLayout CompactLayout(const LayoutInputs& in) {
    MainLayout l = designed(in);
    l.tbFrame.setWidth(8985);
    l.main.setWidth(l.tbFrame.width() + 245);
    placeRows(l);
    l.itemGrid.setHeight(2720);
    l.statusBar.moveTop(l.itemGrid.height() + l.itemGrid.top() + 75);
    // The same heights and gaps that placed the rows, plus 150 below the status bar; a gap changed
    // above must change here too.
    l.main.setHeight(in.captionHeight + in.menuHeight + l.tbFrame.height() + 50 + l.itemNumBox.height() + 50 +
                     l.itemGrid.height() + 75 + l.statusBar.height() + 150);
    l.main.moveTo(in.screen.width() / 2 - l.main.width() / 2, in.screen.height() / 2 - l.main.height() / 2);
    placeStatusBar(l, in);
    return l;
}

MainLayout LargeLayout(const LayoutInputs& in) {
    MainLayout l = designed(in);
    const QRect& wa = in.workAreaPx;
    // QRect::right() is x + width - 1, so the edges are added up here instead.
    const int waRight = wa.x() + wa.width();
    const int waBottom = wa.y() + wa.height();
    l.main.moveTo(wa.x() * in.tppx, wa.y() * in.tppy);
    l.main.setHeight((waBottom - wa.y()) * in.tppy - 10);
    l.main.setWidth(waRight * in.tppx - l.main.left());
    l.tbFrame.setWidth(l.main.width() - 245);
    placeRows(l);
    // The bar is set from the window's bottom first, then the grid fills down to 50 above it.
    l.statusBar.moveTop(l.main.height() - in.captionHeight - in.menuHeight - 150 - l.statusBar.height());
    l.itemGrid.setHeight(l.statusBar.top() - 50 - l.itemGrid.top());
    placeStatusBar(l, in);
    return l;
}

void MnuSubScrSize_Click(Context& ctx) {
    LayoutInputs in = ctx.mainWindow().layoutInputs();
    // The work area is read again at every switch; a failed read keeps the last one.
    const QRect work = ctx.mainWindow().workArea();
    if (work.isValid()) ctx.main.WorkArea = work;
    in.workAreaPx = ctx.main.WorkArea;
    const QSize screen = ctx.mainWindow().screenSize();
    // The screen size comes in pixels, the layouts take twips.
    if (screen.isValid()) in.screen = QSize(screen.width() * in.tppx, screen.height() * in.tppy);
    const bool large = !ctx.main.LayoutLarge;
    const MainLayout layout = large ? LargeLayout(in) : CompactLayout(in);
    ctx.main.LayoutLarge = large;
    ctx.main.Column1Width = layout.column1Width;
    ctx.mainWindow().applyLayout(layout);
    ctx.main.ItemGrid.refresh();
}
