/*
 * Checks how the result of an ended auction is read from its item page, recorded, and carried over
 * to the other bids of its group. Some tests reserve the page channel, move the clock past the end
 * and call UpdateBid directly; others arm items and run the fixture until a condition holds,
 * leaving the reads and posts to the scheduler. A direct call needs RequestItemNum set and the
 * channel reserved first, and must leave the channel free again. A win, or a result that stays
 * unknown, withdraws the bids still to come in the group; a loss leaves them armed. The outcome is
 * judged by the item fields, the log, the status line, the sounds and the requests that reached
 * the mock site.
 */
#include "BidFixture.h"
#include "MockPages.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {
// The group of the won or unread item: 7001 (the item), 7002 and 7003 in its category with
// maximum bids, 7004 in its category without one, 7005 flagged in another category, 7006 in a
// category differing only in letter case, 7007 unflagged in the same category.
struct GroupFixture {
    // The order of the addArmed calls fixes the indexes the tests use: items count from 1, so
    // item(i) is 700i. The arguments are number, seconds to the end, lead, maximum bid, category
    // and InteliBid flag. Only 7001, with 5 s left, ends within readResult's 6 s; the others have
    // 300 s or more, so they are still running when the group is decided.
    GroupFixture() {
        f.addArmed(QStringLiteral("7001"), 5, 0, QStringLiteral("30.00"), QStringLiteral("Lamps"), 1);
        f.item(1).BidStatus = QStringLiteral("Bid Placed");
        f.addArmed(QStringLiteral("7002"), 300, 10, QStringLiteral("20.00"), QStringLiteral("Lamps"), 1);
        f.item(2).BidStatus = QStringLiteral("Bid Validated");
        // AutoDial 1 and Qty 2 differ from what a withdrawn bid holds (0 and 1), so cancelled(2)
        // can only pass if the withdrawal really reset both.
        f.item(2).AutoDial = 1;
        f.item(2).Qty = QStringLiteral("2");
        f.addArmed(QStringLiteral("7003"), 400, 10, QStringLiteral("21.00"), QStringLiteral("Lamps"), 1);
        f.addArmed(QStringLiteral("7004"), 500, 10, QString(), QStringLiteral("Lamps"), 1);
        f.addArmed(QStringLiteral("7005"), 500, 10, QStringLiteral("22.00"), QStringLiteral("Chairs"), 1);
        f.addArmed(QStringLiteral("7006"), 500, 10, QStringLiteral("23.00"), QStringLiteral("lamps"), 1);
        f.addArmed(QStringLiteral("7007"), 500, 10, QStringLiteral("24.00"), QStringLiteral("Lamps"), 0);
        f.ctx().bidding.RequestItem = 1;
        f.ctx().bidding.RequestItemNum = QStringLiteral("7001");
        // UpdateBid expects the channel to be reserved already, and it is free again afterwards. A
        // test that reads a second time must reserve again, and one that leaves the read to the
        // scheduler must release this reservation first.
        PageChannel::reserve(f.ctx());
    }
    // A withdrawal resets five fields together, so a half-done one fails here. Item 4 has no
    // maximum bid from the start but keeps IntelliBid 1 and lead 10, so it counts as neither
    // cancelled nor untouched; tests look at its flag directly.
    bool cancelled(int i) {
        const AuctionItem& it = f.item(i);
        return it.MaxBid.isEmpty() && it.BidLead == 0 && it.Qty == QLatin1String("1") && it.AutoDial == 0 &&
               it.IntelliBid == 0;
    }
    // Works only for items armed with lead 10 and a maximum bid. It is false for item 1, whose
    // lead is 0, and for item 4, which has no maximum.
    bool untouched(int i) { return !f.item(i).MaxBid.isEmpty() && f.item(i).BidLead == 10; }
    // 7001's final result, read once its auction has ended.
    void readResult() {
        // 6000 ms against an end 5 s away puts the read 1 s after the end. A second call moves the
        // clock on by another 6 s.
        f.clock.advance(6000);
        UpdateBid(f.ctx());
    }
    // With false the tests drive UpdateBid themselves. The one group test that needs the scheduler
    // calls Scheduler::openTimers on its own.
    BidFixture f{false};
};
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row.
// Each test builds its own fixture on the stack, so nothing carries over from one row or test to
// the next.
class TestFinalResult : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void winnerTest_data();
    void winnerTest();
    void wonIntelliBidCancelsItsGroup();
    void lostIntelliBidKeepsItsGroup();
    void wonIntelliBidKeepsTheBidsOfEndedMembers_data();
    void wonIntelliBidKeepsTheBidsOfEndedMembers();
    void emptyHighBidderCancelsTheGroup();
    void unreadResultIsRetriedThenFails();
    void anUnreadResultSaysWhyAndShowsTheAuctionEnded();
    void aPageThatIsNotTheItemsIsNotRead_data();
    void aPageThatIsNotTheItemsIsNotRead();
    void anEndedPartnerIsReadBeforeTheNextMemberBids_data();
    void anEndedPartnerIsReadBeforeTheNextMemberBids();
    void aPartnerEndingJustBeforeTheMomentLeavesThePostOnTime();
    void aPartnersUnreadPageIsReadAgainBeforeTheMoment_data();
    void aPartnersUnreadPageIsReadAgainBeforeTheMoment();
    void threeMembersEndingSecondsApartWinOnce();
    void aMemberWaitsForItsEndedPartnersResult_data();
    void aMemberWaitsForItsEndedPartnersResult();
    void aPageStillShowingTheAuctionRunningRecordsNothing();
    void aResultThePageCannotTellIsNoLoss_data();
    void aResultThePageCannotTellIsNoLoss();
    void deletedItemIsDropped();
    void realParsersReadTheSitesPage();
    void pageCopyNeedsAPlainItemNumber();
};

