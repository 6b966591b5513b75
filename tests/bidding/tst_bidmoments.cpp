// No exchange outlives the bid behind it, and no other work on the page channel holds a bid's
// sign-in: against the local site on the fake clock, whose time runs on while the site trickles a
// reply (BidFixture), so a slow page spans the bid's moments as it would in real time.
#include "BidFixture.h"
#include "MockPages.h"
#include "bidding/Scheduler.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/ItemRefresh.h"
#include "mainwindow/Commands.h"
#include "site/SiteSession.h"

#include <QTest>
#include <memory>

namespace {

// A page trickled this slowly takes far longer than any moment in these tests is away.
constexpr qint64 kTrickleBytesPerSecond = 100;
// Every exchange may last as long as the site's own limit of a slow page: only the bid's moments
// end one here.
constexpr int kLongExchangeMs = 300'000;

QList<qint64> arrivals(const MockSite& site, MockPage page, const QString& item = QString()) {
    QList<qint64> at;
    for (const MockRequest& r : site.requests(page))
        if (item.isEmpty() || r.value(QStringLiteral("item")).trimmed() == item) at << r.arrivalUtcMs;
    return at;
}

// The armed items of the fixture shown in the grid, as the main window shows them.
void showCategory(BidFixture& f) {
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Categories"), QStringLiteral("Cat A"),
                 QStringLiteral("1"));
    Load_Categories_Menu(f.ctx());
    Load_ItemGrid(f.ctx());
}

} // namespace

class TestBidMoments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTricklingAddGivesWayToABidsSignIn();
    void aTricklingFinalResultGivesWayToABidsSignIn();
    void aReviewTricklingPastItsMomentFails();
    void aPostTricklingPastTheEndIsNotConfirmed();
    void aRepostGoesWhenItsSignInEnds_data();
    void aRepostGoesWhenItsSignInEnds();
};

