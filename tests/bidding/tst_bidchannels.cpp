/*
 * Drives bid validation and placing against a mock site, on the fixture's clock, and checks item
 * status, log, saved reply pages and the requests the site received. Validate_Bid fetches the
 * review page that yields the bid's key and pass; Place_Bid then posts the bid with them. Replies
 * are handled only while events run, so tests send, run until the channels are idle, and then
 * check. Where the fixture is built with false, a test calls these functions or opens the timers
 * itself; otherwise the scheduler does the work as the clock moves.
 */
#include "BidFixture.h"
#include "MockPages.h"
#include "SitePages.h"
#include "site/PageChannel.h"
#include "site/SiteSession.h"

#include <QTcpServer>
#include <QTest>
#include <algorithm>

namespace {
// Gives a port that refuses connections: listening on port 0 lets the system pick a free one, and
// closing the server leaves nobody behind it. The number is not reserved, so use it straight away.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// True once none of the four bid channels has a request under way. It says nothing of the outcome:
// a failed request leaves its channel idle too, so the callers check status and log afterwards.
bool channelsIdle(BidFixture& f) {
    for (int k = 1; k <= 4; ++k)
        if (BidChannels::channel(f.ctx(), k)->stillExecuting()) return false;
    return true;
}
} // namespace

// A slot with a partner ending in _data runs once for each row of that table, with a new fixture
// each time; a fault or setting made for one row does not reach the next.
class TestBidChannels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validationStoresKeysAndSavesTheList();
    void tooLowReplyFailsWithMinimumBid();
    void replyCopyNeedsAPlainItemNumber();
    void failedValidationShowsInTheDialog_data();
    void failedValidationShowsInTheDialog();
    void reviewWithKeyButNoPassFails();
    void staleValidationReply_data();
    void staleValidationReply();
    void resetDuringSignInSendsNoReview();
    void placingReplyForDeletedItemIsRecorded();
    void failedValidationIsRetriedUntilTheMoment_data();
    void failedValidationIsRetriedUntilTheMoment();
    void postCutOffIsNotSentAgainAndAwaitsItsResult();
    void matureReplyRetriesOnce_data();
    void matureReplyRetriesOnce();
    void refusedPostsAreNotPlaced_data();
    void refusedPostsAreNotPlaced();
    void confirmationCarryingASignInFormIsNotPostedAgain();
    void aDuePostGoesAsSoonAsAChannelFrees();
    void valuesAreEncoded();
    void groupedAmountGoesAsDigits();
    void elapsedPicture_data();
    void elapsedPicture();
};

void TestBidChannels::validationStoresKeysAndSavesTheList() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("6001"), 100, 10);
    Validate_Bid(f.ctx(), 1);
    // Validate_Bid returns with the request still out; the status, key and pass are filled in
    // while this runs. The 3000 ms is a limit, not a fixed wait.
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Validated"));
    QVERIFY(!f.item(1).BidKey.isEmpty());
    QVERIFY(!f.item(1).PassKey.isEmpty());
    QCOMPARE(f.t.status.text(), QStringLiteral("Bid Validated for Item 6001"));
    // The outcome is in the file.
    f.ctx().items.AucItems.resize(1);
    // The resize has left only slot 0, as items count from 1, so what the checks below read must
    // have come from the saved list.
    Load_Auction_Items(f.ctx());
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Validated"));
    QVERIFY(!f.item(1).BidKey.isEmpty());
}

void TestBidChannels::tooLowReplyFailsWithMinimumBid() {
    BidFixture f(false);
    // With the sound option on and the bid dialog not open, the failure must be heard; the dialog
    // test below covers the silent case.
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"), "1");
    // The amount 0.50 is below the 1.00 the site asks for, so the review page comes back with a
    // minimum instead of a key and pass.
    f.addArmed(QStringLiteral("6002"), 100, 10, QStringLiteral("0.50"));
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Validation Failed"));
    // A lead of 0 disarms the item, so the scheduler will not go on to place a bid that the site
    // has turned down.
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validation Failed for Item 6002 - Bid Amount 0.50 - (U1)")),
             1);
    QCOMPARE(f.logCount(QStringLiteral(" - Minimum Bid is 1.00")), 1);
    QVERIFY(QFile::exists(BidChannels::ReplyPagePath(f.ctx(), QStringLiteral("6002"))));
    QCOMPARE(f.t.sound.played.filter(QStringLiteral("Alert")).size(), 3);
    f.ctx().items.AucItems.resize(1);
    Load_Auction_Items(f.ctx());
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Validation Failed"));
}

