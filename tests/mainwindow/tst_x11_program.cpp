// The whole program under Xvfb against the local site: an item added through the item-number
// box and the toolbar, a bid set in the bid dialog, placed at its lead time and recorded as won.
// About forty seconds of real time.
#include "Context.h"
#include "FreshFolders.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "OperationLog.h"
#include "Settings.h"
#include "bidding/ui/BidFormDialog.h"
#include "items/GridClicks.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/Cp1252.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bidSetInTheWindowIsPlacedAndWon();
};

namespace {
constexpr qint64 kLeadSeconds = 8;
// How late the post may reach the site after its moment. The program aims at 60 ms (the bid
// timing benchmark measures it, beside four CPU burners); the whole program on real time under
// Xvfb, beside other tests, is held to a few missed quarter-second ticks.
constexpr qint64 kLateMs = 1500;

// A message box here means a check refused the bid: close it so the test fails instead of hanging.
void dismissMessageBox() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        qWarning("unexpected message: %s", qPrintable(box->text()));
        box->reject();
    }
}

// Plays the user in the bid dialog once it is up (looked for every 50 ms): the maximum bid, then
// Enter Bid.
void fillBidFormWhenShown(const QString& amount, bool& done) {
    QTimer::singleShot(50, [amount, &done] {
        dismissMessageBox();
        auto* form = qobject_cast<BidFormDialog*>(QApplication::activeModalWidget());
        if (!form) {
            fillBidFormWhenShown(amount, done);
            return;
        }
        for (QLineEdit* e : form->findChildren<QLineEdit*>())
            if (e->maxLength() == 10) {
                e->setText(amount);
                Q_EMIT e->textEdited(amount);
            }
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Enter Bid")) {
                done = true;
                QTimer::singleShot(300, dismissMessageBox);
                b->click();
                return;
            }
    });
}
} // namespace

void TestProgram::bidSetInTheWindowIsPlacedAndWon() {
    FreshFolders fresh;

    MockSite site;
    QVERIFY(site.start());
    site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
    MockAuction lot;
    lot.item = QStringLiteral("9001");
    lot.title = QStringLiteral("Brass Lamp");
    lot.seller = QStringLiteral("seller");
    lot.endUtcMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 30) * 1000;
    site.addAuction(lot);

    Program program;
    Context& ctx = program.ctx();
    LocalSite::pointAt(ctx, site);
    const QString options = QStringLiteral("Options");
    WriteSetting(ctx, kAppName, options, QStringLiteral("LastUser"), QStringLiteral("bidder"));
    WriteSetting(ctx, kAppName, options, QStringLiteral("Sound"), QStringLiteral("0"));
    // A permanent connection: the bid dialog asks nothing about dialling.
    WriteSetting(ctx, kAppName, options, QStringLiteral("AutoDialType"), QStringLiteral("2"));
    WriteSetting(ctx, kAppName, options, QStringLiteral("LastBidTime"), QString::number(kLeadSeconds));
    WriteSetting(ctx, kAppName, QStringLiteral("Locale"), QStringLiteral("CGI"),
                 site.baseUrl() + QLatin1Char('/'));
    WriteSetting(ctx, kAppName, QStringLiteral("Install"), QStringLiteral("Started"), QStringLiteral("1"));
    QVERIFY(General::StoreUserPass(ctx, QStringLiteral("bidder"), QStringLiteral("secret")));

    QVERIFY(program.start());
    MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ctx.settings.CurrentUser, QStringLiteral("bidder"));

    // Add the item as a user does: its number into the box, then the toolbar's Add.
    window.itemNumBox()->setFocus();
    QTest::keyClicks(window.itemNumBox(), QStringLiteral("9001"));
    window.toolbarAction(QStringLiteral("Add"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(FindItemIndex(ctx, QStringLiteral("9001")) > 0 && !ctx.site().DLBusy(), 15000);
    QCOMPARE(ctx.items.GridCount, qint16(1));

    // A click on the row's "My Bid" cell opens the bid dialog.
    bool entered = false;
    fillBidFormWhenShown(QStringLiteral("25.00"), entered);
    ctx.main.ItemGrid.setRow(1);
    ctx.main.ItemGrid.setCol(4);
    ItemGrid_MouseDown(ctx, 1, 0);
    ItemGrid_Click(ctx);
    // The dialog opens without a loop of its own: the user's part comes from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(entered, 10000);
    {
        const AuctionItem& it = ctx.items.AucItems[FindItemIndex(ctx, QStringLiteral("9001"))];
        QCOMPARE(it.MaxBid, QStringLiteral("25.00"));
        QCOMPARE(it.BidLead, qint32(kLeadSeconds));
        QCOMPARE(it.BidUser, QStringLiteral("bidder"));
    }

    // The program's own timers do the rest.
    auto won = [&] {
        const int i = FindItemIndex(ctx, QStringLiteral("9001"));
        return i > 0 && ctx.items.AucItems[i].BidStatus == QLatin1String("Completed");
    };
    QTRY_VERIFY_WITH_TIMEOUT(won(), 70000);

    const QList<MockRequest> posts = site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().value(QStringLiteral("user")), QStringLiteral("bidder"));
    const qint64 due = lot.endUtcMs - kLeadSeconds * 1000;
    QVERIFY2(posts.first().arrivalUtcMs >= due && posts.first().arrivalUtcMs < due + kLateMs,
             qPrintable(QString::number(posts.first().arrivalUtcMs - due)));
    QCOMPARE(site.auction(QStringLiteral("9001"))->bids.size(), 1);
    QCOMPARE(site.auction(QStringLiteral("9001"))->bids.first().amountCents, qint64(2500));
    QCOMPARE(ctx.items.AucItems[FindItemIndex(ctx, QStringLiteral("9001"))].HighBidder,
             QStringLiteral("bidder"));

    QFile log(OpLog::FilePath(ctx));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = Cp1252::decodeUtf8OrCp1252(log.readAll());
    QVERIFY(text.contains(QLatin1String(" - Program Start")));
    QVERIFY(text.contains(QLatin1String(" - End of Auction Update - Item 9001 - Bid Won")));
}

QTEST_MAIN(TestProgram)
#include "tst_x11_program.moc"
