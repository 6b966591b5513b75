/*
 * Checks the grid model's state and signals without a GUI: the current cell and its selection,
 * cell contents, resizing and refused indexes. Each test builds its own 31 by 6 grid with one
 * header row, so the tests share nothing and may run in any order. State goes in through the
 * setters and is read back through the getters, while signal spies count what is told.
 */
#include "platform/GridModel.h"

#include <QSignalSpy>
#include <QTest>

class TestGridModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void currentCellResetsTheSelection();
    void clearKeepsRowsAndCurrentCell();
    void rowsGrowAndShrink();
    void outOfRangeIsRefused();
    void heldMovesAreToldOnce();
};

void TestGridModel::currentCellResetsTheSelection() {
    GridModel g(31, 6, 1);
    QCOMPARE(g.row(), 1);
    QVERIFY(g.setRow(2) && g.setCol(1) && g.setRowSel(5) && g.setColSel(3));
    QCOMPARE(g.rowSel(), 5);
    QCOMPARE(g.colSel(), 3);
    // Moving the row collapses only the row end of the selection: rowSel goes from 5 to 4, while
    // colSel stays 3 until setCol takes it to 2.
    g.setRow(4);
    QCOMPARE(g.rowSel(), 4);
    QCOMPARE(g.colSel(), 3);
    g.setCol(2);
    QCOMPARE(g.colSel(), 2);
    g.setCellBackColor(255u);
    g.setCellPicture(11);
    QCOMPARE(g.backColor(4, 2), GridModel::Color(255u));
    QCOMPARE(g.picture(4, 2), 11);
    QCOMPARE(g.cellBackColor(), GridModel::Color(255u));
}

void TestGridModel::clearKeepsRowsAndCurrentCell() {
    GridModel g(31, 6, 1);
    g.setRows(40);
    g.setTextMatrix(0, 0, "A");
    g.setRow(3);
    g.setCol(2);
    g.setCellBackColor(65535u);
    g.setCellPicture(11);
    QSignalSpy spy(&g, &GridModel::changed);
    g.clear();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(g.rows(), 40);
    QCOMPARE(g.textMatrix(0, 0), QString());
    QCOMPARE(g.backColor(3, 2), GridModel::Color());
    QCOMPARE(g.picture(3, 2), 0);
    QCOMPARE(g.row(), 3);
}

void TestGridModel::rowsGrowAndShrink() {
    GridModel g(31, 6, 1);
    g.setTextMatrix(30, 5, "last");
    g.setRow(30);
    g.setTopRow(20);
    QVERIFY(g.setRows(51));
    QCOMPARE(g.textMatrix(30, 5), QStringLiteral("last"));
    QCOMPARE(g.textMatrix(50, 5), QString());
    QVERIFY(g.setRows(10));
    // Ten rows leave indexes 0 to 9, so the current row 30 and the top row 20 both move to 9.
    QCOMPARE(g.row(), 9);
    QCOMPARE(g.topRow(), 9);
    QVERIFY(g.setRows(31));
    // Shrinking dropped the text, so growing back gives an empty cell.
    QCOMPARE(g.textMatrix(30, 5), QString());
    QVERIFY(!g.setRows(1)); // the header and at least one row
}

void TestGridModel::outOfRangeIsRefused() {
    GridModel g(31, 6, 1);
    g.setRow(2);
    g.setCol(3);
    QVERIFY(!g.setRow(31));
    QVERIFY(!g.setCol(6));
    QVERIFY(!g.setRow(-1));
    QVERIFY(!g.setTopRow(0));
    QVERIFY(!g.setTextMatrix(31, 0, "x"));
    QCOMPARE(g.row(), 2);
    QCOMPARE(g.col(), 3);
    QCOMPARE(g.textMatrix(31, 0), QString());
    QCOMPARE(g.backColor(-1, 0), GridModel::Color());
}

void TestGridModel::heldMovesAreToldOnce() {
    GridModel g(31, 6, 1);
    QSignalSpy moves(&g, &GridModel::positionChanged);
    QSignalSpy cells(&g, &GridModel::cellChanged);
    {
        const GridModel::PositionHold hold(g);
        // A row painted cell by cell through the current cell, in a nested hold.
        g.setRow(4);
        {
            const GridModel::PositionHold inner(g);
            for (int c = 1; c <= 5; ++c) {
                g.setCol(c);
                g.setCellBackColor(0x00FF00);
            }
        }
        QCOMPARE(moves.count(), 0);
        // The hold keeps back moves only; cellChanged comes at once, one for each painted column.
        QCOMPARE(cells.count(), 5);
        QCOMPARE(g.col(), 5);
    }
    QCOMPARE(moves.count(), 1);
    // Moves that end where the hold began are not told at all.
    {
        const GridModel::PositionHold hold(g);
        g.setCol(1);
        g.setColSel(3);
        // setRow(4) and setCol(5) also collapse the selection that setColSel(3) made, so cell and
        // selection both end as they began.
        g.setRow(4);
        g.setCol(5);
    }
    QCOMPARE(moves.count(), 1);
    g.setCol(2);
    QCOMPARE(moves.count(), 2);
}

QTEST_GUILESS_MAIN(TestGridModel)
#include "tst_gridmodel.moc"
