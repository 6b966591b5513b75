// What the user asked for and the network refused says why: against the local site, closed or
// answering with an error status, or with no dial-up to be had, each action keeps its status
// text, writes its log line with the reason, and keeps that line, with its time, as the latest
// error for the status line, whose tooltip then shows it.
#include "FakeDialUp.h"
#include "ItemSiteFixture.h"
#include "OperationLog.h"
#include "bidding/FinalResult.h"
#include "bidding/Scheduler.h"
#include "connection/ManualConnect.h"
#include "feedback/Feedback.h"
#include "items/AddItem.h"
#include "items/AddMyListings.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "mainwindow/MainForm.h"
#include "site/PageChannel.h"
#include "update/VersionCheck.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kItem = QStringLiteral("1001");

// One item tracked and shown, the operation log open, and an empty update folder on the site.
struct Failing : ItemSiteFixture {
    Failing() {
        auction(kItem, QStringLiteral("Brass lamp"), 3 * 3600'000);
        ctx().main.ItemNumBox.setText(kItem);
        Add_Auction_Item(ctx(), kItem);
        Load_ItemGrid(ctx());
        items().SelRow = 1;
        site.setUpdateFolder(updates.path());
        SiteHosts::setAddress(ctx(), SiteHost::UpdateServer, site.baseUrl());
        ctx().ports.dialUp = &dial;
        OpLog::Open(ctx());
    }
    void closeSite() {
        TestSite::pointAt(ctx(), TestSite::refusingAddress());
        SiteHosts::setAddress(ctx(), SiteHost::UpdateServer, TestSite::refusingAddress());
    }
    // Runs the action; gives what its own status line shows afterwards.
    QString act(const QString& action) {
        if (action == QLatin1String("Update")) {
            Update_Selected_Item(ctx());
        } else if (action == QLatin1String("Update All")) {
            items().ManualUpdate = true;
            PageChannel::reserveRun(ctx());
            UpdateItems(ctx());
        } else if (action == QLatin1String("Check for Updates")) {
            Update::MnuTitleUpdateFile_Click(ctx());
        } else if (action == QLatin1String("Find All Transactions")) {
            Feedback::State st;
            Feedback::Form_Load(ctx(), st);
            Feedback::GetTrans_Click(ctx(), st);
            const QString shown = st.FBMsgLab.text();
            Feedback::Form_Unload(ctx(), st);
            return shown;
        } else if (action == QLatin1String("Connect")) {
            // A dial-up connection is chosen, but the machine has no dial-up to offer.
            WriteSetting(ctx(), QStringLiteral("TQRev12"), QStringLiteral("DUN"), QStringLiteral("ConName"),
                         QStringLiteral("Mobile"));
            ctx().connection.DialType = 1;
            dial.unavailable = QStringLiteral("no system bus");
            dial.dialScript = {{DialUp::CannotFindPhonebookEntry, 0}};
            MnuSubConnect_Click(ctx());
        } else if (action == QLatin1String("Final Result")) {
            // The bid was placed; this is the last try at reading how the auction ended.
            AuctionItem& item = items().AucItems[1];
            item.MaxBid = QStringLiteral("25.00");
            item.BidUser = QStringLiteral("buyer1");
            item.BidStatus = QStringLiteral("Bid Placed");
            ctx().bidding.RequestItemNum = kItem;
            ctx().bidding.BidTracks[kItem].ResultTries = Scheduler::kMaxRetries;
            PageChannel::reserve(ctx());
            UpdateBid(ctx());
        } else {
            MnuTitleAddMyListings_Click(ctx());
        }
        return t.status.text();
    }
    QStringList logLines() const { return logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

    QTemporaryDir updates;
    FakeDialUp dial{pump};
};

} // namespace

class TestErrorNote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFailedActionSaysWhy_data();
    void aFailedActionSaysWhy();
};

void TestErrorNote::aFailedActionSaysWhy_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status"); // the site's answer; 0: the site closed; -1: no site involved
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    const QString refused = QStringLiteral("Can Not Connect to the Server");
    const QString updateFailed = QStringLiteral(" - Update Failed for Item 1001 - ");
    QTest::newRow("Update") << "Update" << 0 << "Update Failed...." << updateFailed + refused;
    QTest::newRow("Update, an error status")
        << "Update" << 503 << "Update Failed...." << updateFailed + "HTTP Status 503 Service Unavailable";
    QTest::newRow("Update All") << "Update All" << 0 << "Update Error....." << updateFailed + refused;
    QTest::newRow("Update All, an error status")
        << "Update All" << 503 << "Update Error....." << updateFailed + "HTTP Status 503 Service Unavailable";
    QTest::newRow("Check for Updates") << "Check for Updates" << 0 << "Download Data Error!"
                                       << " - Version Check Failed - " + refused;
    QTest::newRow("Check for Updates, no version file")
        << "Check for Updates" << 404 << "Download Data Error!"
        << " - Version Check Failed - HTTP Status 404 Not Found";
    QTest::newRow("Add My Current Listings")
        << "Add My Current Listings" << 0 << "Downloading Current Listings...."
        << " - Add My Current Listings Failed - " + refused;
    QTest::newRow("Add My Current Listings, an error status")
        << "Add My Current Listings" << 500 << "Downloading Current Listings...."
        << " - Add My Current Listings Failed - HTTP Status 500 Internal Server Error";
    QTest::newRow("Find All Transactions") << "Find All Transactions" << 0 << "Sign In Failed...."
                                           << " - Sign In Failed - " + refused;
    QTest::newRow("Connect") << "Connect" << -1 << "Manual Dial Failed to Connect...."
                             << " - Manual Dial Failed to Connect - Dial-up Not Available: no system bus";
    // The grid rebuilt at the end shows the selected item's comment (none) on the line.
    const QString resultFailed = QStringLiteral(" - Final Bid Results Update Failed for Item 1001 - ");
    QTest::newRow("Final Result") << "Final Result" << 0 << "" << resultFailed + refused;
    QTest::newRow("Final Result, an error status")
        << "Final Result" << 503 << "" << resultFailed + "HTTP Status 503 Service Unavailable";
}

void TestErrorNote::aFailedActionSaysWhy() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    Failing f;
    if (status == 0) {
        f.closeSite();
    } else if (status > 0) {
        // The update folder is empty: its version file is not found.
        const QByteArray page = "<html><body>Not now</body></html>";
        f.site.setFault(MockPage::ViewItem, MockFault::error(status, page));
        f.site.setFault(MockPage::Listings, MockFault::error(status, page));
    }
    QCOMPARE(f.act(action), shown);
    const QStringList lines = f.logLines();
    QVERIFY2(!lines.isEmpty() && lines.last().endsWith(logged), qPrintable(f.logText()));
    // The status line keeps the log's line whole, its time included, and its tooltip shows it.
    QCOMPARE(f.t.status.lastError(), lines.last());
    QVERIFY(lines.last().size() > logged.size());
    QCOMPARE(MsgLabToolTip(f.ctx(), shown, false), lines.last());
}

QTEST_MAIN(TestErrorNote)
#include "tst_errornote.moc"