// The comparison ignores letter case and surrounding blanks. Equal texts are still no win when
// they are empty or one of the placeholders a page shows in place of a bidder, which is why the
// last four rows use the same text on both sides and expect false.
void TestFinalResult::winnerTest_data() {
    QTest::addColumn<QString>("highBidder");
    QTest::addColumn<QString>("bidUser");
    QTest::addColumn<bool>("won");
    QTest::newRow("same") << "bidder"
                          << "bidder" << true;
    QTest::newRow("letter case") << "Bidder"
                                 << "bIDDER" << true;
    QTest::newRow("blanks") << " bidder "
                            << "bidder" << true;
    QTest::newRow("another") << "rival"
                             << "bidder" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("no bids yet") << "No Bids Yet"
                                 << "No Bids Yet" << false;
    // The two sides differ in case here, so this row would count as a win under the plain
    // comparison; it shows that the placeholder is ruled out separately.
    QTest::newRow("dutch") << "Dutch Auction"
                           << "dutch auction" << false;
    QTest::newRow("buy it now") << "Buy It Now Auction"
                                << "Buy It Now Auction" << false;
}

void TestFinalResult::winnerTest() {
    QFETCH(QString, highBidder);
    QFETCH(QString, bidUser);
    QFETCH(bool, won);
    QCOMPARE(FinalResult::IsBidWon(highBidder, bidUser), won);
}

// Covers the whole path of a win: the result is recorded, the group's other bids are withdrawn,
// the outcome is reported, the page copy is written and the list is saved. Items 4 to 7 each miss
// one condition of membership, so together they show that category, exact letter case, flag and
// maximum bid all count.
void TestFinalResult::wonIntelliBidCancelsItsGroup() {
    GroupFixture g;
    WriteSetting(g.f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"),
                 "1");
    g.f.item(1).BidUser = QStringLiteral(" BIDDER"); // IDs are the same whatever their case
    // The user's own bid is put on the mock site through the same call as a rival's; only the name
    // tells them apart.
    g.f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("bidder"), 3000);
    g.readResult();
    QCOMPARE(g.f.item(1).BidStatus, QStringLiteral("Completed"));
    QCOMPARE(g.f.item(1).HighBidder, QStringLiteral("bidder"));
    QCOMPARE(g.f.item(1).NumBids, QStringLiteral("1"));
    // The winner's own flag is cleared as well, so the finished item no longer counts as a member
    // of the group.
    QCOMPARE(g.f.item(1).IntelliBid, qint16(0));
    QVERIFY(g.cancelled(2));
    QCOMPARE(g.f.item(2).BidStatus, QStringLiteral("Bid Validated")); // disarmed, status kept
    QVERIFY(g.cancelled(3));
    QCOMPARE(g.f.item(4).IntelliBid, qint16(1)); // no maximum bid: not a group member
    QVERIFY(g.untouched(5));
    QVERIFY(g.untouched(6));
    QVERIFY(g.untouched(7));
    QCOMPARE(
        g.f.logCount(QStringLiteral(" - InteliBid Option Set - Bid Won, Cancelling Remaining InteliBids")),
        1);
    QCOMPARE(g.f.logCount(QStringLiteral(" - End of Auction Update - Item 7001 - Bid Won")), 1);
    // The result is on the status line too, for a user without a tray.
    QCOMPARE(g.f.t.status.text(), QStringLiteral("End of Auction Update - Item 7001 - Bid Won"));
    // The sound is played only because the Sound option was written above; the count is the number
    // of times a win repeats it.
    QCOMPARE(g.f.t.sound.played.filter(QStringLiteral("Win")).size(), 3);
    // The reservation made in GroupFixture must be gone, or no later page could be fetched.
    QVERIFY(!g.f.ctx().site().DLBusy());
    QVERIFY(QFile::exists(g.f.t.programDir() + QStringLiteral("/Saved Items/7001.html")));
    // Saved with the list.
    g.f.ctx().items.AucItems.resize(1);
    // Cutting the list to one entry leaves just slot 0, as items count from 1. What cancelled(2)
    // sees next can therefore only come from the saved file, which proves the withdrawal was
    // written and not merely held in memory.
    Load_Auction_Items(g.f.ctx());
    QVERIFY(g.cancelled(2));
}

// The counterpart of the won case with the same group and only the bidder's name changed: the item
// is closed just the same, but the other members keep their bids, since the user still wants one
// of the lots.
void TestFinalResult::lostIntelliBidKeepsItsGroup() {
    GroupFixture g;
    WriteSetting(g.f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"),
                 "1");
    g.f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("rival"), 3000);
    g.readResult();
    QCOMPARE(g.f.item(1).BidStatus, QStringLiteral("Completed"));
    QVERIFY(g.untouched(2));
    QVERIFY(!g.f.item(2).MaxBid.isEmpty());
    QVERIFY(!g.f.item(3).MaxBid.isEmpty());
    QCOMPARE(g.f.logCount(QStringLiteral(" - End of Auction Update - Item 7001 - Bid Lost")), 1);
    QCOMPARE(g.f.t.status.text(), QStringLiteral("End of Auction Update - Item 7001 - Bid Lost"));
    QCOMPARE(g.f.t.sound.played.filter(QStringLiteral("Lose")).size(), 2);
}

