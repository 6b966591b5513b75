// What the user asked for and the network refused says why: against the local site, closed or
// answering with an error status, each action keeps its status text, writes its log line with
// the reason, and keeps that line, with its time, as the latest error for the status line.
#include "ItemSiteFixture.h"
#include "OperationLog.h"
#include "items/AddItem.h"
#include "items/AddMyListings.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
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
        Add_Auction_Item(ctx());
        Load_ItemGrid(ctx());
        items().SelRow = 1;
        site.setUpdateFolder(updates.path());
        SiteHosts::setAddress(ctx(), SiteHost::UpdateServer, site.baseUrl());
        OpLog::Open(ctx());
    }
    void closeSite() {
        TestSite::pointAt(ctx(), TestSite::refusingAddress());
        SiteHosts::setAddress(ctx(), SiteHost::UpdateServer, TestSite::refusingAddress());
    }
    void act(const QString& action) {
        if (action == QLatin1String("Update")) {
            Update_Selected_Item(ctx());
        } else if (action == QLatin1String("Update All")) {
            items().ManualUpdate = true;
            PageChannel::reserveRun(ctx());
            UpdateItems(ctx());
        } else if (action == QLatin1String("Check for Updates")) {
            Update::MnuTitleUpdateFile_Click(ctx());
        } else {
            MnuTitleAddMyListings_Click(ctx());
        }
    }
    QStringList logLines() const { return logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

    QTemporaryDir updates;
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
    QTest::addColumn<int>("status"); // the site's answer; 0: the site closed
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    const QString refused = QStringLiteral("Can Not Connect to the Server");
    const QString updateFailed = QStringLiteral(" - Update Failed for Item 1001 - ");
    QTest::newRow("Update") << "Update" << 0 << "Update Failed...." << updateFailed + refused;
    QTest::newRow("Update, an error status")
        << "Update" << 503 << "Update Failed...." << updateFailed + "HTTP Status 503 Service Unavailable";
    QTest::newRow("Update All") << "Update All" << 0 << "Update Error....." << updateFailed + refused;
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
}

void TestErrorNote::aFailedActionSaysWhy() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    Failing f;
    if (status == 0) {
        f.closeSite();
    } else {
        // The update folder is empty: its version file is not found.
        const QByteArray page = "<html><body>Not now</body></html>";
        f.site.setFault(MockPage::ViewItem, MockFault::error(status, page));
        f.site.setFault(MockPage::Listings, MockFault::error(status, page));
    }
    f.act(action);
    QCOMPARE(f.t.status.text(), shown);
    const QStringList lines = f.logLines();
    QVERIFY2(!lines.isEmpty() && lines.last().endsWith(logged), qPrintable(f.logText()));
    // The status line keeps the log's line whole, its time included.
    QCOMPARE(f.t.status.lastError(), lines.last());
    QVERIFY(lines.last().size() > logged.size());
}

QTEST_MAIN(TestErrorNote)
#include "tst_errornote.moc"