// The user adds an item whose page trickles; meanwhile another user arms a bid whose review is
// due 30 s later. The review's sign-in ends the add's exchange, the bid goes at its moment, and
// the add, handed back with its number, is made again once the bid is done.
void TestBidMoments::aTricklingAddGivesWayToABidsSignIn() {
    BidFixture f(true, 400, kLongExchangeMs);
    const QString added = QStringLiteral("7401");
    const QString armed = QStringLiteral("7402");
    f.offerForAdd(added);
    f.site.setFault(MockPage::ViewItem, MockFault::trickle(kTrickleBytesPerSecond, 1));
    qint64 moment = 0;
    QObject::connect(&f.site, &MockSite::requestArrived, &f.site, [&](int index) {
        if (moment != 0 || f.site.requestLog().at(index).page != MockPage::ViewItem) return;
        const int i = f.addArmed(armed, 100, 10);
        f.item(i).BidUser = QStringLiteral("rival");
        moment = *BidChannels::BidMomentUtc(f.ctx(), f.item(i));
    });
    Scheduler::RequestAdd(f.ctx(), added);
    QVERIFY(f.runUntil(
        [&] {
            const int i = FindItemIndex(f.ctx(), armed);
            return FindItemIndex(f.ctx(), added) > 0 && i > 0 &&
                   f.item(i).BidStatus == QLatin1String("Completed");
        },
        400'000));

    // The review's sign-in came 30 s after the add began, as the add's page was still coming.
    const QList<qint64> pages = arrivals(f.site, MockPage::ViewItem, added);
    QCOMPARE(pages.size(), 2);
    const QList<MockRequest> signIns = f.signInPosts(false);
    QCOMPARE(signIns.size(), 1);
    QCOMPARE(signIns.first().value(QStringLiteral("userid")), QStringLiteral("rival"));
    const qint64 review = moment - 60'000;
    QVERIFY2(signIns.first().arrivalUtcMs >= review && signIns.first().arrivalUtcMs < review + 1000,
             qPrintable(QString::number(signIns.first().arrivalUtcMs - review)));
    QCOMPARE(f.logCount(QStringLiteral(" - Download Stopped, a Bid Needs the Channel")), 1);
    // The bid at its moment.
    const QList<qint64> posts = arrivals(f.site, MockPage::BidPost, armed);
    QCOMPARE(posts.size(), 1);
    QVERIFY2(posts.first() >= moment && posts.first() < moment + 60,
             qPrintable(QString::number(posts.first() - moment)));
    QCOMPARE(
        f.logCount(QStringLiteral(" - End of Auction Update - Item ") + armed + QStringLiteral(" - Bid Won")),
        1);
    // The add again once the bid is done, with its number, failing nothing.
    QVERIFY(pages[1] > posts.first());
    QCOMPARE(f.logCount(QStringLiteral("Add Item Failed")), 0);
    QVERIFY(f.ctx().bidding.AddNumbers.isEmpty());
    QVERIFY(!f.ctx().site().DLBusy());
}

// A final result's page trickles when a bid's review must sign in: the read gives way, counts no
// try, and is made again after the bid.
void TestBidMoments::aTricklingFinalResultGivesWayToABidsSignIn() {
    BidFixture f(true, 400, kLongExchangeMs);
    const QString ended = QStringLiteral("7411");
    const QString armed = QStringLiteral("7412");
    const int e = f.addArmed(ended, 5, 10);
    f.item(e).BidLead = 0;
    f.item(e).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(ended, QStringLiteral("bidder"), 2000);
    f.site.setFault(MockPage::ViewItem, MockFault::trickle(kTrickleBytesPerSecond, 1));
    qint64 moment = 0;
    QObject::connect(&f.site, &MockSite::requestArrived, &f.site, [&](int index) {
        if (moment != 0 || f.site.requestLog().at(index).page != MockPage::ViewItem) return;
        const int i = f.addArmed(armed, 80, 10);
        f.item(i).BidUser = QStringLiteral("rival");
        moment = *BidChannels::BidMomentUtc(f.ctx(), f.item(i));
    });
    QVERIFY(f.runUntil(
        [&] {
            const int i = FindItemIndex(f.ctx(), armed);
            return f.item(FindItemIndex(f.ctx(), ended)).BidStatus == QLatin1String("Completed") && i > 0 &&
                   f.item(i).BidLead == 0;
        },
        200'000));
    const QList<qint64> posts = arrivals(f.site, MockPage::BidPost, armed);
    QCOMPARE(posts.size(), 1);
    QVERIFY2(posts.first() >= moment && posts.first() < moment + 60,
             qPrintable(QString::number(posts.first() - moment)));
    const QList<qint64> reads = arrivals(f.site, MockPage::ViewItem, ended);
    QCOMPARE(reads.size(), 2);
    QVERIFY(reads[1] > f.signInPosts(false).first().arrivalUtcMs);
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results Not Read for Item ") + ended), 0);
    QCOMPARE(
        f.logCount(QStringLiteral(" - End of Auction Update - Item ") + ended + QStringLiteral(" - Bid Won")),
        1);
    QVERIFY(!f.ctx().site().DLBusy());
}

// The review's reply trickles past the bid's moment: the review ends there, as a review that
// failed, and no bid is posted late.
void TestBidMoments::aReviewTricklingPastItsMomentFails() {
    BidFixture f(true, 400, kLongExchangeMs);
    const QString num = QStringLiteral("7421");
    QVERIFY(f.signIn());
    f.addArmed(num, 75, 10);
    const qint64 moment = *BidChannels::BidMomentUtc(f.ctx(), f.item(1));
    f.site.setFault(MockPage::BidReview, MockFault::trickle(kTrickleBytesPerSecond));
    qint64 failedAt = -1;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text.startsWith(QLatin1String("Bid Validation Failed for Item ")) && failedAt < 0)
            failedAt = f.now();
    });
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Validation Failed"); }, 90'000));
    QVERIFY2(failedAt >= moment && failedAt < moment + 250, qPrintable(QString::number(failedAt - moment)));
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(f.site.requests(MockPage::BidReview).size(), 1);
    QCOMPARE(f.site.postCount(num), 0);
    const QString why = QStringLiteral("Error # 12002 - No Reply by the Bid's Moment");
    QCOMPARE(f.t.status.text(),
             QStringLiteral("Bid Validation Failed for Item ") + num + QStringLiteral(" - ") + why);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validation Failed for Item ") + num), 1);
    QCOMPARE(
        f.logCount(QStringLiteral(" - Bid Request Failed for Item ") + num + QStringLiteral(" - ") + why), 1);
}

// The post's reply trickles past the auction's end: the post ends there, not confirmed, and the
// final result tells what the site took.
void TestBidMoments::aPostTricklingPastTheEndIsNotConfirmed() {
    BidFixture f(true, 400, kLongExchangeMs);
    const QString num = QStringLiteral("7431");
    QVERIFY(f.signIn());
    f.addArmed(num, 75, 10);
    const qint64 end = *BidChannels::BidMomentUtc(f.ctx(), f.item(1)) + 10'000;
    f.site.setFault(MockPage::BidPost, MockFault::trickle(kTrickleBytesPerSecond, 1));
    qint64 endedAt = -1;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text.startsWith(QLatin1String("Bid Not Confirmed for Item ")) && endedAt < 0) endedAt = f.now();
    });
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 120'000));
    QVERIFY2(endedAt >= end && endedAt < end + 250, qPrintable(QString::number(endedAt - end)));
    QCOMPARE(f.site.postCount(num), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Not Confirmed for Item ") + num +
                        QStringLiteral(" - Error # 12002 - No Reply by the Auction's End")),
             1);
    QCOMPARE(
        f.logCount(QStringLiteral(" - End of Auction Update - Item ") + num + QStringLiteral(" - Bid Won")),
        1);
}

