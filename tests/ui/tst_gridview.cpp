/*
 * Drives GridView through the GridModel it is built on, in both directions. Changes made to the
 * model (texts, colours, current cell, selection, row count) must be visible in the view as soon
 * as the setter returns. Mouse presses travel the other way: the view moves the model's current
 * cell first and then emits mouseDown, so a handler reads the new state. Tests that only ask for
 * data use a view that is never shown; those that need geometry, clicks or pixels use one that is
 * exposed on screen.
 */
#include "platform/GridModel.h"
#include "ui/GridView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class TestGridView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTextsColoursAndPictures();
    void coreSelectionIsShown();
    void press_data();
    void press();
    void rightPressLeavesTheCurrentCell();
    void rightPressPicksTheRowInTheCurrentColumn();
    void rowCountFollowsTheModel();
    void widthsAreTwips();
    void currentCellKeepsItsColour();
    void narrowColumnsKeepTheirWidth();
    void emptyRowsFillATallGrid();
    void currentCellOutOfSightKeepsTheTopRow();
};

namespace {
// Model rows count the heading as row 0, while the Qt model holds item rows alone, so model row 1
// is Qt row 0. Columns are the same in both.
QModelIndex at(GridView& v, int row, int col) {
    return v.model()->index(row - 1, col);
}

struct Shown {
    Shown() : view(grid) {
        view.resize(600, 400);
        for (int c = 0; c < 6; ++c)
            view.setColWidth(c, 1200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // The viewport point in the middle of a model cell.
    QPoint centre(int row, int col) { return view.visualRect(at(view, row, col)).center(); }
    // The view is constructed from the grid and refers to it, so the grid is declared first:
    // members are built in this order and destroyed in reverse.
    GridModel grid{31, 6, 1};
    GridView view;
};
} // namespace

void TestGridView::showsTextsColoursAndPictures() {
    GridModel grid(31, 6, 1);
    GridView view(grid);
    grid.setTextMatrix(0, 1, QStringLiteral("Item Name"));
    grid.setTextMatrix(1, 1, QStringLiteral("<b>bold?</b>"));
    // The cell setters below act on the current cell, so row and column are set first: the colour
    // lands on (1, 2) and, after setCol(0), the picture on (1, 0).
    grid.setRow(1);
    grid.setCol(2);
    grid.setCellBackColor(0x0000FF); // red in 0x00BBGGRR
    grid.setCol(0);
    grid.setCellPicture(11);
    grid.setGridBackColor(0xFF0000); // blue

    QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item Name"));
    QCOMPARE(view.model()->rowCount(), 30);
    QCOMPARE(at(view, 1, 1).data().toString(), QStringLiteral("<b>bold?</b>"));
    QCOMPARE(at(view, 1, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // Cell (1, 3) has no colour of its own and falls back to the grid's back colour, even though
    // that was set last.
    QCOMPARE(at(view, 1, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    QCOMPARE(at(view, 1, 0).data(Qt::UserRole + 1).toInt(), 11);
    view.setColAlignment(0, Qt::AlignHCenter);
    QVERIFY(Qt::Alignment(at(view, 1, 0).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHCenter);
}

void TestGridView::coreSelectionIsShown() {
    GridModel grid(31, 6, 1);
    GridView view(grid);
    grid.setRow(3);
    grid.setCol(1);
    grid.setRowSel(5);
    grid.setColSel(2);
    QCOMPARE(view.currentIndex(), at(view, 3, 1));
    const QModelIndexList sel = view.selectionModel()->selectedIndexes();
    // Rows 3 to 5 by columns 1 to 2: 3 x 2 = 6 cells.
    QCOMPARE(sel.size(), 6);
    QVERIFY(sel.contains(at(view, 5, 2)) && sel.contains(at(view, 4, 1)));
    grid.setRow(0); // no item row: nothing current in the view
    QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());
}

void TestGridView::press_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QPoint>("current"); // col, row
    QTest::addColumn<QPoint>("sel");
    QTest::newRow("plain") << int(Qt::NoModifier) << 0 << QPoint(2, 4) << QPoint(2, 4);
    // Each press starts from column 1, row 2 and hits column 2, row 4. With Shift the current cell
    // stays at (1, 2) and only the far end of the selection moves; the other presses move both.
    QTest::newRow("shift extends") << int(Qt::ShiftModifier) << 1 << QPoint(1, 2) << QPoint(2, 4);
    QTest::newRow("ctrl") << int(Qt::ControlModifier) << 2 << QPoint(2, 4) << QPoint(2, 4);
}

void TestGridView::press() {
    QFETCH(int, modifiers);
    QFETCH(int, shift);
    QFETCH(QPoint, current);
    QFETCH(QPoint, sel);
    Shown s;
    s.grid.setRow(2);
    s.grid.setCol(1);
    // What the core sees when the press reaches it.
    QPoint seenCurrent, seenSel;
    // Start values that no data row expects, so a mouseDown that is never emitted cannot pass as
    // the plain press with shift 0.
    int seenButton = 0, seenShift = -1;
    // The model is read inside the handler, because a check after the click would also pass if the
    // cell moved after the signal.
    connect(&s.view, &GridView::mouseDown, this, [&](int button, int sh) {
        seenButton = button;
        seenShift = sh;
        seenCurrent = QPoint(s.grid.col(), s.grid.row());
        seenSel = QPoint(s.grid.colSel(), s.grid.rowSel());
    });
    QSignalSpy clicks(&s.view, &GridView::clicked);
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), s.centre(4, 2));
    QCOMPARE(seenButton, 1);
    QCOMPARE(seenShift, shift);
    QCOMPARE(seenCurrent, current);
    QCOMPARE(seenSel, sel);
    QCOMPARE(clicks.count(), 1);
}

void TestGridView::rightPressLeavesTheCurrentCell() {
    Shown s;
    s.grid.setRow(2);
    s.grid.setCol(1);
    QSignalSpy down(&s.view, &GridView::mouseDown);
    QSignalSpy dbl(&s.view, &GridView::doubleClicked);
    QTest::mouseClick(s.view.viewport(), Qt::RightButton, {}, s.centre(4, 3));
    QCOMPARE(down.count(), 1);
    // The right button is reported as 2, and the cell under the pointer, (4, 3), does not become
    // current.
    QCOMPARE(down.at(0).at(0).toInt(), 2);
    QCOMPARE(s.grid.row(), 2);
    QCOMPARE(s.grid.col(), 1);
    QTest::mouseDClick(s.view.viewport(), Qt::LeftButton, {}, s.centre(3, 1));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(s.grid.row(), 3);
}

// With this option on, a right press at row 4, column 3 takes the row but keeps column 1. The
// selection, which spanned rows 2 to 3 before, shrinks to the new current cell.
void TestGridView::rightPressPicksTheRowInTheCurrentColumn() {
    Shown s;
    s.view.setRightPressPicksRow(true);
    s.grid.setRow(2);
    s.grid.setCol(1);
    s.grid.setRowSel(3);
    QPoint seenCurrent;
    connect(&s.view, &GridView::mouseDown, this,
            [&](int, int) { seenCurrent = QPoint(s.grid.col(), s.grid.row()); });
    QTest::mouseClick(s.view.viewport(), Qt::RightButton, {}, s.centre(4, 3));
    QCOMPARE(seenCurrent, QPoint(1, 4));
    QCOMPARE(QPoint(s.grid.colSel(), s.grid.rowSel()), QPoint(1, 4));
    QCOMPARE(s.view.currentIndex(), at(s.view, 4, 1));
}

void TestGridView::rowCountFollowsTheModel() {
    GridModel grid(31, 6, 1);
    GridView view(grid);
    // The 52 rows include the heading, which leaves 51 for the view.
    grid.setRows(52);
    QCOMPARE(view.model()->rowCount(), 51);
    grid.setTextMatrix(51, 5, QStringLiteral("last"));
    QCOMPARE(at(view, 51, 5).data().toString(), QStringLiteral("last"));
}

void TestGridView::widthsAreTwips() {
    GridModel grid(31, 6, 1);
    GridView view(grid);
    view.setColWidth(2, 2000);
    QCOMPARE(view.columnWidth(2), qRound(2000 / view.twipsPerPixel()));
    // Widths are kept in whole pixels, so a round trip may lose up to a pixel. At 15 twips per
    // pixel, 2000 becomes 133 pixels and reads back as about 1995.
    QVERIFY(qAbs(view.colWidth(2) - 2000) <= view.twipsPerPixel());
}

void TestGridView::currentCellKeepsItsColour() {
    Shown s;
    // A won row's name cell coloured by the core, which leaves it current; the row selected.
    s.grid.setRow(2);
    s.grid.setCol(1);
    s.grid.setCellBackColor(0x00FF00); // green
    // Coloured before the selection is widened to column 3, while (2, 1) is the whole selection.
    s.grid.setRowSel(2);
    s.grid.setColSel(3);
    s.view.setFocus();
    const QImage img = s.view.viewport()->grab().toImage();
    const QRect cell = s.view.visualRect(at(s.view, 2, 1));
    QCOMPARE(QColor(img.pixel(cell.center() + QPoint(cell.width() / 3, 0))), QColor(0, 255, 0));
    // The frame shows which cell is current.
    int framed = 0;
    // Counts the pixels on the cell's top edge that are not green. A fifth of the width is enough,
    // so a dotted frame passes as well as a solid one.
    for (int x = cell.left(); x <= cell.right(); ++x)
        framed += QColor(img.pixel(x, cell.top())) != QColor(0, 255, 0);
    QVERIFY2(framed > cell.width() / 5, qPrintable(QString::number(framed)));
    // The other selected cells are highlighted.
    const QRect other = s.view.visualRect(at(s.view, 2, 3));
    QCOMPARE(QColor(img.pixel(other.center())),
             s.view.palette().color(QPalette::Active, QPalette::Highlight));
}

void TestGridView::narrowColumnsKeepTheirWidth() {
    GridModel grid(31, 6, 1);
    GridView view(grid);
    // At 15 twips per pixel this is 17 pixels, narrow enough for a header's minimum section size
    // to widen it if the view let that apply.
    view.setColWidth(0, 250);
    QCOMPARE(view.columnWidth(0), qRound(250 / view.twipsPerPixel()));
}

// A grid taller than its rows (the large layout) shows empty rows below them, no blank band.
void TestGridView::emptyRowsFillATallGrid() {
    GridModel grid(4, 3, 1);
    GridView view(grid);
    view.resize(400, 400);
    for (int c = 0; c < 3; ++c)
        view.setColWidth(c, 1500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Four rows with the heading leave three items, so the last one is Qt row 2. rowBottom is the
    // first pixel below it, and x is the last pixel column of column 0, where the vertical line
    // runs.
    const int rowBottom = view.rowViewportPosition(2) + view.rowHeight(2);
    const int x = view.columnViewportPosition(0) + view.columnWidth(0) - 1;
    // The last row's grid line, as the view draws it: the colour the empty rows must carry on.
    const QImage image = view.viewport()->grab().toImage();
    const QRgb line = image.pixel(x, rowBottom - 3);
    // If the line had the same colour as the cell beside it, the comparisons below would prove
    // nothing.
    QVERIFY(line != image.pixel(x - 5, rowBottom - 3));
    // The middle of the fourth empty row: with 20 pixel rows, 70 pixels below the last item. It
    // tests the vertical line; the last check tests the horizontal line under the second empty
    // row.
    const int below = rowBottom + 3 * view.rowHeight(2) + view.rowHeight(2) / 2;
    QVERIFY(below < view.viewport()->height());
    QCOMPARE(QColor(image.pixel(x, below)), QColor(line));
    QCOMPARE(QColor(image.pixel(x - 5, rowBottom + 2 * view.rowHeight(2) - 1)), QColor(line));
}

// The core's top row says what is shown: a current cell below the shown rows moves nothing, not
// even for a moment; one out of sight to the right is brought in sideways.
void TestGridView::currentCellOutOfSightKeepsTheTopRow() {
    Shown s;
    s.view.resize(300, 150);
    QTRY_VERIFY(s.view.verticalScrollBar()->maximum() > 0 && s.view.horizontalScrollBar()->maximum() > 0);
    // The spies are attached once the scroll ranges have settled, so they count only the moves
    // caused by the cell changes.
    QSignalSpy vertical(s.view.verticalScrollBar(), &QScrollBar::valueChanged);
    QSignalSpy horizontal(s.view.horizontalScrollBar(), &QScrollBar::valueChanged);
    s.grid.setRow(25);
    s.grid.setCol(1);
    QCOMPARE(s.view.currentIndex(), at(s.view, 25, 1));
    QCOMPARE(s.view.verticalScrollBar()->value(), 0);
    // The value alone would miss a scroll down and back again; the count shows that the bar never
    // moved.
    QCOMPARE(vertical.count(), 0);
    QCOMPARE(horizontal.count(), 0);
    s.grid.setCol(5);
    QCOMPARE(s.view.currentIndex(), at(s.view, 25, 5));
    QVERIFY(s.view.horizontalScrollBar()->value() > 0);
    const QRect cell = s.view.visualRect(at(s.view, 25, 5));
    QVERIFY(cell.left() >= 0 && cell.right() < s.view.viewport()->width());
    QCOMPARE(s.view.verticalScrollBar()->value(), 0);
    QCOMPARE(s.grid.topRow(), 1);
}

QTEST_MAIN(TestGridView)
#include "tst_gridview.moc"
