// A refresh with the real main window shown: the grid is told what changed cell by cell and row
// by row, never that the whole grid may have changed, so the window repaints only those cells;
// the view follows the current row a few times per item, not once per cell written.
#include "ItemSiteFixture.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "items/ui/PaintPacer.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"

#include <QApplication>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int kItems = 50;

struct Shown : ItemSiteFixture {
    Shown() : window(t.ctx, tray) {
        ItemsState& s = items();
        for (int i = 0; i < kItems; ++i) {
            const QString number = QString::number(4100 + i);
            auction(number, QStringLiteral("Brass lamp %1").arg(i), (3 + i) * 3600'000LL);
            AuctionItem it;
            it.ItemNum = number;
            it.Category = QStringLiteral("General");
            it.ChangeFlags = QStringLiteral("0");
            it.Qty = QStringLiteral("1");
            s.AucItems.append(it);
        }
        s.ItemCount = kItems;
        Load_ItemGrid(ctx());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    TrayIcon tray;
    MainWindow window;
};
} // namespace

class TestRefreshWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theGridHearsOfCellsAndRowsOnly();
};

void TestRefreshWindow::theGridHearsOfCellsAndRowsOnly() {
    Shown f;
    GridModel& grid = f.ctx().main.ItemGrid;
    QSignalSpy whole(&grid, &GridModel::changed);
    QSignalSpy cells(&grid, &GridModel::cellChanged);
    QSignalSpy moves(&grid, &GridModel::positionChanged);
    f.items().ManualUpdate = true;

    UpdateItems(f.ctx());

    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    QCOMPARE(f.site.requests(MockPage::ViewItem).size(), kItems);
    QCOMPARE(whole.count(), 0);
    // Every row was told of its new texts, and the refresh moved the current row to each.
    QSet<int> rows;
    for (const QList<QVariant>& args : cells) {
        QVERIFY(args.at(0).toInt() >= 1 && args.at(1).toInt() >= 0);
        rows.insert(args.at(0).toInt());
    }
    QCOMPARE(rows.size(), kItems);
    QVERIFY(moves.count() >= kItems);
    // The view follows each row once as it is read and once as its marks are painted, not once
    // per cell the refresh writes through.
    QVERIFY2(moves.count() <= 2 * kItems, qPrintable(QString::number(moves.count())));
    for (int r = 1; r <= kItems; ++r)
        QCOMPARE(grid.textMatrix(r, 1), QStringLiteral("Brass lamp %1").arg(r - 1));
    // The window was painted during the run, and what changed last is on it after it.
    auto* pacer = f.window.findChild<PaintPacer*>();
    QVERIFY(pacer);
    QTRY_VERIFY(pacer->painted() > 0);
}

QTEST_MAIN(TestRefreshWindow)
#include "tst_refreshwindow.moc"
