// File > "Add My Current Listings" clicked on the real main window reaches the import, which
// asks its question about the local site's listings page.
#include "ItemSiteFixture.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "site/PageChannel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

// Clicks through the real menu bar as a user would and follows the import to its question, its
// single request for the listings page and the resulting item count. The data rows give the answer
// to the question and how many items must then be in the list.
class TestAddMyListingsMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theMenuEntryRunsTheImport_data();
    void theMenuEntryRunsTheImport();
};

void TestAddMyListingsMenu::theMenuEntryRunsTheImport_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("added");
    QTest::newRow("OK") << int(Dialogs::Answer::Ok) << 2;
    QTest::newRow("Cancel") << int(Dialogs::Answer::Cancel) << 0;
}

void TestAddMyListingsMenu::theMenuEntryRunsTheImport() {
    QFETCH(int, answer);
    QFETCH(int, added);
    ItemSiteFixture f;
    // Both auctions get the same seller, which is what makes the question report two items found.
    for (const char* n : {"2101", "2102"}) {
        MockAuction& a = f.auction(QString::fromLatin1(n), QStringLiteral("Listing"), 3600'000);
        a.seller = QStringLiteral("buyer1");
    }
    // The answer has to be queued before the click, since the import asks its question while the
    // click is being handled or soon after.
    f.t.dialogs.answers << Dialogs::Answer(answer);
    TrayIcon tray;
    MainWindow w(f.ctx(), tray);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QAction* fileTop = nullptr;
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == QLatin1String("&File")) fileTop = a;
    QVERIFY(fileTop && fileTop->menu());
    QMenu* file = fileTop->menu();
    QAction* entry = nullptr;
    for (QAction* a : file->actions())
        if (a->text() == QLatin1String("Add My Current Listings")) entry = a;
    QVERIFY(entry);
    QVERIFY(entry->isEnabled());

    // The menu must be open before its entry can be clicked, hence the wait between the two
    // clicks.
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, w.menuBar()->actionGeometry(fileTop).center());
    QTRY_VERIFY(file->isVisible());
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(entry).center());

    QTRY_COMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages[0].title, QStringLiteral("Add My Listings"));
    QVERIFY(f.t.dialogs.messages[0].text.startsWith(QLatin1String("Items Found = 2\r\n")));
    QCOMPARE(f.site.requests(MockPage::Listings).size(), 1);
    // The count is read only once the channel is idle, so that an import still running cannot pass
    // for a cancelled one.
    QTRY_VERIFY(!f.ctx().site().Updating());
    QCOMPARE(int(f.items().ItemCount), added);
}

QTEST_MAIN(TestAddMyListingsMenu)
#include "tst_addmylistingsmenu.moc"