void TestBidChannels::replyCopyNeedsAPlainItemNumber() {
    // A list file can hold any item number; only a plain number names a reply copy.
    BidFixture f(false);
    // Used as it stands in a path, this number would climb out of Saved Items and put 6012BR.html
    // in the program folder. Both folders are searched below.
    f.addArmed(QStringLiteral("../6012"), 100, 10, QStringLiteral("0.50"));
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    // The validation itself must still run to an outcome; otherwise the missing file would prove
    // nothing.
    QVERIFY(!f.item(1).BidStatus.isEmpty());
    QVERIFY(!QFile::exists(f.t.programDir() + QStringLiteral("/6012BR.html")));
    QVERIFY(QDir(f.t.programDir() + QStringLiteral("/Saved Items"))
                .entryList(QDir::Files)
                .filter(QStringLiteral("BR.html"))
                .isEmpty());
}

// The minimum is shown only when the manual frame is visible, and it is copied into the amount box
// only when auto increment is on as well. With the frame hidden both stay empty, even with auto
// increment on.
void TestBidChannels::failedValidationShowsInTheDialog_data() {
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("autoInc");
    QTest::addColumn<QString>("maxBidAmt");
    QTest::addColumn<QString>("minBidLab");
    QTest::newRow("auto increment") << true << true << "1.00"
                                    << "Minimum Bid: 1.00";
    QTest::newRow("no auto increment") << true << false << ""
                                       << "Minimum Bid: 1.00";
    QTest::newRow("manual frame hidden") << false << true << ""
                                         << "";
}

void TestBidChannels::failedValidationShowsInTheDialog() {
    QFETCH(bool, manual);
    QFETCH(bool, autoInc);
    QFETCH(QString, maxBidAmt);
    QFETCH(QString, minBidLab);
    BidFixture f(false);
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"), "1");
    // The dialog is stood in for by its state alone: the open flag and the label fields that the
    // reply handler writes to.
    f.ctx().bidding.BidFormOpen = true;
    f.ctx().bidding.BidForm.ManualFrameVisible = manual;
    f.ctx().bidding.BidForm.AutoInc = autoInc;
    f.addArmed(QStringLiteral("6003"), 100, 10, QStringLiteral("0.50"));
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    const BidFormLabels& form = f.ctx().bidding.BidForm;
    QCOMPARE(form.MaxBidAmt, maxBidAmt);
    QCOMPARE(form.MinBidLab, minBidLab);
    QCOMPARE(form.ValStatusVisible[2], manual);
    QCOMPARE(form.ElaspedTime.startsWith(QLatin1String("Time: ")), manual);
    // An open dialog replaces the alert sound, even in the row where its manual frame is hidden.
    // The sound option was turned on above so that silence here means something.
    QVERIFY(f.t.sound.played.isEmpty());
}