// The status decides first and the end second. Completed, Bid Placed and Validation Failed have no
// bid left to withdraw, so their values stay as a record even with 200 s to run. An empty status
// counts as still to come only while the auction runs: 200 s ahead is withdrawn, 5 s past is kept.
void TestFinalResult::wonIntelliBidKeepsTheBidsOfEndedMembers_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("endInSecs");
    QTest::addColumn<bool>("withdrawn");
    QTest::newRow("lost earlier") << "Completed" << qint64(-300) << false;
    QTest::newRow("placed, still running") << "Bid Placed" << qint64(200) << false;
    QTest::newRow("validation failed") << "Validation Failed" << qint64(200) << false;
    QTest::newRow("ended without a status") << "" << qint64(-5) << false;
    // Still armed: the scheduler posts it until it closes the item, 10 s after the end.
    QTest::newRow("validating, ended") << "Validating Bid" << qint64(-5) << true;
    QTest::newRow("validated, ended") << "Bid Validated" << qint64(-5) << true;
    QTest::newRow("to come") << "" << qint64(200) << true;
    QTest::newRow("pending") << "BidPending" << qint64(200) << true;
    QTest::newRow("validating") << "Validating Bid" << qint64(200) << true;
    QTest::newRow("validated") << "Bid Validated" << qint64(200) << true;
}

void TestFinalResult::wonIntelliBidKeepsTheBidsOfEndedMembers() {
    QFETCH(QString, status);
    QFETCH(qint64, endInSecs);
    QFETCH(bool, withdrawn);
    GroupFixture g;
    // The eighth item matches 7001 in category and flag and has a maximum bid, so it is a full
    // group member and only its status and end can make a difference.
    const int member = g.f.addArmed(QStringLiteral("7008"), endInSecs, 10, QStringLiteral("55.00"),
                                    QStringLiteral("Lamps"), 1);
    g.f.item(member).BidStatus = status;
    g.f.item(member).Qty = QStringLiteral("2");
    g.f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("bidder"), 3000);
    g.readResult();
    QCOMPARE(g.f.item(1).BidStatus, QStringLiteral("Completed"));
    // A control: 7003 is an ordinary waiting member, so its withdrawal shows that the group was
    // cancelled at all. Without it, the rows expecting a kept bid would also pass if nothing had
    // happened.
    QVERIFY(g.cancelled(3));
    QCOMPARE(g.cancelled(member), withdrawn);
    // A false cancelled() may still hide a partly reset item, because one field left over is
    // enough for it. The kept fields are therefore compared one by one.
    if (!withdrawn) {
        const AuctionItem& it = g.f.item(member);
        QCOMPARE(it.MaxBid, QStringLiteral("55.00"));
        QCOMPARE(it.IntelliBid, qint16(1));
        QCOMPARE(it.Qty, QStringLiteral("2"));
        QCOMPARE(it.BidStatus, status);
    }
}

void TestFinalResult::emptyHighBidderCancelsTheGroup() {
    GroupFixture g;
    // The item's page with its bid but without the high bidder's row: no high bidder is read.
    g.f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("rival"), 3000);
    // The hook sees every request to the mock site. An empty MockFault lets a page through as
    // usual; for an item page, the site's own page is built for the time and user of the request,
    // one row is cut out, and the rest is served with status 200 so that it passes as a normal
    // reply.
    g.f.site.setRequestFault([&g](const MockRequest& r) {
        if (r.page != MockPage::ViewItem) return MockFault{};
        QString page = MockPages::itemPage(g.f.site.model(), *g.f.site.auction(QStringLiteral("7001")),
                                           r.arrivalUtcMs, r.sessionUser);
        // The label depends on whether the auction is running or over, hence both words. The dot
        // does not match a line break, so the cut stays within this one table row.
        page.remove(QRegularExpression(QStringLiteral("<tr><td>(High|Winning) bidder:.*</tr>\r\n")));
        return MockFault::error(200, page.toUtf8());
    });
    g.readResult();
    QCOMPARE(g.f.item(1).BidStatus, QStringLiteral("Completed"));
    QVERIFY(g.cancelled(2));
    QVERIFY(g.cancelled(3));
    // An empty high bidder does not pass IsBidWon, so the result line says Bid Lost. Yet unlike a
    // plain loss the group is cancelled, because nobody knows whether the user won and a further
    // bid might buy a second lot.
    QCOMPARE(g.f.logCount(QStringLiteral(
                 " - InteliBid Set - Failed to Retrieve High Bidder, Cancelling Remaining InteliBids")),
             1);
    QCOMPARE(g.f.logCount(QStringLiteral(" - Bid Lost")), 1);
}

