// Adds asked for on the real main window (a number typed into its box, its toolbar's Add
// clicked) against the local site: during a download, with letters in the box, the balloon of a
// refused add where no tray host shows the icon, and an add the closed site refuses.
#include "FakeNotifier.h"
#include "ItemSiteFixture.h"
#include "OperationLog.h"
#include "bidding/Scheduler.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "site/PageChannel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString kListed = QStringLiteral("3051000001");

struct Shown : ItemSiteFixture {
    Shown() : window(t.ctx, tray) {
        auction(kListed, QStringLiteral("Brass lamp"), 3 * 3600'000LL);
        for (const char* n : {"3051000006", "3051000007"})
            auction(QString::fromLatin1(n), QStringLiteral("Clock %1").arg(QLatin1String(n)), 5 * 3600'000LL);
        AuctionItem it;
        it.ItemNum = kListed;
        it.Title = QStringLiteral("Brass lamp");
        it.Category = QStringLiteral("General");
        it.ChangeFlags = QStringLiteral("0");
        it.Qty = QStringLiteral("1");
        items().AucItems.append(it);
        items().ItemCount = 1;
        Load_ItemGrid(ctx());
        ctx().ports.mainWindow = &window;
        ctx().ports.notifier = &notifier;
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QLineEdit* box() { return window.findChild<QLineEdit*>(QStringLiteral("ItemNumBox")); }
    QToolButton* addButton() {
        auto* bar = window.findChild<QToolBar*>();
        auto* add = window.findChild<QAction*>(QStringLiteral("Add"));
        return bar && add ? qobject_cast<QToolButton*>(bar->widgetForAction(add)) : nullptr;
    }
    // What a user does: a number typed into the emptied box, then Add.
    void typeAndAdd(const QString& number) {
        box()->selectAll();
        QTest::keyClick(box(), Qt::Key_Backspace);
        QTest::keyClicks(box(), number);
        QTest::mouseClick(addButton(), Qt::LeftButton);
    }
    // The scheduler's ticks until no add is asked for or running.
    void runScheduler() {
        BiddingState& b = ctx().bidding;
        for (int n = 0; n < 20 && (b.AddRequest || b.PendingRequest); ++n) {
            ScanItems_Timer(ctx());
            if (b.PendingRequest) RequestHandler_Timer(ctx());
        }
    }
    QStringList listed() const {
        QStringList numbers;
        for (int i = 1; i <= t.ctx.items.ItemCount; ++i)
            numbers << t.ctx.items.AucItems[i].ItemNum;
        return numbers;
    }
    TrayIcon tray;
    MainWindow window;
    FakeNotifier notifier;
};

} // namespace

class TestAddWhileBusy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoAddsDuringOneSlowRefreshAreBothAdded();
    void lettersInTheBoxAreNotAnItemNumber();
    void aRefusedAddWithoutTrayReachesTheNotificationService_data();
    void aRefusedAddWithoutTrayReachesTheNotificationService();
    void anAddTheSiteRefusesSaysWhyInTheLogAndTheTooltip();
};

void TestAddWhileBusy::twoAddsDuringOneSlowRefreshAreBothAdded() {
    Shown f;
    QVERIFY(f.box() && f.addButton());
    f.site.setFault(MockPage::ViewItem, MockFault::slow(400, 1));
    bool clickedDuringTheDownload = false;
    QTimer::singleShot(0, [&] {
        clickedDuringTheDownload = f.ctx().site().Updating();
        f.typeAndAdd(QStringLiteral("3051000006"));
        f.typeAndAdd(QStringLiteral("3051000007"));
        // Then the box shows another item again, as a row click leaves it.
        f.typeAndAdd(QString());
        QTest::keyClicks(f.box(), kListed);
    });
    PageChannel::reserveRun(f.ctx());
    f.items().ManualUpdate = true;
    UpdateItems(f.ctx());
    QVERIFY(clickedDuringTheDownload);
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));

    f.runScheduler();
    QCOMPARE(f.site.requests(MockPage::ViewItem).size(), 3);
    QStringList added = f.listed();
    added.sort();
    QCOMPARE(added, QStringList({kListed, QStringLiteral("3051000006"), QStringLiteral("3051000007")}));
    // In the order asked for: the second one's message is the last.
    QCOMPARE(f.t.status.text(), QStringLiteral("Auction Item \"3051000007\" Added"));
    QVERIFY(!f.ctx().bidding.AddRequest);
    QVERIFY(f.ctx().bidding.AddNumbers.isEmpty());
}