void TestBidChannels::reviewWithKeyButNoPassFails() {
    BidFixture f(false);
    // A review page with the bid's key but without its pass.
    f.site.setFault(MockPage::BidReview,
                    MockFault::error(200, "<html><form action=\"/ws/eBayISAPI.dll\" method=\"post\">"
                                          "<input type=\"hidden\" name=\"MfcISAPICommand\" value=\"MakeBid\">"
                                          "<input type=\"hidden\" name=\"key\" value=\"k1\"></form></html>"));
    f.addArmed(QStringLiteral("6004"), 100, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    // A key is of no use without its pass, since the post carries both. Half a pair therefore
    // counts as a failure, and the page is kept for the user to look at.
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Validation Failed"));
    QVERIFY(QFile::exists(BidChannels::ReplyPagePath(f.ctx(), QStringLiteral("6004"))));
}

// What may happen to the list between sending a validation and handling its reply. The reply
// belongs to the item number, not to the position it was sent from: it follows a sorted item, and
// is dropped with a log line when the item is deleted or its bid was reset.
void TestBidChannels::staleValidationReply_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expectedStatus");
    QTest::addColumn<QString>("logText");
    QTest::newRow("re-sorted") << "sort"
                               << "Bid Validated"
                               << "";
    QTest::newRow("deleted") << "delete"
                             << ""
                             << " - Validation Reply Dropped, Item 6006 Is No Longer Listed - (U1)";
    QTest::newRow("reset") << "reset"
                           << ""
                           << " - Stale Validation Reply Dropped for Item 6006 - (U1)";
}

void TestBidChannels::staleValidationReply() {
    QFETCH(QString, change);
    QFETCH(QString, expectedStatus);
    QFETCH(QString, logText);
    BidFixture f(false);
    // 6005 ends in 200 s and 6006 in 100 s, so sorting swaps them and position 2, from which the
    // validation is sent, then holds the wrong item.
    f.addArmed(QStringLiteral("6005"), 200, 10);
    f.addArmed(QStringLiteral("6006"), 100, 10);
    Validate_Bid(f.ctx(), 2); // sent; its reply is handled once events run
    ItemsState& items = f.ctx().items;
    if (change == QLatin1String("sort")) {
        Sort_Auction_Items(f.ctx());
        QCOMPARE(f.item(1).ItemNum, QStringLiteral("6006"));
    } else if (change == QLatin1String("delete")) {
        // ItemCount is kept apart from the list's size, so whoever removes an item must lower it
        // too.
        items.AucItems.remove(2);
        items.ItemCount = 1;
    } else {
        // The bid dialog's Cancel Bid.
        f.item(2).BidStatus.clear();
        BidChannels::ResetRequests(f.ctx(), QStringLiteral("6006"));
    }
    // The change above was made before any event ran, so the reply is sure to meet the altered
    // list.
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    // Gives 0 when the item is not listed, as after the delete; slot 0 is not an item, hence the
    // test of i below.
    const int i = FindItemIndex(f.ctx(), QStringLiteral("6006"));
    if (change == QLatin1String("sort")) {
        QCOMPARE(f.item(i).BidStatus, expectedStatus);
        // 6005 now stands where 6006 was when the request went out. A handler that trusted the old
        // index would mark this one validated.
        QVERIFY(f.item(FindItemIndex(f.ctx(), QStringLiteral("6005"))).BidStatus.isEmpty());
    } else {
        if (i) QCOMPARE(f.item(i).BidStatus, expectedStatus);
        // Item 1 is still 6005 in both of these cases, and the dropped reply must not touch it.
        QCOMPARE(f.item(1).BidStatus, QString());
        QCOMPARE(f.logCount(logText), 1);
    }
}

void TestBidChannels::resetDuringSignInSendsNoReview() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("6013"), 100, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    // This hook runs inside Validate_Bid, between the choice of the item and the sending of its
    // review, which is the only moment at which the reset can slip in.
    f.onSignIn = [&] {
        // The bid dialog's Cancel Bid while the sign-in waits.
        f.item(1).BidStatus.clear();
        f.item(1).BidLead = 0;
        BidChannels::ResetRequests(f.ctx(), QStringLiteral("6013"));
    };
    Validate_Bid(f.ctx(), 1);
    // No events are run before these checks. Sign-in, reset and drop all took place within the
    // call, so a busy channel here would mean the review was sent after all.
    QVERIFY(f.item(1).BidStatus.isEmpty());
    QVERIFY(channelsIdle(f));
    QCOMPARE(f.logCount(QStringLiteral(" - Validation Dropped, Bid Reset for Item 6013")), 1);
}