// Runs the retry rule through the scheduler: one read and three retries, 4 requests in all, give
// three lines that say Trying Again and one that says Failed. The three gaps of at least 10 s need
// 30 s or more, which fits the 60 s limit.
void TestFinalResult::unreadResultIsRetriedThenFails() {
    GroupFixture g;
    BidFixture& f = g.f;
    // Undoes what GroupFixture prepared for a direct call. With the channel still held or an item
    // still requested, the scheduler could not choose 7001 by itself.
    PageChannel::Lease::reserved(f.ctx()).release();
    f.ctx().bidding.RequestItemNum.clear();
    Scheduler::openTimers(f.ctx());
    f.site.setFault(MockPage::ViewItem, MockFault::empty());
    // Keep the other group items out of their windows: only the ended item matters here.
    for (int i = 2; i <= f.ctx().items.ItemCount; ++i)
        f.item(i).BidLead = 0;
    // Stands for the last price known before the end. The empty replies must leave it as it is,
    // which is compared after the last try.
    f.item(1).HighBid = QStringLiteral("US 5.00");
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 60'000));
    const QList<MockRequest> views = f.site.requests(MockPage::ViewItem);
    QCOMPARE(views.size(), 4);
    for (int n = 1; n < views.size(); ++n)
        QVERIFY(views[n].arrivalUtcMs - views[n - 1].arrivalUtcMs >= 10'000);
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results Not Read for Item 7001, Trying Again")), 3);
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results Update Failed for Item 7001")), 1);
    QCOMPARE(f.logCount(
                 QStringLiteral(" - InteliBid Option Set - Update Failed, Cancelling Remaining InteliBids")),
             1);
    QCOMPARE(f.item(1).HighBid, QStringLiteral("US 5.00"));
    // The leads were set to 0 above, so cancelled() would prove less here; the maximum bid is the
    // field that shows the withdrawal.
    QVERIFY(f.item(3).MaxBid.isEmpty());
    QVERIFY(!f.ctx().site().DLBusy());
    QVERIFY(f.t.sound.played.isEmpty());
}

// The last try gives up: its line says why, and the row no longer shows a bid still set on an
// auction that has ended.
void TestFinalResult::anUnreadResultSaysWhyAndShowsTheAuctionEnded() {
    BidFixture f(false);
    Context& ctx = f.ctx();
    // The grid reads the amounts in the user's number format.
    General::LoadLocaleValues(ctx);
    f.addArmed(QStringLiteral("7001"), 5, 0, QStringLiteral("30.00"));
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.item(1).HighBid = QStringLiteral("US 5.00");
    f.item(1).NumBids = QStringLiteral("1");
    f.item(1).HighBidder = QStringLiteral("rival");
    // The grid shows the items of the current category, so this caption and CurCategory must match
    // the item's category for it to get a row.
    ctx.main.MnuSubSelectAucCat.setCaption(0, QStringLiteral("Cat A"));
    ctx.items.CurCategory = 0;
    Load_ItemGrid(ctx);
    const GridModel& grid = ctx.main.ItemGrid;
    // The starting point: the row shows a bid still set. Without this check, the colours compared
    // after the failure could pass without any change having taken place.
    QCOMPARE(grid.backColor(1, 1), GridModel::Color(ctx.settings.BidSetColor));

    f.site.setFault(MockPage::ViewItem, MockFault::empty());
    ctx.bidding.RequestItemNum = QStringLiteral("7001");
    // The tries already used are set to the limit, so the single UpdateBid below is the last one
    // and closes the item instead of asking for another try.
    ctx.bidding.BidTracks[QStringLiteral("7001")].ResultTries = Scheduler::kMaxRetries;
    f.clock.advance(6000);
    PageChannel::reserve(ctx);
    UpdateBid(ctx);

    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    const QString line = f.logLines().last();
    QVERIFY2(line.endsWith(
                 QStringLiteral(" - Final Bid Results Update Failed for Item 7001 - The Reply Is Empty")),
             qPrintable(line));
    // The status line must carry the whole log line, time and reason included, so the user learns
    // of the failure without opening the log.
    QCOMPARE(f.t.status.lastError(), line);
    QCOMPARE(ctx.items.GridIndex.value(1), 1);
    // The columns that marked the set bid go back to the default colour. Column 2 shows the outbid
    // colour instead: the stored high bidder is a rival, and the unread page brought no newer
    // name.
    for (int c : {1, 3, 4, 5})
        QCOMPARE(grid.backColor(1, c), GridModel::Color());
    QCOMPARE(grid.backColor(1, 2), GridModel::Color(ctx.settings.OutBidColor));
}

// The number after the star is how many item pages the fault hits. With *1 the first read fails
// and the next gets the real page, which is what the second half of the test relies on.
void TestFinalResult::aPageThatIsNotTheItemsIsNotRead_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("error status") << "statuspage:500*1"
                                  << "HTTP Status 500 Internal Server Error";
    QTest::newRow("another item's page") << "otheritem:7002*1"
                                         << "Page Shows Item 7002";
}

void TestFinalResult::aPageThatIsNotTheItemsIsNotRead() {
    QFETCH(QString, fault);
    QFETCH(QString, refusal);
    GroupFixture g;
    BidFixture& f = g.f;
    // 7002 is won by the user: read as 7001's page it would end 7001 "won" and cancel the group.
    f.site.placeRivalBid(QStringLiteral("7002"), QStringLiteral("bidder"), 2000);
    f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("rival"), 3000);
    f.item(1).HighBid = QStringLiteral("US 5.00");
    // setFaultRule returns whether it accepted the rule. Checking it keeps a mistyped rule from
    // letting the test run against a site without faults.
    QVERIFY(f.site.setFaultRule(QStringLiteral("item=") + fault, nullptr));
    g.readResult();
    QCOMPARE(f.logCount(QStringLiteral(" - Item Page Refused for Item 7001 - ") + refusal), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results Not Read for Item 7001, Trying Again")), 1);
    // The item stays at Bid Placed and not Completed, since only then is its result asked for
    // again.
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
    QCOMPARE(f.item(1).HighBid, QStringLiteral("US 5.00"));
    QVERIFY(g.untouched(3));
    QVERIFY(!f.ctx().site().DLBusy());
    // The next read gets the item's own page.
    PageChannel::reserve(f.ctx());
    g.readResult();
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    QCOMPARE(f.item(1).HighBidder, QStringLiteral("rival"));
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7001 - Bid Lost")), 1);
    QVERIFY(g.untouched(3));
}

// With lead 10 the member's moment to bid is its end less 10 s: 65 puts it 55 s ahead, 8 puts it 2
// s in the past with the post overdue, and -3 puts it 13 s in the past with the auction itself
// already over.
void TestFinalResult::anEndedPartnerIsReadBeforeTheNextMemberBids_data() {
    QTest::addColumn<QString>("partnerStatus"); // what the partner waits in when its group member is due
    QTest::addColumn<bool>("won");
    QTest::addColumn<qint64>("endInSecs"); // of the member still to bid, lead 10
    QTest::newRow("won, member due for validation") << "BidPending" << true << qint64(65);
    QTest::newRow("won, member due for its post") << "Bid Validated" << true << qint64(8);
    QTest::newRow("lost, member due for validation") << "BidPending" << false << qint64(65);
    QTest::newRow("lost, member due for its post") << "Bid Validated" << false << qint64(8);
    // Its end passed while it waited; its post would still go until the item closes.
    QTest::newRow("won, member ended, its post still due") << "Bid Validated" << true << qint64(-3);
}