void TestBidMoments::aRepostGoesWhenItsSignInEnds_data() {
    QTest::addColumn<bool>("refreshing"); // a one-item refresh trickles on the page channel meanwhile
    QTest::newRow("the page channel free") << false;
    QTest::newRow("a one-item refresh on the page channel") << true;
}

// The post's reply is the sign-in page: the user is signed in again at once, taking the page
// channel from work that yields to bids, and the post goes again as that sign-in ends, not at the
// scheduler's next tick.
void TestBidMoments::aRepostGoesWhenItsSignInEnds() {
    QFETCH(bool, refreshing);
    BidFixture f(true, 400, kLongExchangeMs);
    const QString num = QStringLiteral("7301");
    const QString other = QStringLiteral("7302");
    QVERIFY(f.signIn());
    f.addArmed(num, 75, 10);
    f.addArmed(other, 3600, 0);
    const qint64 moment = *BidChannels::BidMomentUtc(f.ctx(), f.item(1));
    showCategory(f);
    const QByteArray signInPage = MockPages::signInPage(QString(), QString()).toUtf8();
    f.site.setFault(MockPage::BidPost, MockFault::error(200, signInPage, 1));
    // A second before the moment the user refreshes the other item, whose page trickles.
    std::unique_ptr<PumpTimer> refresh;
    if (refreshing) {
        f.site.setFault(MockPage::ViewItem, MockFault::trickle(kTrickleBytesPerSecond, 1));
        refresh = std::make_unique<PumpTimer>(f.pump, moment - 1000 - f.now(), [&] {
            f.ctx().items.SelRow = qint16(GridRowOfItem(f.ctx(), FindItemIndex(f.ctx(), other)));
            Toolbar1_ButtonClick(f.ctx(), QStringLiteral("UpdateItem"));
        });
        refresh->setSingleShot(true);
        refresh->setEnabled(true);
    }
    QVERIFY(f.runUntil(
        [&] { return f.item(FindItemIndex(f.ctx(), num)).BidStatus == QLatin1String("Bid Placed"); },
        80'000));
    const QList<qint64> posts = arrivals(f.site, MockPage::BidPost);
    QCOMPARE(posts.size(), 2);
    QVERIFY2(posts[0] >= moment && posts[0] < moment + 60, qPrintable(QString::number(posts[0] - moment)));
    // The sign-in at the instant the first reply came, the post again at the instant it ended.
    const QList<qint64> pages = arrivals(f.site, MockPage::SignInPage);
    const QList<qint64> forms = arrivals(f.site, MockPage::SignInPost);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(forms.size(), 2);
    QCOMPARE(pages[1], posts[0]);
    QCOMPARE(posts[1], forms[1]);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item ") + num +
                        QStringLiteral(" - Sign In Page")),
             1);
    if (refreshing) {
        // The refresh gave way: its page was cut, nothing failed, and the channel is free again.
        QCOMPARE(arrivals(f.site, MockPage::ViewItem, other).size(), 1);
        QVERIFY(arrivals(f.site, MockPage::ViewItem, other).first() < posts[0]);
        QCOMPARE(f.logCount(QStringLiteral(" - Download Stopped, a Bid Needs the Channel")), 1);
        QCOMPARE(f.logCount(QStringLiteral(" - Update Failed")), 0);
        QVERIFY(!f.ctx().items.SingleUpdateBusy);
    }
    QVERIFY(!f.ctx().site().DLBusy());
}

QTEST_GUILESS_MAIN(TestBidMoments)
#include "tst_bidmoments.moc"