void TestBidChannels::placingReplyForDeletedItemIsRecorded() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("6007"), 5, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    // The post is on its way before the item is removed, so its reply finds no item whose status
    // it could set.
    Place_Bid(f.ctx(), 1);
    f.ctx().items.AucItems.remove(1);
    f.ctx().items.ItemCount = 0;
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Placed for Item 6007, No Longer Listed - (U1)")), 1);
    QVERIFY(QFile::exists(BidChannels::ReplyPagePath(f.ctx(), QStringLiteral("6007"))));
    // The site did take the bid. The user is bound by it, which is why the log line and the reply
    // page must exist without a listed item.
    QCOMPARE(f.site.auction(QStringLiteral("6007"))->bids.size(), 1);
}

// The three ways a server can be out of reach, each with the error number expected in the log.
void TestBidChannels::failedValidationIsRetriedUntilTheMoment_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("host not found") << "host" << 12007;
    QTest::newRow("refused") << "refused" << 12029;
    QTest::newRow("time-out") << "stall" << 12002;
}

void TestBidChannels::failedValidationIsRetriedUntilTheMoment() {
    QFETCH(QString, fault);
    QFETCH(int, code);
    BidFixture f;
    // The name fails to resolve because the .invalid domain is reserved for that; the closed port
    // refuses the connection; the stalled review page is reached but does not answer.
    if (fault == QLatin1String("host"))
        SiteHosts::setAddress(f.ctx(), SiteHost::Bid, QStringLiteral("http://bids.invalid"));
    else if (fault == QLatin1String("refused"))
        SiteHosts::setAddress(f.ctx(), SiteHost::Bid,
                              QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    else
        f.site.setFault(MockPage::BidReview, MockFault::stall());
    // The status line announces each try as it starts, so its changes give the tries' times on the
    // fixture's clock.
    std::vector<qint64> tries;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& t) {
        if (t.startsWith(QLatin1String("Validating Bid for User"))) tries.push_back(f.now());
    });
    // The bid is due 17 s from now: tries 5 s apart, the last starting no later than 5 s before.
    f.addArmed(QStringLiteral("6008"), 27, 10);
    // The item ends in 27 s and the lead is 10 s, so the bid is due at 17 s. Tries start at about
    // 0, 5 and 10 s; a fourth at 15 s would fall after the last allowed start, 12 s.
    const qint64 moment = f.now() + 17'000;
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Validation Failed"); }, 30'000));
    // The final status is held back until the bid was due, though the last try starts at least 5 s
    // earlier.
    QVERIFY(f.now() >= moment);
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(tries.size(), size_t(3));
    // A try may start up to half a second late, but not early: the 5 s count from the start of the
    // one before, not from its failure.
    for (size_t i = 1; i < tries.size(); ++i)
        QVERIFY2(tries[i] - tries[i - 1] >= 5000 && tries[i] - tries[i - 1] < 5500,
                 qPrintable(QString::number(tries[i] - tries[i - 1])));
    QVERIFY(tries.back() <= moment - 5000);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item 6008 - Error # %1").arg(code)), 3);
    QCOMPARE(f.logCount(QStringLiteral(" - Validating Bid for User \"bidder\" - Item 6008")), 3);
    // Only the unresolved name adds this line, once per try; a refusal or a time-out logs the
    // error number alone.
    QCOMPARE(f.logCount(QStringLiteral(" - Error! Can not Connect to Server!")), code == 12007 ? 3 : 0);
    // The sign-in went before the first review only: the session stays the user's.
    QCOMPARE(f.signIns(), 1);
    QVERIFY(!f.ctx().bidding.BidPending || f.item(1).BidStatus == QLatin1String("Validation Failed"));
}