// A member may bid only once the result of its ended partner is known, or the user could win two
// lots of one group. The test therefore wants the partner's item page as the very first request of
// all, before any review or post for the member.
void TestFinalResult::anEndedPartnerIsReadBeforeTheNextMemberBids() {
    QFETCH(QString, partnerStatus);
    QFETCH(bool, won);
    QFETCH(qint64, endInSecs);
    // 7001 ended 15 s ago with the user's bid placed and no result read yet; 7002 of its group is
    // inside its window, where the result pass does not run.
    BidFixture f;
    f.addArmed(QStringLiteral("7001"), 60, 0, QStringLiteral("30.00"), QStringLiteral("Lamps"), 1);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("bidder"), 3000);
    if (!won) f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("rival"), 4000);
    // The bids go in while the auction still has 60 s to run, and only then is its end moved to 15
    // s ago. The site and the list each hold their own end time, so both are changed.
    f.site.setEnd(QStringLiteral("7001"), f.now() - 15'000);
    f.item(1).EndTime = General::FormatItemEndTime(f.ctx(), f.now() - 15'000);
    f.addArmed(QStringLiteral("7002"), endInSecs, 10, QStringLiteral("20.00"), QStringLiteral("Lamps"), 1);
    // The column partnerStatus is written to 7002, the member still to bid; 7001 stays at Bid
    // Placed in all rows.
    f.item(2).BidStatus = partnerStatus;
    f.ctx().bidding.BidPending = true;
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 5000));
    // BidLead reaches 0 both when the bid is withdrawn and when it has been posted, so this waits
    // for a decision of either kind. 90 s leaves room for the row whose moment is 55 s away.
    QVERIFY(f.runUntil([&] { return f.item(2).BidLead == 0; }, 90'000));
    const QList<MockRequest> log = f.site.requestLog();
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.first().page, MockPage::ViewItem);
    QCOMPARE(log.first().value(QStringLiteral("item")), QStringLiteral("7001"));
    QCOMPARE(f.logCount(QStringLiteral(" - InteliBid Set - Reading Final Bid Results for Item 7001 Before "
                                       "Bidding on Item 7002")),
             1);
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7001 - Bid ") +
                        (won ? QStringLiteral("Won") : QStringLiteral("Lost"))),
             1);
    if (won) {
        // Withdrawn as the won result has it: neither reviewed nor posted.
        QCOMPARE(f.item(2).MaxBid, QString());
        QCOMPARE(f.item(2).IntelliBid, qint16(0));
        QCOMPARE(f.site.requests(MockPage::BidReview).size(), 0);
        QCOMPARE(f.site.postCount(QStringLiteral("7002")), 0);
    } else {
        QCOMPARE(f.item(2).MaxBid, QStringLiteral("20.00"));
        QCOMPARE(f.site.postCount(QStringLiteral("7002")), 1);
    }
}

