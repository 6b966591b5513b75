// Adds asked for on the real main window (a number typed into its box, its toolbar's Add
// clicked) against the local site: during a download, with letters in the box, and the balloon
// of a refused add where no tray host shows the icon.
#include "FakeNotifier.h"
#include "ItemSiteFixture.h"
#include "bidding/Scheduler.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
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
        for (int n = 0; n < 20 && (b.AddRequest || !b.PendingRequest.isEmpty()); ++n) {
            ScanItems_Timer(ctx());
            if (!b.PendingRequest.isEmpty()) RequestHandler_Timer(ctx());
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
};

void TestAddWhileBusy::twoAddsDuringOneSlowRefreshAreBothAdded() {
    Shown f;
    QVERIFY(f.box() && f.addButton());
    f.site.setFault(MockPage::ViewItem, MockFault::slow(400, 1));
    bool clickedDuringTheDownload = false;
    QTimer::singleShot(0, [&] {
        clickedDuringTheDownload = f.items().Updating;
        f.typeAndAdd(QStringLiteral("3051000006"));
        f.typeAndAdd(QStringLiteral("3051000007"));
        // Then the box shows another item again, as a row click leaves it.
        f.typeAndAdd(QString());
        QTest::keyClicks(f.box(), kListed);
    });
    f.items().Updating = true;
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

QTEST_MAIN(TestAddWhileBusy)
#include "tst_addwhilebusy.moc"