void TestBidChannels::postCutOffIsNotSentAgainAndAwaitsItsResult() {
    BidFixture f;
    f.addArmed(QStringLiteral("6009"), 15, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 5000));
    // Set only after the validation has gone through, so that the cut connection hits the post and
    // nothing before it.
    f.site.setFault(MockPage::BidPost, MockFault::close());
    // The lead drops to 0 when the outcome of the post is known to be unclear; this disarms the
    // item and so prevents a second post.
    QVERIFY(f.runUntil([&] { return f.item(1).BidLead == 0; }, 20'000));
    // The status stays at this stage, as neither success nor failure can be claimed until the
    // final result is read.
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Placing Bid"));
    // The post may have reached the site before it closed: it is never sent again.
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Bid for User \"bidder\" - Item 6009")), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item 6009")), 1);
    // The site's own count shows that the post did arrive before the connection was cut, so
    // sending it again could have bid twice.
    QCOMPARE(f.site.postCount(QStringLiteral("6009")), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Not Confirmed for Item 6009")), 1);
    // It still gets its final result.
    f.site.clearFaults();
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 30'000));
    QVERIFY(!f.ctx().site().DLBusy());
}

// How many review requests and adult sign-ins one mature-item reply may cause. With the option off
// the review is repeated once as it was; with it on, the adult sign-in comes first and the repeat
// follows only if that succeeded.
void TestBidChannels::matureReplyRetriesOnce_data() {
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("adultYes");
    QTest::addColumn<int>("reviews");
    QTest::addColumn<int>("adultSignIns");
    QTest::newRow("option off") << false << true << 2 << 0;
    QTest::newRow("option on, signed in") << true << true << 2 << 1;
    QTest::newRow("option on, sign-in refused") << true << false << 1 << 1;
}

void TestBidChannels::matureReplyRetriesOnce() {
    QFETCH(bool, option);
    QFETCH(bool, adultYes);
    QFETCH(int, reviews);
    QFETCH(int, adultSignIns);
    BidFixture f(false);
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("AdultLogin"),
                 option ? "1" : "0");
    // The site refuses the mature-items confirmation.
    if (!adultYes)
        f.site.setFault(MockPage::MatureConfirm,
                        MockFault::error(200, MockPages::matureRefusedPage().toUtf8()));
    // The fault stays in place, so the second review meets the adult page as well. Without a limit
    // on retries the validation would go round in circles.
    f.site.setFault(MockPage::BidReview, MockFault::adultPage());
    f.addArmed(QStringLiteral("6010"), 100, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Validation Failed"); }, 5000));
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.site.requests(MockPage::BidReview).size(), reviews);
    QCOMPARE(f.adultSignIns(), adultSignIns);
    // The ordinary sign-in is not repeated for the sake of a mature item; the adult one is counted
    // separately above.
    QCOMPARE(f.signIns(), 1);
    QCOMPARE(f.item(1).BidLead, 0);
}

// Replies to a post that do not confirm the bid, and the reason the user should read for each. The
// sign-in page is the exception: it shows that nothing was placed, so that row expects a second
// post.
void TestBidChannels::refusedPostsAreNotPlaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("could not be processed")
        << "notprocessed"
        << "Your bid could not be processed. Please review your bid again.";
    QTest::newRow("bidding has ended") << "ended"
                                       << "Bidding has ended for this item.";
    QTest::newRow("empty") << "empty"
                           << "Empty Reply";
    QTest::newRow("adult") << "adult"
                           << "Adult Login Page";
    QTest::newRow("sign-in") << "signin"
                             << "Sign In Page";
    QTest::newRow("minimum bid") << "min"
                                 << "Your bid must be at least US $3.00";
}