void TestAddWhileBusy::lettersInTheBoxAreNotAnItemNumber() {
    Shown f;
    f.t.status.setText(QStringLiteral("Download Data Error!"));
    f.typeAndAdd(QStringLiteral("30510a6"));
    QCOMPARE(f.t.status.text(), QStringLiteral("\"30510a6\" is Not a Valid Item Number!"));
    f.runScheduler();
    QVERIFY(f.site.requestLog().isEmpty());
    QCOMPARE(f.items().ItemCount, qint16(1));
}

void TestAddWhileBusy::aRefusedAddWithoutTrayReachesTheNotificationService_data() {
    QTest::addColumn<bool>("service");
    QTest::newRow("a notification service") << true;
    QTest::newRow("none") << false;
}

// A duplicate: the balloon's title names the number refused.
void TestAddWhileBusy::aRefusedAddWithoutTrayReachesTheNotificationService() {
    QFETCH(bool, service);
    Shown f;
    f.notifier.present = service;
    f.typeAndAdd(kListed);
    f.runScheduler();
    QVERIFY(f.site.requestLog().isEmpty());
    if (service) {
        QCOMPARE(f.notifier.shown.size(), 1);
        QCOMPARE(f.notifier.shown[0].title, QStringLiteral("Duplicate Item - ") + kListed);
        QCOMPARE(f.notifier.shown[0].text, QStringLiteral("This item has already been added!"));
        QCOMPARE(f.notifier.shown[0].icon, Notifier::Icon::Error);
        QCOMPARE(f.t.status.text(), QStringLiteral("This item has already been added!"));
    } else {
        QCOMPARE(f.t.status.text(), QStringLiteral("Duplicate Item - ") + kListed +
                                        QStringLiteral(" - This item has already been added!"));
    }
}

// The local site closed: the add keeps its status text, and the log and the status line's
// tooltip say why, the tooltip with the newest error only, until the line is clicked.
void TestAddWhileBusy::anAddTheSiteRefusesSaysWhyInTheLogAndTheTooltip() {
    Shown f;
    OpLog::Open(f.ctx());
    QLabel* line = f.window.msgLab();
    // An older error first: a duplicate's balloon.
    f.typeAndAdd(kListed);
    f.runScheduler();
    QVERIFY(line->toolTip().endsWith(QStringLiteral(" - Duplicate Item - ") + kListed +
                                     QStringLiteral(" - This item has already been added!")));

    QVERIFY(TestSite::pointAt(f.ctx(), TestSite::refusingAddress()));
    f.typeAndAdd(QStringLiteral("3051000006"));
    f.runScheduler();
    QCOMPARE(f.t.status.text(), QStringLiteral("Error! Item Download Failed!"));
    QCOMPARE(f.listed(), QStringList{kListed});
    const QString failed =
        QStringLiteral(" - Add Item Failed for Item 3051000006 - Can Not Connect to the Server");
    const QStringList lines = f.logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty() && lines.last().endsWith(failed), qPrintable(f.logText()));
    // The whole line, its time included, and nothing of the older error.
    QCOMPARE(line->toolTip(), lines.last());

    QTest::mouseClick(line, Qt::LeftButton);
    QCOMPARE(line->toolTip(), QStringLiteral("Click to Change Categories"));
}

QTEST_MAIN(TestAddWhileBusy)
#include "tst_addwhilebusy.moc"