// Times from the start: 7011 ends at 3 s, and 7012 ends at 25 s with lead 10, so its moment is 15
// s. The result may be read from 13 s on, which leaves 2 s to fetch it without delaying the post.
void TestFinalResult::aPartnerEndingJustBeforeTheMomentLeavesThePostOnTime() {
    // 7011 (bid placed, lost) ends 12 s before the moment of 7012 of its group: its result may be
    // read from 2 s before that moment on, and is read then, not at the moment.
    BidFixture f;
    f.addArmed(QStringLiteral("7011"), 3, 0, QStringLiteral("30.00"), QStringLiteral("Lamps"), 1);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(QStringLiteral("7011"), QStringLiteral("bidder"), 3000);
    f.site.placeRivalBid(QStringLiteral("7011"), QStringLiteral("rival"), 4000);
    f.addArmed(QStringLiteral("7012"), 25, 10, QStringLiteral("20.00"), QStringLiteral("Lamps"), 1);
    f.item(2).BidStatus = QStringLiteral("BidPending");
    const qint64 moment = f.now() + 15'000;
    QVERIFY(f.runUntil([&] { return f.site.postCount(QStringLiteral("7012")) == 1; }, 30'000));
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7011 - Bid Lost")), 1);
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    // The post may not come early, and at most 200 ms late; a partner's page fetched only at the
    // moment itself could use up that margin. The message gives the actual offset in ms.
    QVERIFY2(posts.first().arrivalUtcMs >= moment && posts.first().arrivalUtcMs < moment + 200,
             qPrintable(QString::number(posts.first().arrivalUtcMs - moment)));
}

// The rows differ in how many pages fail and in what the first readable one says. A loss read in
// time lets the post go, a win stops it, and a page that never reads stops it too, although won is
// false there.
void TestFinalResult::aPartnersUnreadPageIsReadAgainBeforeTheMoment_data() {
    QTest::addColumn<QString>("fault"); // of the partner's item pages
    QTest::addColumn<bool>("won");
    QTest::addColumn<bool>("posted");
    QTest::newRow("nested tags once, lost") << "nested:300000*1" << false << true;
    QTest::newRow("endless reply once, lost") << "endless*1" << false << true;
    QTest::newRow("nested tags twice, lost") << "nested:300000*2" << false << true;
    QTest::newRow("nested tags once, won") << "nested:300000*1" << true << false;
    QTest::newRow("nested tags every time") << "nested:300000" << false << false;
}

void TestFinalResult::aPartnersUnreadPageIsReadAgainBeforeTheMoment() {
    QFETCH(QString, fault);
    QFETCH(bool, won);
    QFETCH(bool, posted);
    // 7021 (bid placed) ends 12 s before the moment of 7022 of its group, so its result may be
    // read from 2 s before that moment on; its first pages cannot be read.
    BidFixture f;
    f.addArmed(QStringLiteral("7021"), 3, 0, QStringLiteral("30.00"), QStringLiteral("Lamps"), 1);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(QStringLiteral("7021"), QStringLiteral("bidder"), 3000);
    if (!won) f.site.placeRivalBid(QStringLiteral("7021"), QStringLiteral("rival"), 4000);
    f.addArmed(QStringLiteral("7022"), 25, 10, QStringLiteral("20.00"), QStringLiteral("Lamps"), 1);
    f.item(2).BidStatus = QStringLiteral("BidPending");
    QVERIFY(f.site.setFaultRule(QStringLiteral("item=") + fault, nullptr));
    const qint64 moment = f.now() + 15'000;
    // Stops at the post or at the moment, whichever is first. A withdrawal must be complete by
    // then, so the checks below allow it no extra time, while a post gets one more second to
    // arrive.
    QVERIFY(f.runUntil([&] { return f.site.postCount(QStringLiteral("7022")) > 0 || f.now() >= moment; },
                       30'000));
    QVERIFY(f.logCount(QStringLiteral(" - Final Bid Results Not Read for Item 7021, Trying Again")) >= 1);
    if (posted) {
        QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7021 - Bid Lost")), 1);
        QVERIFY(f.runUntil([&] { return f.site.postCount(QStringLiteral("7022")) == 1; }, 1000));
        const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
        QCOMPARE(posts.size(), 1);
        QVERIFY2(posts.first().arrivalUtcMs >= moment && posts.first().arrivalUtcMs < moment + 200,
                 qPrintable(QString::number(posts.first().arrivalUtcMs - moment)));
        return;
    }
    // Decided by the moment: withdrawn by the won result, or, for a page that never read, as its
    // partner's result is not known then; never posted.
    QCOMPARE(f.item(2).MaxBid, QString());
    QCOMPARE(f.item(2).BidLead, 0);
    // Among the rows without a post, won false is the one whose page never read, so the line to
    // expect there is the unknown result and not a loss.
    QCOMPARE(f.logCount(won ? QStringLiteral(" - End of Auction Update - Item 7021 - Bid Won")
                            : QStringLiteral(" - InteliBid Set - Result of Item 7021 Not Known, Bid "
                                             "Withdrawn for Item 7022")),
             1);
    // The moment was at 15 s and 7022 ends at 25 s. Running on to 30 s passes its end, so a post
    // that was merely late would still be caught.
    f.run(15'000);
    QCOMPARE(f.site.postCount(QStringLiteral("7022")), 0);
    QVERIFY(!f.ctx().site().DLBusy());
}

void TestFinalResult::threeMembersEndingSecondsApartWinOnce() {
    // The six-in-a-minute demo's group: 002 (lost to a rival) and 003 (won) are both posted before
    // either ends; 003 ends 2 s before the moment of 005, which must not be posted.
    BidFixture f;
    // The milliseconds from now to the next full second, so that all ends fall on whole seconds.
    // With now at 12345 this is 13000 - 12345 = 655, and an end 32000 ms later falls on 45000;
    // when now is already a full second, it is 1000.
    const qint64 base = (f.now() / 1000 + 1) * 1000 - f.now();
    const struct {
        const char* num;
        qint64 endInMs;
        const char* maxBid;
        qint32 lead;
    } lots[] = {{"3052000002", 32'000, "11.00", 10},
                {"3052000003", 40'000, "25.00", 10},
                {"3052000005", 47'000, "10.00", 5}};
    // The 0 given to addArmed is a placeholder, replaced at once by the exact end on the site and
    // in the list. The moments come to 32 - 10 = 22 s, 40 - 10 = 30 s and 47 - 5 = 42 s. The
    // second post at 30 s thus goes before the first lot ends at 32 s, and the win at 40 s comes
    // just ahead of 42 s.
    for (const auto& lot : lots) {
        const int i = f.addArmed(QString::fromLatin1(lot.num), 0, lot.lead, QString::fromLatin1(lot.maxBid),
                                 QStringLiteral("Pens"), 1);
        const qint64 end = f.now() + base + lot.endInMs;
        f.site.setEnd(f.item(i).ItemNum, end);
        f.item(i).EndTime = General::FormatItemEndTime(f.ctx(), end);
    }
    QVERIFY(f.site.placeRivalBid(QStringLiteral("3052000002"), QStringLiteral("rival"), 1250));
    // Waits for two things that may come in either order: the third member being decided and the
    // first one's loss being logged.
    QVERIFY(f.runUntil(
        [&] {
            return f.item(FindItemIndex(f.ctx(), QStringLiteral("3052000005"))).BidLead == 0 &&
                   f.logCount(QStringLiteral(" - End of Auction Update - Item 3052000002")) == 1;
        },
        120'000));
    // The win is known at 40 s at the earliest, so 20 s more reach past the end of the third lot
    // at 47 s; a late post for it would show up in the counts.
    f.run(20'000);
    QCOMPARE(f.site.postCount(QStringLiteral("3052000002")), 1);
    QCOMPARE(f.site.postCount(QStringLiteral("3052000003")), 1);
    QCOMPARE(f.site.postCount(QStringLiteral("3052000005")), 0);
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 3052000002 - Bid Lost")), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 3052000003 - Bid Won")), 1);
    const AuctionItem& last = f.item(FindItemIndex(f.ctx(), QStringLiteral("3052000005")));
    QVERIFY(last.MaxBid.isEmpty());
    QCOMPARE(last.IntelliBid, qint16(0));
    QVERIFY(f.site.auction(QStringLiteral("3052000005"))->bids.isEmpty());
}

// A positive endsBeforeMs means the partner ended before the member's moment, a negative one after
// it: -3000 leaves it running for 3 s more, so there is no result to wait for. The two rows that
// never get a usable page expect the withdrawal and not the post, as an unknown result might be a
// win.
void TestFinalResult::aMemberWaitsForItsEndedPartnersResult_data() {
    QTest::addColumn<QString>("fault");       // of the partner's item pages
    QTest::addColumn<qint64>("endsBeforeMs"); // the partner's end, before the member's moment
    QTest::addColumn<bool>("won");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("decided"); // the log line that decides the member
    const QString notKnown =
        QStringLiteral(" - InteliBid Set - Result of Item 7031 Not Known, Bid Withdrawn for Item 7032");
    QTest::newRow("ended 2 s before, won")
        << "" << qint64(2000) << true << false << " - End of Auction Update - Item 7031 - Bid Won";
    QTest::newRow("running every time") << "running" << qint64(5000) << false << false << notKnown;
    QTest::newRow("no page every time") << "empty" << qint64(5000) << false << false << notKnown;
    QTest::newRow("running once, then won")
        << "running*1" << qint64(5000) << true << false << " - End of Auction Update - Item 7031 - Bid Won";
    QTest::newRow("running once, then lost")
        << "running*1" << qint64(5000) << false << true << " - End of Auction Update - Item 7031 - Bid Lost";
    // Both bids go; both may be won.
    QTest::newRow("still running at the moment") << "" << qint64(-3000) << true << true << "";
}

void TestFinalResult::aMemberWaitsForItsEndedPartnersResult() {
    QFETCH(QString, fault);
    QFETCH(qint64, endsBeforeMs);
    QFETCH(bool, won);
    QFETCH(bool, posted);
    QFETCH(QString, decided);
    // 7031's bid is placed; 7032 of its group bids 10 s before its end, 20 s from now.
    BidFixture f;
    // A full second between 20 and 21 s ahead: with now at 12345 it is (12 + 21) * 1000 = 33000.
    // The partner's end and the member's end are both counted from it.
    const qint64 moment = (f.now() / 1000 + 21) * 1000;
    f.addArmed(QStringLiteral("7031"), 0, 0, QStringLiteral("30.00"), QStringLiteral("Lamps"), 1);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.site.setEnd(QStringLiteral("7031"), moment - endsBeforeMs);
    f.item(1).EndTime = General::FormatItemEndTime(f.ctx(), moment - endsBeforeMs);
    QVERIFY(f.site.placeRivalBid(QStringLiteral("7031"), QStringLiteral("bidder"), 3000));
    if (!won) QVERIFY(f.site.placeRivalBid(QStringLiteral("7031"), QStringLiteral("rival"), 4000));
    f.addArmed(QStringLiteral("7032"), 0, 10, QStringLiteral("20.00"), QStringLiteral("Lamps"), 1);
    f.site.setEnd(QStringLiteral("7032"), moment + 10'000);
    f.item(2).EndTime = General::FormatItemEndTime(f.ctx(), moment + 10'000);
    if (!fault.isEmpty()) QVERIFY(f.site.setFaultRule(QStringLiteral("item=") + fault, nullptr));
    QVERIFY(f.runUntil([&] { return f.item(2).BidLead == 0; }, 30'000));
    QVERIFY2(f.site.postCount(QStringLiteral("7032")) == (posted ? 1 : 0), qPrintable(f.logText()));
    if (!decided.isEmpty()) QCOMPARE(f.logCount(decided), 1);
    const QList<MockRequest> views = f.site.requests(MockPage::ViewItem);
    if (posted) {
        const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
        QVERIFY2(posts.first().arrivalUtcMs >= moment && posts.first().arrivalUtcMs < moment + 200,
                 qPrintable(QString::number(posts.first().arrivalUtcMs - moment)));
        // The partner's result, when its end had passed, was known before the post.
        for (const MockRequest& v : views)
            QVERIFY(v.arrivalUtcMs < moment || endsBeforeMs < 0);
        if (endsBeforeMs > 0) QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
        return;
    }
    QVERIFY(f.item(2).MaxBid.isEmpty());
    QCOMPARE(f.item(2).IntelliBid, qint16(0));
    QCOMPARE(f.item(2).Qty, QStringLiteral("1"));
    QVERIFY(!views.isEmpty());
    if (decided.contains(QLatin1String(" Not Known, "))) {
        // Read again on every tick from the partner's end; nothing recorded from what was read.
        QVERIFY(views.size() >= 4);
        QVERIFY(views.first().arrivalUtcMs >= moment - endsBeforeMs);
        // Giving up on the member does not close the partner: it stays at Bid Placed without a
        // high bidder, so its own result is still open.
        QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
        QCOMPARE(f.item(1).HighBidder, QString());
        QVERIFY(f.statusTexts.contains(QStringLiteral("InteliBid Bid Withdrawn for Item 7032")));
    }
    // The decision falls no earlier than 5 s before the moment, so 15 s more reach at least the
    // end of 7032, 10 s after the moment.
    f.run(15'000);
    QCOMPARE(f.site.postCount(QStringLiteral("7032")), 0);
}

// A page that shows the auction running may name the user as high bidder while others can still
// bid, so nothing from it may be taken as final. The item is outside any group here, and the
// second read therefore keeps the normal distance of 10 s or more.
void TestFinalResult::aPageStillShowingTheAuctionRunningRecordsNothing() {
    // The site lags behind the end: its first page after it still shows the auction running.
    BidFixture f;
    f.addArmed(QStringLiteral("7041"), 2, 0, QStringLiteral("30.00"), QStringLiteral("Lamps"), 0);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(QStringLiteral("7041"), QStringLiteral("bidder"), 3000);
    QVERIFY(f.site.setFaultRule(QStringLiteral("item=running*1"), nullptr));
    // Completed is part of the condition so that a result recorded too early ends the wait at once
    // and fails the next check, instead of running into the time limit.
    QVERIFY(f.runUntil(
        [&] {
            return f.logCount(QStringLiteral(" - Final Bid Results Not Read for Item 7041")) > 0 ||
                   f.item(1).BidStatus == QLatin1String("Completed");
        },
        30'000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
    QCOMPARE(f.item(1).HighBidder, QString());
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results Not Read for Item 7041, Trying Again")), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 30'000));
    const QList<MockRequest> views = f.site.requests(MockPage::ViewItem);
    QCOMPARE(views.size(), 2);
    QVERIFY(views[1].arrivalUtcMs - views[0].arrivalUtcMs >= 10'000);
    QCOMPARE(f.item(1).HighBidder, QStringLiteral("bidder"));
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7041 - Bid Won")), 1);
}

// The test lists three pieces and the user takes one. The Dutch page shows the 3 listed, the Buy
// It Now page the 3 - 1 = 2 left.
void TestFinalResult::aResultThePageCannotTellIsNoLoss_data() {
    QTest::addColumn<bool>("buyItNow");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("count"); // the quantity the page shows: listed, or left to buy
    QTest::newRow("dutch") << false << "Dutch Auction"
                           << "3";
    QTest::newRow("buy it now") << true << "Buy It Now Auction"
                                << "2";
}

// Such a page reads well but names no winner, so it must be reported neither as won nor as lost.
// The item is completed with what the page shows, NumBids taking the quantity, and the group is
// cancelled because the user may have got a piece.
void TestFinalResult::aResultThePageCannotTellIsNoLoss() {
    QFETCH(bool, buyItNow);
    QFETCH(QString, shown);
    QFETCH(QString, count);
    // 7001 is a listing of three won by the user; its page names no winner.
    GroupFixture g;
    WriteSetting(g.f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"),
                 "1");
    MockAuction* a = g.f.site.auction(QStringLiteral("7001"));
    a->quantity = 3;
    a->buyItNow = buyItNow;
    QVERIFY(g.f.site.placeRivalBid(QStringLiteral("7001"), QStringLiteral("bidder"), 3000));
    g.readResult();
    const AuctionItem& it = g.f.item(1);
    QCOMPARE(it.BidStatus, QStringLiteral("Completed"));
    QCOMPARE(it.HighBidder, shown);
    QCOMPARE(it.NumBids, count);
    QVERIFY(it.HighBid.startsWith(QLatin1String("US ")));
    QCOMPARE(g.f.logCount(QStringLiteral(" - End of Auction Update - Item 7001 - Result Not Shown (") +
                          shown + QStringLiteral(")")),
             1);
    QCOMPARE(g.f.logCount(QStringLiteral(" - Bid Lost")), 0);
    QCOMPARE(g.f.t.status.text(), QStringLiteral("Final Result Not Shown for Item 7001"));
    // The Sound option is on, so silence here means that neither the win nor the loss branch was
    // taken.
    QVERIFY(g.f.t.sound.played.isEmpty());
    // Cancelled as for a page that could not be read.
    QCOMPARE(g.f.logCount(
                 QStringLiteral(" - InteliBid Option Set - Update Failed, Cancelling Remaining InteliBids")),
             1);
    QVERIFY(g.cancelled(2));
    QVERIFY(g.cancelled(3));
    QVERIFY(g.untouched(5));
    QVERIFY(QFile::exists(g.f.t.programDir() + QStringLiteral("/Saved Items/7001.html")));
}

// The requested number is not in the list, as when the user deletes the item between the request
// and the read. The channel must still be given back, or it would stay busy for good.
void TestFinalResult::deletedItemIsDropped() {
    BidFixture f(false);
    f.ctx().bidding.RequestItemNum = QStringLiteral("7999");
    PageChannel::reserve(f.ctx());
    UpdateBid(f.ctx());
    QVERIFY(!f.ctx().site().DLBusy());
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results Dropped, Item 7999 Is No Longer Listed")), 1);
}

// The plain case without a group: two bids on the site, the user's being the later and higher one,
// must come back from the page as a count of 2, the user's name and an amount with its currency.
void TestFinalResult::realParsersReadTheSitesPage() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("7010"), 5, 0);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(QStringLiteral("7010"), QStringLiteral("rival"), 1500);
    f.site.placeRivalBid(QStringLiteral("7010"), QStringLiteral("bidder"), 2500);
    f.ctx().bidding.RequestItemNum = QStringLiteral("7010");
    PageChannel::reserve(f.ctx());
    f.clock.advance(6000);
    UpdateBid(f.ctx());
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    QCOMPARE(f.item(1).HighBidder, QStringLiteral("bidder"));
    QCOMPARE(f.item(1).NumBids, QStringLiteral("2"));
    QVERIFY(f.item(1).HighBid.startsWith(QLatin1String("US ")));
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7010 - Bid Won")), 1);
}

void TestFinalResult::pageCopyNeedsAPlainItemNumber() {
    // A list file can hold any item number; only a plain number names a page copy.
    BidFixture f(false);
    const QString odd = QStringLiteral("../7101");
    f.addArmed(odd, 5, 0);
    f.item(1).BidStatus = QStringLiteral("Bid Placed");
    f.ctx().bidding.RequestItem = 1;
    f.ctx().bidding.RequestItemNum = odd;
    PageChannel::reserve(f.ctx());
    // The folder must exist, or the last check would prove nothing: "Saved Items/../7101.html"
    // leads to 7101.html in the program folder only if "Saved Items" is there to step out of.
    QDir().mkpath(f.t.programDir() + QStringLiteral("/Saved Items"));
    f.clock.advance(6000);
    UpdateBid(f.ctx());
    // An odd number costs the item just its page copy; the result itself is still recorded.
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    QVERIFY(!QFile::exists(f.t.programDir() + QStringLiteral("/7101.html")));
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestFinalResult)
#include "tst_finalresult.moc"