void TestBidChannels::refusedPostsAreNotPlaced() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    BidFixture f(false);
    struct Balloon {
        QString title, text;
        quint32 icon;
    };
    QList<Balloon> balloons;
    // Records each tray message, so that the test can tell that exactly one was shown, and with
    // which text.
    f.t.mainWindow.onModifyTrayIcon = [&](const QString& text, const QString& title, quint32 icon, quint32) {
        balloons.append({title, text, icon});
    };
    f.addArmed(QStringLiteral("6011"), 5, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Validated"));
    // The faults are set after validation, so the item holds a good key and pass and only the
    // reply to the post is at issue.
    if (kind == QLatin1String("signin"))
        f.site.setFault(MockPage::BidPost,
                        MockFault::error(200, MockPages::signInPage(QString(), QString()).toUtf8(), 1));
    else if (kind == QLatin1String("min"))
        f.site.setFault(MockPage::BidPost,
                        MockFault::error(200, "<html><p>Your bid must be at least US $3.00</p></html>"));
    else
        QVERIFY(f.site.setFaultRule(QStringLiteral("bid=") + kind, nullptr));
    Place_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    if (kind == QLatin1String("signin")) {
        // Signed out: nothing was placed, so the user is signed in again and the post goes again.
        QCOMPARE(f.site.postCount(QStringLiteral("6011")), 2);
        QCOMPARE(f.signIns(), 2);
        QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item 6011 - Sign In Page")), 1);
        QVERIFY(SiteSession::good(f.ctx(), QStringLiteral("bidder")));
        QVERIFY(balloons.isEmpty());
        return;
    }
    // Unlike the sign-in page, these replies do not lead to another post.
    QCOMPARE(f.site.postCount(QStringLiteral("6011")), 1);
    // Not "Validation Failed" and not "Bid Placed": the item waits in this status for its final
    // result.
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Placing Bid"));
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(f.t.status.text(), QStringLiteral("Bid Not Confirmed for Item 6011 - ") + reason);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Not Confirmed for Item 6011 - ") + reason), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Placed")), 0);
    QCOMPARE(balloons.size(), 1);
    QCOMPARE(balloons[0].title, QStringLiteral("Bid Not Confirmed - Item 6011"));
    QCOMPARE(balloons[0].text, reason);
    QCOMPARE(balloons[0].icon, 3u);
    QVERIFY(QFile::exists(BidChannels::ReplyPagePath(f.ctx(), QStringLiteral("6011"))));
    // Saved disarmed, and it still gets its final result.
    f.ctx().items.AucItems.resize(1);
    Load_Auction_Items(f.ctx());
    QCOMPARE(f.item(1).BidLead, 0);
    f.site.clearFaults();
    // The fixture was built without running timers. From here the scheduler fetches the final
    // result, and the last check shows that it does so without posting again.
    Scheduler::openTimers(f.ctx());
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 30'000));
    QCOMPARE(f.site.postCount(QStringLiteral("6011")), 1);
}

void TestBidChannels::confirmationCarryingASignInFormIsNotPostedAgain() {
    BidFixture f;
    const QString num = QStringLiteral("6014");
    // Due 65 s from now, 75 less the lead of 10, which the 80 s limit below leaves room for.
    f.addArmed(num, 75, 10);
    // The site takes the bid and confirms it on a page that also carries its sign-in form.
    f.site.setRequestFault([&](const MockRequest& r) -> MockFault {
        // An empty fault lets the site answer as usual, so sign-in and review go their normal way.
        if (r.page != MockPage::BidPost) return {};
        // The reply below takes the place of the site's own, so the bid is entered here by hand,
        // and before the page is built, because the page is made from the model.
        f.site.model().placeBid(num, r.value(QStringLiteral("user")), 2500, 1, r.arrivalUtcMs);
        const QString page =
            MockPages::bidConfirmationPage(f.site.model(), *f.site.auction(num), QStringLiteral("bidder"));
        return MockFault::error(200, withSignInForm(page).toUtf8());
    });
    QVERIFY(f.runUntil([&] { return f.site.postCount(num) == 1 && channelsIdle(f); }, 80'000));
    // Long enough for a new sign-in and another post.
    f.run(5000);
    // The sign-in form alone must not be read as "signed out": the confirmation on the same page
    // counts, and a repeat would be a second real bid.
    QCOMPARE(f.site.postCount(num), 1);
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Placed for Item 6014 - (U1)")), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item 6014")), 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Bid for User \"bidder\" - Item 6014")), 1);
}

void TestBidChannels::aDuePostGoesAsSoonAsAChannelFrees() {
    // Five posts of three users due in one second: one more than there are bid channels.
    BidFixture f(false);
    for (const QString& user : {QStringLiteral("carol")}) {
        f.site.addUser(user, QStringLiteral("secret"));
        QVERIFY(General::StoreUserPass(f.ctx(), user, QStringLiteral("secret")));
    }
    Scheduler::openTimers(f.ctx());
    // The scheduler's ticks, each at the fake instant it ran.
    constexpr qint64 kScanMs = 250;
    QList<qint64> ticks;
    // Takes the place of the scan timer that openTimers set up, so this must come after that call.
    // It does the same scan but also notes when each tick ran, which the timing check below needs.
    std::unique_ptr<PumpTimer>& scan = f.ctx().bidding.ScanItems;
    scan = std::make_unique<PumpTimer>(f.ctx().pump(), kScanMs, [&] {
        ticks.append(f.now());
        ScanItems_Timer(f.ctx());
    });
    scan->lockToClock(Scheduler::kTickPhaseMs);
    scan->setEnabled(true);
    // Moves the clock to a whole second, by 600 ms if it stands at 400, so that all five items are
    // due at the start of the same second.
    if (f.now() % 1000) f.clock.advance(1000 - f.now() % 1000);
    const QStringList users = {QStringLiteral("bidder"), QStringLiteral("rival"), QStringLiteral("carol"),
                               QStringLiteral("bidder"), QStringLiteral("rival")};
    // Each item ends in 75 s with a lead of 5 s.
    const qint64 moment = f.now() + 70'000;
    // Two users have two items each and the third has one, so posts of the same and of different
    // users are under way together.
    for (int i = 0; i < users.size(); ++i)
        f.item(f.addArmed(QString::number(6101 + i), 75, 5)).BidUser = users[i];
    QVERIFY2(f.runUntil([&] { return f.site.requests(MockPage::BidPost).size() >= users.size(); }, 80'000),
             qPrintable(f.logLines().join('\n')));
    QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    // Sorted by arrival, so that index 3 is the last of the four that went together and index 4
    // the one that had to wait. The order in which the site lists its requests is not relied on.
    std::stable_sort(posts.begin(), posts.end(), [](const MockRequest& a, const MockRequest& b) {
        return a.arrivalUtcMs < b.arrivalUtcMs;
    });
    // The moment's tick sent four, one on each channel.
    const qint64 first = posts[0].arrivalUtcMs;
    QVERIFY(first >= moment);
    QCOMPARE(posts[3].arrivalUtcMs, first);
    // Finds the last tick at or before the first arrival, which is the one that sent the four
    // posts.
    qint64 sentAt = 0;
    for (qint64 tick : ticks)
        if (tick <= first) sentAt = tick;
    // The fifth went from the handler of the first channel to free, before the next tick.
    QVERIFY2(
        posts[4].arrivalUtcMs < sentAt + kScanMs,
        qPrintable(QStringLiteral("the fifth post reached the site %1 ms after the tick that sent the others")
                       .arg(posts[4].arrivalUtcMs - sentAt)));
    // Sending from a reply handler as well as from the tick must not send an item twice.
    for (int i = 0; i < users.size(); ++i)
        QCOMPARE(f.site.postCount(QString::number(6101 + i)), 1);
    // Channels change hands between users here, so each request is checked to have gone out in its
    // own user's session.
    QCOMPARE(f.requestsInWrongSessions(), QStringList());
    QVERIFY(f.site.requestsInAnotherSession().isEmpty());
    // One line per post sent.
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Bid for User ")), int(users.size()));
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    for (int i = 1; i <= users.size(); ++i)
        QCOMPARE(f.item(i).BidStatus, QStringLiteral("Bid Placed"));
}

void TestBidChannels::valuesAreEncoded() {
    BidFixture f(false);
    f.site.addUser(QStringLiteral("a b&c=d"), QStringLiteral("secret"));
    QVERIFY(General::StoreUserPass(f.ctx(), QStringLiteral("a b&c=d"), QStringLiteral("secret")));
    const int i = f.addArmed(QStringLiteral("6012"), 5, 10, QStringLiteral("25.00"));
    // A space, an ampersand and an equals sign: put into a form unencoded, the name would end at
    // the ampersand and the rest would become a field of its own.
    f.item(i).BidUser = QStringLiteral("a b&c=d");
    // Unencoded, this would reach the site as two fields, quant=1 and x=2.
    f.item(i).Qty = QStringLiteral("1&x=2");
    Validate_Bid(f.ctx(), 1);
    QCOMPARE(f.signedInUser(), QStringLiteral("a b&c=d")); // the item's bid user, not the current user
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    const MockRequest review = f.site.requests(MockPage::BidReview).first();
    QCOMPARE(review.value(QStringLiteral("quant")), QStringLiteral("1&x=2"));
    // The decoded value alone could hide a stray field, so the raw query is searched for the bare
    // text too.
    QVERIFY(!review.rawQuery.contains("&x=2"));
    // Status, key and pass are set by hand, so that the post does not depend on how the review of
    // this odd quantity turned out.
    f.item(i).BidStatus = QStringLiteral("Bid Validated");
    // A plus left as it is would be decoded as a space and the ampersand would cut the key short;
    // the percent sign below would be taken for the start of an escape.
    f.item(i).BidKey = QStringLiteral("k+y&z");
    f.item(i).PassKey = QStringLiteral("p%q");
    Place_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    const MockRequest post = f.site.requests(MockPage::BidPost).first();
    QCOMPARE(post.value(QStringLiteral("user")), QStringLiteral("a b&c=d"));
    QCOMPARE(post.value(QStringLiteral("key")), QStringLiteral("k+y&z"));
    QCOMPARE(post.value(QStringLiteral("pass")), QStringLiteral("p%q"));
    QCOMPARE(post.value(QStringLiteral("quant")), QStringLiteral("1&x=2"));
}

// An amount kept with thousands commas reaches the site as digits and a point.
void TestBidChannels::groupedAmountGoesAsDigits() {
    BidFixture f(false);
    // The comma is how the amount is kept for display; both the review and the post have to drop
    // it.
    const int i = f.addArmed(QStringLiteral("6013"), 5, 10, QStringLiteral("1,015.00"));
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    const MockRequest review = f.site.requests(MockPage::BidReview).first();
    QCOMPARE(review.value(QStringLiteral("maxbid")), QStringLiteral("1015.00"));
    // %2C is an encoded comma. This rules out that the comma was merely escaped instead of
    // removed.
    QVERIFY(!review.rawQuery.contains("%2C"));
    // Set by hand, so that the post is sent whatever the review replied.
    f.item(i).BidStatus = QStringLiteral("Bid Validated");
    f.item(i).BidKey = QStringLiteral("k");
    f.item(i).PassKey = QStringLiteral("p");
    Place_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.site.requests(MockPage::BidPost).first().value(QStringLiteral("maxbid")),
             QStringLiteral("1015.00"));
}

// At most two decimals, rounded, with no zero before the point, and the point kept after a whole
// number: 0.5 gives ".5", 12.0 gives "12." and 0.007 gives ".01".
void TestBidChannels::elapsedPicture_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.234") << 1.234 << "1.23";
    QTest::newRow("0.5") << 0.5 << ".5";
    QTest::newRow("12.0") << 12.0 << "12.";
    QTest::newRow("0.007") << 0.007 << ".01";
    // A try that took no measurable time is not a lone point.
    QTest::newRow("0") << 0.0 << "0";
    // Rounds to nothing at two decimals, so it must take the same way out as a true 0; testing the
    // unrounded value for zero would leave a lone point.
    QTest::newRow("0.004") << 0.004 << "0";
}

void TestBidChannels::elapsedPicture() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(BidChannels::FormatElapsed(seconds), text);
}

// Runs without a GUI application, so these tests need no display; the dialog and the tray are
// represented by plain state and callbacks.
QTEST_GUILESS_MAIN(TestBidChannels)
#include "tst_bidchannels.moc"
