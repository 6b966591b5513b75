#include "BidFixture.h"
#include "DispatchSlot.h"
#include "bidding/Dispatch.h"
#include "items/AddItem.h"
#include "items/GeneralTime.h"
#include "mainwindow/Commands.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {
const QString kWarning = QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!");

// Arming points relative to the lead time L (seconds left when the item is armed).
enum Arm { BeforeWindow, InsideWindow, AtValidation, AtLead, AfterEnd };

qint64 remainingAtArm(Arm arm, qint32 lead) {
    switch (arm) {
    case BeforeWindow:
        return lead + 130;
    case InsideWindow:
        return lead + 90;
    case AtValidation:
        return lead + 60;
    case AtLead:
        return lead;
    case AfterEnd:
        return -20;
    }
    return 0;
}

// The site user whose session the request was made in (empty: none).
QString sessionOf(MockSite& site, const MockRequest& r) {
    return site.model().sessionUser(r.cookies.value(QStringLiteral("tqsession")));
}

qint64 firstArrival(const MockSite& site, MockPage page) {
    const QList<MockRequest> r = site.requests(page);
    return r.isEmpty() ? -1 : r.first().arrivalUtcMs;
}

const char* workName(Dispatch::Work w) {
    switch (w) {
    case Dispatch::Work::None:
        return "none";
    case Dispatch::Work::MatureSignIn:
        return "mature sign-in";
    case Dispatch::Work::PartnerRead:
        return "partner read";
    case Dispatch::Work::FinalResult:
        return "final result";
    case Dispatch::Work::EndCheck:
        return "end check";
    case Dispatch::Work::Add:
        return "add";
    case Dispatch::Work::Refresh:
        return "refresh";
    }
    return "?";
}

// When each piece of the dispatcher's work started, and when the add and the page channel's
// holder before them ended, on the program clock.
struct WorkLog {
    QStringList order;
    QHash<QString, qint64> startedAt;
    qint64 addEndedAt = -1;
    void start(const QString& what, qint64 at) {
        if (!order.isEmpty() && order.last() == what) return;
        order << what;
        startedAt.insert(what, at);
    }
};
} // namespace

class TestScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeline_data();
    void timeline();
    void noIdleChannelForValidation();
    void noIdleChannelForPlacing();
    void busyFirstChannelUsesTheSecond();
    void secondItemWhileBidPending();
    void warningIsNotRepeatedByNestedTicks();
    void twoPlacedItemsEndingInTheSameSecond();
    void nestedTickDoesNotValidateAgain();
    void dialogDoesNotValidateAgainDuringSignIn();
    void requestHandlerTakesTheSlot();
    void dispatchTreatsAFullSlotAsBusy();
    void addGoesBeforeRefresh();
    void aQueuedRequestWaitsForASignInThatHoldsTheChannel_data();
    void aQueuedRequestWaitsForASignInThatHoldsTheChannel();
    void restartStates_data();
    void restartStates();
    void disarmedOrBusyItemsAreLeftAlone();
    void closingManyItemsSavesOnce();
    void anUncertainEndIsReadFromThePage_data();
    void anUncertainEndIsReadFromThePage();
    void validationsEnteringTogetherSignInOneAtATime_data();
    void validationsEnteringTogetherSignInOneAtATime();
    void eachReviewAndPostRunInItsUsersSession();
    void usersDueTogetherNeedNoSignInAtTheMoment_data();
    void usersDueTogetherNeedNoSignInAtTheMoment();
    void aReviewLeavesTheLastChannelToADuePost_data();
    void aReviewLeavesTheLastChannelToADuePost();
    void aDuePostGoesBeforeAReview();
    void whatTheDispatcherStarts_data();
    void whatTheDispatcherStarts();
    void deferredWorkStartsInOrderOnceTheChannelFrees_data();
    void deferredWorkStartsInOrderOnceTheChannelFrees();
    void theWarningsMatureSignInWaitsForTheChannel();
    void workAskedForDuringABidSaysWhatItWaitsFor_data();
    void workAskedForDuringABidSaysWhatItWaitsFor();
    void aFinalResultThatWaitsSaysSoOnceInTheLog();
    void aBidGoesAtItsMomentAfterWhatChangedBeforeIt_data();
    void aBidGoesAtItsMomentAfterWhatChangedBeforeIt();
    void aClockStepPastTheMomentActsOnTheNextTick();
};

void TestScheduler::timeline_data() {
    QTest::addColumn<qint32>("lead");
    QTest::addColumn<int>("arm");
    const char* names[] = {"before window", "inside window", "at validation", "at lead", "after end"};
    for (qint32 lead : {1, 10, 60, 300})
        for (int arm = BeforeWindow; arm <= AfterEnd; ++arm)
            QTest::addRow("L=%d %s", lead, names[arm]) << lead << arm;
}

void TestScheduler::timeline() {
    QFETCH(qint32, lead);
    QFETCH(int, arm);
    BidFixture f;
    QStringList statusTexts;
    qint64 warnedAt = -1;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        statusTexts << text;
        if (text == kWarning && warnedAt < 0) warnedAt = f.now();
    });
    const qint64 left = remainingAtArm(static_cast<Arm>(arm), lead);
    f.addArmed(QStringLiteral("5001"), left, lead);
    const qint64 end = f.now() + left * 1000;

    f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed") || f.now() > end + 30'000; },
               (left + 40) * 1000);

    if (arm == AfterEnd) {
        QCOMPARE(f.item(1).BidLead, 0);
        QVERIFY(f.item(1).BidStatus.isEmpty());
        QCOMPARE(f.logCount(QStringLiteral(" - Item Closed, No Bid Placed - 5001")), 1);
        QVERIFY(f.site.requests(MockPage::BidReview).isEmpty());
        QVERIFY(!statusTexts.contains(kWarning));
        return;
    }
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    QVERIFY(statusTexts.contains(kWarning));
    if (arm == BeforeWindow) {
        QVERIFY2(warnedAt >= end - (lead + 120) * 1000 && warnedAt <= end - (lead + 120) * 1000 + 300,
                 qPrintable(QString::number(end - warnedAt)));
    }
    const qint64 reviewAt = firstArrival(f.site, MockPage::BidReview);

    if (arm <= AtValidation)
        QVERIFY2(reviewAt >= end - (lead + 60) * 1000 && reviewAt <= end - (lead + 60) * 1000 + 1000,
                 qPrintable(QString::number(end - reviewAt)));
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    const qint64 postAt = posts.first().arrivalUtcMs;
    if (arm != AtLead)
        QVERIFY2(postAt >= end - lead * 1000 && postAt <= end - lead * 1000 + 1000,
                 qPrintable(QString::number(end - postAt)));
    QVERIFY(postAt < end);
    QCOMPARE(posts.first().value(QStringLiteral("user")), QStringLiteral("bidder"));
    QCOMPARE(posts.first().value(QStringLiteral("maxbid")), QStringLiteral("25.00"));
    const QList<MockBid> bids = f.site.auction(QStringLiteral("5001"))->bids;
    QCOMPARE(bids.size(), 1);
    QCOMPARE(bids.first().bidder, QStringLiteral("bidder"));
    QCOMPARE(f.item(1).HighBidder, QStringLiteral("bidder"));
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 5001 - Bid Won")), 1);
    // The final result came ten seconds after the end.
    const qint64 viewAt = f.site.requests(MockPage::ViewItem).last().arrivalUtcMs;
    QVERIFY2(viewAt >= end + 10'000 && viewAt <= end + 11'000, qPrintable(QString::number(viewAt - end)));
    QVERIFY(!f.ctx().site().DLBusy());
    QVERIFY(!f.ctx().bidding.PendingRequest);
}

// All four channels busy: the site's time page stalls them.
static void occupyChannels(BidFixture& f, int count) {
    f.site.setFault(MockPage::TimeShow, MockFault::stall());
    for (int k = 1; k <= count; ++k)
        QVERIFY(BidChannels::channel(f.ctx(), k)
                    ->get(SiteHosts::url(f.ctx(), SiteHost::Cgi,
                                         QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow"))));
}

void TestScheduler::noIdleChannelForValidation() {
    BidFixture f(false);
    occupyChannels(f, 4);
    f.addArmed(QStringLiteral("5002"), 100, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    Validate_Bid(f.ctx(), 1);
    QCOMPARE(f.signIns(), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Validating Bid for User \"bidder\" - Item 5002")), 1);
    QVERIFY(f.item(1).BidStatus.isEmpty());
    // The next tick inside the window sets it pending again and validates on the one after.
    ScanItems_Timer(f.ctx());
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("BidPending"));
}

void TestScheduler::noIdleChannelForPlacing() {
    BidFixture f(false);
    QVERIFY(f.signIn());
    occupyChannels(f, 4);
    f.addArmed(QStringLiteral("5003"), 5, 10);
    f.item(1).BidStatus = QStringLiteral("Bid Validated");
    ScanItems_Timer(f.ctx());
    ScanItems_Timer(f.ctx());
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Validated"));
    // Nothing was sent, so nothing is told.
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Bid for User \"bidder\" - Item 5003")), 0);
    // The first channel to free sends it, without another tick.
    QVERIFY(f.runUntil([&] { return f.site.postCount(QStringLiteral("5003")) == 1; }, 3000));
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Bid for User \"bidder\" - Item 5003")), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidLead == 0; }, 3000));
    QCOMPARE(f.site.postCount(QStringLiteral("5003")), 1);
}

void TestScheduler::busyFirstChannelUsesTheSecond() {
    BidFixture f(false);
    occupyChannels(f, 1);
    f.addArmed(QStringLiteral("5004"), 100, 10);
    Validate_Bid(f.ctx(), 1);
    QCOMPARE(f.ctx().bidding.Chan[1].ChanItemNum, QStringLiteral("5004"));
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 3000));
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validated for Item 5004 - Bid Amount 25.00 - (U2)")), 1);
    f.item(1).BidLead = 10;
    Place_Bid(f.ctx(), 1);
    QCOMPARE(f.ctx().bidding.Chan[1].ChanMode, QStringLiteral("Placing Bid"));
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Placed"); }, 3000));
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Placed for Item 5004 - (U2)")), 1);
}

void TestScheduler::secondItemWhileBidPending() {
    BidFixture f;
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"), "1");
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("ClockSet"),
                 "1");
    // The clock is set from the site's time page.
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("TimeSync"),
                 "1");
    int warnings = 0;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& t) { warnings += t == kWarning; });
    f.addArmed(QStringLiteral("5005"), 135, 10);
    f.addArmed(QStringLiteral("5006"), 150, 10);
    f.runUntil([&] { return f.item(2).BidStatus == QLatin1String("BidPending"); }, 30'000);
    QCOMPARE(f.item(2).BidStatus, QStringLiteral("BidPending"));
    QCOMPARE(warnings, 1);
    QCOMPARE(f.site.requests(MockPage::TimeShow).size(), 1);
    QCOMPARE(f.t.sound.played.filter(QStringLiteral("General")).size(), 1);
}

void TestScheduler::warningIsNotRepeatedByNestedTicks() {
    BidFixture f;
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("AdultLogin"),
                 "1");
    f.ctx().settings.CurrentUser = QStringLiteral("bidder");
    // The mature-items sign-in waits two seconds: the second item enters its window meanwhile.
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& t) {
        if (t == QLatin1String("Adult Signin Initiated....")) f.pump.pauseMs(2000);
    });
    int warnings = 0;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& t) { warnings += t == kWarning; });
    f.addArmed(QStringLiteral("5015"), 130, 10);
    f.addArmed(QStringLiteral("5016"), 131, 10);
    f.run(3000);
    QCOMPARE(f.item(2).BidStatus.isEmpty(), false);
    QCOMPARE(f.adultSignIns(), 1);
    QCOMPARE(warnings, 1);
}

void TestScheduler::twoPlacedItemsEndingInTheSameSecond() {
    BidFixture f;
    for (const char* num : {"5007", "5008"}) {
        const int i = f.addArmed(QString::fromLatin1(num), 5, 10);
        f.item(i).BidLead = 0;
        f.item(i).BidStatus = QStringLiteral("Bid Placed");
        f.site.placeRivalBid(QString::fromLatin1(num), QStringLiteral("bidder"), 1000);
    }
    f.runUntil(
        [&] {
            return f.item(1).BidStatus == QLatin1String("Completed") &&
                   f.item(2).BidStatus == QLatin1String("Completed");
        },
        40'000);
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    QCOMPARE(f.item(2).BidStatus, QStringLiteral("Completed"));
    const QList<MockRequest> views = f.site.requests(MockPage::ViewItem);
    QCOMPARE(views.size(), 2);
    QVERIFY(views[0].value(QStringLiteral("item")) != views[1].value(QStringLiteral("item")));
    QVERIFY(views[1].arrivalUtcMs - views[0].arrivalUtcMs >= 100);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Won")), 2);
}

void TestScheduler::nestedTickDoesNotValidateAgain() {
    BidFixture f;
    // The sign-in takes a second of pumping: ticks run nested inside it.
    f.onSignIn = [&] { f.pump.pauseMs(1000); };
    f.addArmed(QStringLiteral("5009"), 71, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    f.ctx().bidding.BidPending = true;
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 10'000));
    QCOMPARE(f.signIns(), 1);
    QCOMPARE(f.site.requests(MockPage::BidReview).size(), 1);
}

void TestScheduler::dialogDoesNotValidateAgainDuringSignIn() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("5010"), 100, 10);
    int started = 0;
    f.onSignIn = [&] {
        if (++started == 1) Validate_Bid(f.ctx(), 1); // the dialog's button, pressed during the wait
    };
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 3000));
    QCOMPARE(f.signIns(), 1);
    QCOMPARE(f.site.requests(MockPage::BidReview).size(), 1);
}

void TestScheduler::requestHandlerTakesTheSlot() {
    BidFixture f(false);
    f.offerForAdd(QStringLiteral("5020"));
    f.ctx().bidding.PendingRequest = Dispatch::Request::add(QStringLiteral("5020"));
    QString seen = QStringLiteral("not added");
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text != QLatin1String("Downloading Item Information!")) return;
        seen = slotText(f.ctx().bidding.PendingRequest);
        // A nested tick queues a final result while the add still runs.
        f.ctx().bidding.PendingRequest = Dispatch::Request::updateBid();
    });
    RequestHandler_Timer(f.ctx());
    QVERIFY(seen.isEmpty());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateBid"));
    QVERIFY(FindItemIndex(f.ctx(), QStringLiteral("5020")) > 0);
}

void TestScheduler::dispatchTreatsAFullSlotAsBusy() {
    BidFixture f(false);
    f.ctx().bidding.PendingRequest = Dispatch::Request::updateBid();
    f.ctx().bidding.AddRequest = true;
    f.ctx().bidding.UpdateDue = true;
    ScanItems_Timer(f.ctx());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateBid"));
    QVERIFY(f.ctx().bidding.AddRequest);
    QVERIFY(f.ctx().bidding.UpdateDue);
    QVERIFY(!f.ctx().site().Updating());
    // A placed item that ended waits too, and does not claim DLBusy.
    const int i = f.addArmed(QStringLiteral("5011"), -20, 10);
    f.item(i).BidLead = 0;
    f.item(i).BidStatus = QStringLiteral("Bid Placed");
    ScanItems_Timer(f.ctx());
    QVERIFY(!f.ctx().site().DLBusy());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateBid"));
}

void TestScheduler::addGoesBeforeRefresh() {
    BidFixture f;
    f.offerForAdd(QStringLiteral("5021"));
    QStringList order;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text == QLatin1String("Downloading Item Information!")) order << QStringLiteral("add");
        if (text.startsWith(QLatin1String("Updating Item "))) order << QStringLiteral("update");
    });
    Scheduler::RequestAdd(f.ctx(), QStringLiteral("5021"));
    f.ctx().bidding.UpdateDue = true;
    QVERIFY(f.runUntil([&] { return order.size() == 2 && !f.ctx().site().Updating(); }, 5000));
    QCOMPARE(order, (QStringList{QStringLiteral("add"), QStringLiteral("update")}));
    QCOMPARE(f.site.requests(MockPage::ViewItem).size(), 2);
}

void TestScheduler::aQueuedRequestWaitsForASignInThatHoldsTheChannel_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("add") << QStringLiteral("DoAddItem");
    QTest::newRow("refresh") << QStringLiteral("DoUpdateItems");
}

// The dispatcher fires while a bid sign-in holds the page channel: a mature item's add or refresh
// waits in the slot for the sign-in to end, rather than fail on the program's own busy channel.
void TestScheduler::aQueuedRequestWaitsForASignInThatHoldsTheChannel() {
    QFETCH(QString, request);
    BidFixture f(false);
    const QString num = QStringLiteral("5030");
    f.offerForAdd(num);
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("AdultLogin"),
                 QStringLiteral("1"));
    const bool refresh = request == QLatin1String("DoUpdateItems");
    if (refresh) {
        Add_Auction_Item(f.ctx(), num);
        QVERIFY(FindItemIndex(f.ctx(), num) > 0);
        PageChannel::reserveRun(f.ctx());
    }
    f.site.auction(num)->mature = true;
    f.ctx().bidding.PendingRequest = refresh ? Dispatch::Request::refresh() : Dispatch::Request::add(num);

    bool fired = false;
    f.onSignIn = [&] {
        if (fired) return;
        fired = true;
        RequestHandler_Timer(f.ctx());
    };
    QVERIFY(f.signIn());
    QVERIFY(fired);
    // It waits with the dispatcher's other work, as it was asked for, for a tick to start it.
    QVERIFY(!f.ctx().bidding.PendingRequest);
    if (refresh)
        QVERIFY(f.ctx().bidding.UpdateDue && !f.ctx().site().Updating());
    else
        QCOMPARE(f.ctx().bidding.AddNumbers, QStringList{num});
    QCOMPARE(f.adultSignIns(), 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Adult Signin Failed")), 0);

    ScanItems_Timer(f.ctx());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), refresh ? request : request + QLatin1Char(' ') + num);
    RequestHandler_Timer(f.ctx());
    QVERIFY(!f.ctx().bidding.PendingRequest);
    QCOMPARE(f.adultSignIns(), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Adult Signin Succeeded")), 1);
    QVERIFY(FindItemIndex(f.ctx(), num) > 0);
    if (refresh) {
        QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
        QVERIFY(!f.ctx().site().Updating());
    }
    QVERIFY(!f.ctx().site().DLBusy());
}

void TestScheduler::restartStates_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint32>("lead");
    QTest::addColumn<bool>("bidExpected");
    QTest::newRow("BidPending") << "BidPending" << qint64(50) << 10 << true;
    QTest::newRow("Validating Bid counts as empty") << "Validating Bid" << qint64(50) << 10 << true;
    QTest::newRow("Bid Validated is placed") << "Bid Validated" << qint64(8) << 10 << true;
    QTest::newRow("Bid Placed gets its result") << "Bid Placed" << qint64(-5) << 0 << false;
    QTest::newRow("Validation Failed gets its result") << "Validation Failed" << qint64(-5) << 0 << false;
    QTest::newRow("Placing Bid gets its result") << "Placing Bid" << qint64(3) << 10 << false;
}

void TestScheduler::restartStates() {
    QFETCH(QString, status);
    QFETCH(qint64, left);
    QFETCH(qint32, lead);
    QFETCH(bool, bidExpected);
    BidFixture f;
    f.addArmed(QStringLiteral("5012"), left, lead);
    f.item(1).BidStatus = status;
    if (status == QLatin1String("Bid Validated")) {
        // Keys handed out before the restart: sign in and review once, directly on the site.
        const MockBidKeys keys =
            f.site.model().issueBidKeys(QStringLiteral("5012"), QStringLiteral("bidder"));
        f.item(1).BidKey = keys.key;
        f.item(1).PassKey = keys.pass;
    }
    Save_Auction_Items(f.ctx(), false);
    f.ctx().items.AucItems.resize(1);
    f.ctx().items.ItemCount = 0;
    Load_Auction_Items(f.ctx());
    QCOMPARE(f.ctx().items.ItemCount, qint16(1));

    f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); },
               (std::max<qint64>(left, 0) + 30) * 1000);
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Completed"));
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(f.site.auction(QStringLiteral("5012"))->bids.size(), bidExpected ? 1 : 0);
}

void TestScheduler::disarmedOrBusyItemsAreLeftAlone() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("5013"), 100, 0);
    f.addArmed(QStringLiteral("5014"), 100, 10);
    f.item(2).BidStatus = QStringLiteral("OutBid");
    for (int n = 0; n < 3; ++n)
        ScanItems_Timer(f.ctx());
    QVERIFY(f.item(1).BidStatus.isEmpty());
    QCOMPARE(f.item(2).BidStatus, QStringLiteral("OutBid"));
    QVERIFY(f.site.requests(MockPage::BidReview).isEmpty());
}

void TestScheduler::closingManyItemsSavesOnce() {
    BidFixture f(false);
    for (int n = 0; n < 300; ++n)
        f.addArmed(QString::number(700000 + n), -20 - n % 7, 10);
    f.addArmed(QStringLiteral("800001"), 3600, 10);
    const quint64 before = f.ctx().items.ListSaveCount;
    ScanItems_Timer(f.ctx());
    QCOMPARE(f.ctx().items.ListSaveCount, before + 1);
    for (int i = 1; i <= 300; ++i)
        QCOMPARE(f.item(i).BidLead, 0);
    QCOMPARE(f.item(301).BidLead, 10);
    QCOMPARE(f.logCount(QStringLiteral(" - Item Closed, No Bid Placed - ")), 300);
    // The one save wrote the whole pass: the file is what a save of the list now writes.
    QFile file(f.ctx().paths.file(QStringLiteral("Auction Items.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    Save_Auction_Items(f.ctx(), false);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(written, file.readAll());
    // A tick with nothing to close saves nothing.
    const quint64 after = f.ctx().items.ListSaveCount;
    ScanItems_Timer(f.ctx());
    QCOMPARE(f.ctx().items.ListSaveCount, after);
}

void TestScheduler::anUncertainEndIsReadFromThePage_data() {
    QTest::addColumn<bool>("siteAnswers");
    QTest::newRow("the page settles it") << true;
    QTest::newRow("the page cannot be read") << false;
}

void TestScheduler::anUncertainEndIsReadFromThePage() {
    QFETCH(bool, siteAnswers);
    BidFixture f(false);
    f.t.timeLocale =
        TimeLocale(QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates));
    General::LoadLocaleValues(f.ctx());
    // 23:00 PDT on the eve of the change; the auction ends at the second 01:30 (PST).
    f.clock.setUtc(QDateTime(QDate(2024, 11, 3), QTime(6, 0), Qt::UTC));
    const qint64 secondHalf = QDateTime(QDate(2024, 11, 3), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch();
    const int i = f.addArmed(QStringLiteral("6001"), (secondHalf - f.now()) / 1000, 10);
    QCOMPARE(f.item(i).EndTime, QStringLiteral("Nov-03-24    1:30:00 AM"));
    // As after a restart: the text alone, read as the first 01:30 (PDT), an hour early.
    f.item(i).End = EndInstant{};
    Get_Remaining_Secs(f.ctx(), i);
    QCOMPARE(f.ctx().items.RemainSecs, 9000);

    // More than an hour before the bid window of the earlier reading: no read yet.
    ScanItems_Timer(f.ctx());
    QVERIFY(!f.ctx().bidding.PendingRequest);
    f.clock.advance(9000'000 - 130'000 - 3600'000 + 1000);
    if (!siteAnswers) f.site.setFault(MockPage::ViewItem, MockFault::empty());
    ScanItems_Timer(f.ctx());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateItems end 6001"));
    QCOMPARE(f.logCount(QStringLiteral(" - Item 6001 End Time Uncertain, Nov-03-24    1:30:00 AM")), 1);
    RequestHandler_Timer(f.ctx());
    QCOMPARE(f.site.requests(MockPage::ViewItem).size(), 1);
    QVERIFY(!f.ctx().site().Updating() && !f.ctx().bidding.PendingRequest);

    Get_Remaining_Secs(f.ctx(), i);
    if (siteAnswers) {
        // The page's PST: the real end, an hour later than the text's first reading.
        QCOMPARE(f.ctx().items.RemainSecs, qint32((secondHalf - f.now() + 999) / 1000));
        QVERIFY(General::ItemEnd(f.ctx(), f.item(i)).fromPage);
        ScanItems_Timer(f.ctx());
        QVERIFY(!f.ctx().bidding.PendingRequest);
    } else {
        QCOMPARE(f.logCount(QStringLiteral(" - Item 6001 End Time Still Uncertain")), 1);
        // Tried again at a later slot, not on every tick.
        ScanItems_Timer(f.ctx());
        QVERIFY(!f.ctx().bidding.PendingRequest);
        f.site.clearFaults();
        f.clock.advance(31'000);
        ScanItems_Timer(f.ctx());
        QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateItems end 6001"));
        RequestHandler_Timer(f.ctx());
        QVERIFY(General::ItemEnd(f.ctx(), f.item(i)).fromPage);
        // Said once, not on every tick.
        QCOMPARE(f.logCount(QStringLiteral(" - Item 6001 End Time Uncertain")), 1);
    }
}

void TestScheduler::validationsEnteringTogetherSignInOneAtATime_data() {
    QTest::addColumn<QString>("secondUser");
    QTest::newRow("one user") << "bidder";
    QTest::newRow("two users") << "rival";
}

void TestScheduler::validationsEnteringTogetherSignInOneAtATime() {
    QFETCH(QString, secondUser);
    BidFixture f;
    // The sign-in's pages come slowly: time passes (and ticks run nested)
    // while the page channel waits.
    f.clock.onTheWire = [&f, onTheWire = f.clock.onTheWire] {
        if (!onTheWire()) return false;
        f.clock.advance(1);
        return true;
    };
    f.site.setFault(MockPage::SignInPage, MockFault::slow(150));
    f.site.setFault(MockPage::SignInPost, MockFault::slow(150));
    f.addArmed(QStringLiteral("5101"), 80, 10);
    f.addArmed(QStringLiteral("5102"), 80, 10);
    f.item(2).BidUser = secondUser;
    QVERIFY(f.runUntil(
        [&] {
            return f.item(1).BidStatus == QLatin1String("Bid Validated") &&
                   f.item(2).BidStatus == QLatin1String("Bid Validated");
        },
        40'000));
    QCOMPARE(f.logCount(QStringLiteral(" - eBay Sign In Failed")), 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validation Failed")), 0);
    // Each sign-in whole before the next begins, and each review after its own user's.
    QStringList order;
    for (const MockRequest& r : f.site.requestLog()) {
        if (r.page == MockPage::SignInPage) order << QStringLiteral("page");
        if (r.page == MockPage::SignInPost)
            order << QStringLiteral("in:") + r.value(QStringLiteral("userid"));
        if (r.page == MockPage::BidReview)
            order << QStringLiteral("review:") + sessionOf(f.site, r) + QLatin1Char('/') +
                         r.value(QStringLiteral("item"));
    }
    const QStringList expected =
        secondUser == QLatin1String("bidder")
            ? QStringList{"page", "in:bidder", "review:bidder/5101", "review:bidder/5102"}
            : QStringList{"page", "in:bidder", "page", "in:rival", "review:bidder/5101", "review:rival/5102"};
    QCOMPARE(order, expected);
}

void TestScheduler::eachReviewAndPostRunInItsUsersSession() {
    // Two users' bids: both reviewed long before their posts, the second review's sign-in taking
    // the session from the first user, whose post is due first.
    BidFixture f;
    f.addArmed(QStringLiteral("5111"), 80, 10);
    f.addArmed(QStringLiteral("5112"), 85, 10);
    f.item(2).BidUser = QStringLiteral("rival");
    const qint64 start = f.now();
    QVERIFY(f.runUntil(
        [&] {
            return f.item(1).BidStatus == QLatin1String("Bid Placed") &&
                   f.item(2).BidStatus == QLatin1String("Bid Placed");
        },
        90'000));
    const QList<MockRequest> reviews = f.site.requests(MockPage::BidReview);
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(reviews.size(), 2);
    QCOMPARE(posts.size(), 2);
    for (const MockRequest& r : reviews + posts) {
        const QString user = r.value(QStringLiteral("item")) == QLatin1String("5111") ? "bidder" : "rival";
        QCOMPARE(sessionOf(f.site, r), user);
    }
    // On time: the sign-in the first post needed went ahead of it.
    for (const MockRequest& p : posts) {
        const qint64 moment =
            start + (p.value(QStringLiteral("item")) == QLatin1String("5111") ? 70 : 75) * 1000;
        QVERIFY2(p.arrivalUtcMs >= moment && p.arrivalUtcMs < moment + 300,
                 qPrintable(QString::number(p.arrivalUtcMs - moment)));
    }
    QCOMPARE(f.site.auction(QStringLiteral("5111"))->bids.size(), 1);
    QCOMPARE(f.site.auction(QStringLiteral("5112"))->bids.size(), 1);
}

void TestScheduler::usersDueTogetherNeedNoSignInAtTheMoment_data() {
    QTest::addColumn<bool>("reviewFailsOnce");
    QTest::addColumn<int>("signIns");
    QTest::newRow("both reviewed at once") << false << 2;
    // A failed review leaves the user's session as it is: its retry needs no sign-in.
    QTest::newRow("a review fails once") << true << 2;
}

void TestScheduler::usersDueTogetherNeedNoSignInAtTheMoment() {
    QFETCH(bool, reviewFailsOnce);
    QFETCH(int, signIns);
    BidFixture f;
    // The sign-in's pages come slowly: a sign-in at the moment would make a post late.
    f.clock.onTheWire = [&f, onTheWire = f.clock.onTheWire] {
        if (!onTheWire()) return false;
        f.clock.advance(1);
        return true;
    };
    f.site.setFault(MockPage::SignInPage, MockFault::slow(200));
    f.site.setFault(MockPage::SignInPost, MockFault::slow(200));
    if (reviewFailsOnce) f.site.setFault(MockPage::BidReview, MockFault::error(503, "busy", 1));
    const qint64 moment = f.now() + 70'000;
    for (const char* num : {"5121", "5122", "5123", "5124"})
        f.addArmed(QString::fromLatin1(num), 80, 10);
    f.item(2).BidUser = QStringLiteral("rival");
    f.item(4).BidUser = QStringLiteral("rival");
    QVERIFY(f.runUntil(
        [&] {
            for (int i = 1; i <= 4; ++i)
                if (f.item(i).BidStatus != QLatin1String("Bid Placed")) return false;
            return true;
        },
        90'000));
    QCOMPARE(f.site.requests(MockPage::SignInPost).size(), signIns);
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 4);
    for (const MockRequest& p : posts) {
        const QString item = p.value(QStringLiteral("item"));
        QCOMPARE(sessionOf(f.site, p), item == "5122" || item == "5124" ? "rival" : "bidder");
        QVERIFY2(p.arrivalUtcMs >= moment && p.arrivalUtcMs < moment + 300,
                 qPrintable(item + QLatin1Char(' ') + QString::number(p.arrivalUtcMs - moment)));
    }
}

void TestScheduler::aReviewLeavesTheLastChannelToADuePost_data() {
    QTest::addColumn<int>("busy");      // channels held by other requests
    QTest::addColumn<qint64>("postIn"); // seconds until another bid's post is due
    QTest::addColumn<bool>("taken");
    QTest::newRow("last channel, post in 1 s") << 3 << qint64(1) << false;
    QTest::newRow("last channel, post due now") << 3 << qint64(0) << false;
    QTest::newRow("last channel, post in 2 s") << 3 << qint64(2) << false;
    QTest::newRow("last channel, post in 3 s") << 3 << qint64(3) << true;
    QTest::newRow("two idle, post in 1 s") << 2 << qint64(1) << true;
}

void TestScheduler::aReviewLeavesTheLastChannelToADuePost() {
    QFETCH(int, busy);
    QFETCH(qint64, postIn);
    QFETCH(bool, taken);
    BidFixture f(false);
    occupyChannels(f, busy);
    f.addArmed(QStringLiteral("5121"), 60, 10);
    const int p = f.addArmed(QStringLiteral("5122"), postIn + 10, 10);
    f.item(p).BidStatus = QStringLiteral("Bid Validated");
    Validate_Bid(f.ctx(), 1);
    // The review took the channel, or left it to the post (which goes on it once due).
    QCOMPARE(BidChannels::channel(f.ctx(), busy + 1)->stillExecuting() &&
                 f.ctx().bidding.Chan[busy].ChanItemNum == QLatin1String("5121"),
             taken);
    QCOMPARE(f.item(1).BidStatus.isEmpty(), !taken);
}

void TestScheduler::aDuePostGoesBeforeAReview() {
    BidFixture f(false);
    occupyChannels(f, 3);
    // Listed first, the review is due too; the post takes the one idle channel.
    f.addArmed(QStringLiteral("5131"), 60, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    f.addArmed(QStringLiteral("5132"), 8, 10);
    f.item(2).BidStatus = QStringLiteral("Bid Validated");
    ScanItems_Timer(f.ctx());
    QCOMPARE(f.ctx().bidding.Chan[3].ChanItemNum, QStringLiteral("5132"));
    QCOMPARE(f.ctx().bidding.Chan[3].ChanMode, QStringLiteral("Placing Bid"));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("BidPending"));
}

void TestScheduler::whatTheDispatcherStarts_data() {
    QTest::addColumn<QString>("holds");     // who holds the channel or the bids
    QTest::addColumn<QStringList>("waits"); // the work that waits
    QTest::addColumn<QString>("starts");
    const QStringList both{"add", "refresh"};
    QTest::newRow("nothing waits") << "" << QStringList() << "none";
    QTest::newRow("two requesters: the add first") << "" << both << "add";
    QTest::newRow("two requesters: the refresh on a later tick") << "" << QStringList{"refresh"} << "refresh";
    QTest::newRow("an uncertain end before both")
        << "" << QStringList{"end check", "add", "refresh"} << "end check";
    QTest::newRow("a sign-in between") << "sign-in" << both << "none";
    QTest::newRow("a sign-in between: the warning's sign-in waits too")
        << "sign-in" << QStringList{"mature sign-in"} << "none";
    QTest::newRow("a request in the slot") << "slot" << both << "none";
    QTest::newRow("a request in the slot: the warning's sign-in goes ahead")
        << "slot" << QStringList{"mature sign-in", "add"} << "mature sign-in";
    QTest::newRow("a cancel while waiting: the stopped run waits behind the add")
        << "" << QStringList{"refresh", "add"} << "add";
    QTest::newRow("a bid pending") << "bid pending" << both << "none";
    QTest::newRow("a bid pending: a final result")
        << "bid pending" << QStringList{"final result", "add"} << "final result";
    QTest::newRow("a bid window: no final result") << "bid window" << QStringList{"final result"} << "none";
    QTest::newRow("a bid window: a partner's read")
        << "bid window" << QStringList{"partner read", "add"} << "partner read";
    QTest::newRow("a bid window: the warning's sign-in first")
        << "bid window" << QStringList{"partner read", "mature sign-in"} << "mature sign-in";
    QTest::newRow("a partner's read before a final result")
        << "" << QStringList{"final result", "partner read"} << "partner read";
    QTest::newRow("before the bid pass: a partner's read")
        << "bids only" << QStringList{"add", "partner read"} << "partner read";
    QTest::newRow("before the bid pass: nothing else")
        << "bids only" << QStringList{"add", "final result"} << "none";
    QTest::newRow("the dial pass ended the tick") << "tick ended" << both << "none";
    QTest::newRow("the dial pass ended the tick: a final result")
        << "tick ended" << QStringList{"add", "final result"} << "final result";
    // Work that yields to bids on the channel (an add, a one-item refresh, a final result, a run):
    // the warning's sign-in takes the channel from it, nothing else does.
    QTest::newRow("an add on the channel: the warning's sign-in takes it")
        << "yielding work" << QStringList{"mature sign-in", "add"} << "mature sign-in";
    QTest::newRow("an add on the channel: nothing else starts")
        << "yielding work" << QStringList{"add", "refresh", "final result", "partner read"} << "none";
    // Work a bid's sign-in ended waits as it was handed back: the add with its number, the run
    // with its resume point, the final result by its item's state.
    QTest::newRow("handed back: the add waits while the bid is pending")
        << "bid pending" << QStringList{"add", "refresh"} << "none";
    QTest::newRow("handed back: the final result waits while the bid's window is open")
        << "bid window" << QStringList{"final result", "add"} << "none";
    QTest::newRow("handed back: the final result once the window closed")
        << "bid pending" << QStringList{"final result", "add", "refresh"} << "final result";
    QTest::newRow("handed back: the add, then the stopped run, once the bid is done")
        << "" << QStringList{"refresh", "add"} << "add";
}

void TestScheduler::whatTheDispatcherStarts() {
    QFETCH(QString, holds);
    QFETCH(QStringList, waits);
    QFETCH(QString, starts);
    Dispatch::Waiting w;
    w.channelIdle = holds != QLatin1String("sign-in") && holds != QLatin1String("yielding work");
    w.channelYields = holds != QLatin1String("sign-in");
    w.slotEmpty = holds != QLatin1String("slot");
    w.bidWindow = holds == QLatin1String("bid window");
    w.bidPending = w.bidWindow || holds == QLatin1String("bid pending");
    w.bidsOnly = holds == QLatin1String("bids only");
    w.tickEnded = holds == QLatin1String("tick ended");
    w.matureSignIn = waits.contains(QStringLiteral("mature sign-in"));
    w.partnerRead = waits.contains(QStringLiteral("partner read"));
    w.finalResult = waits.contains(QStringLiteral("final result"));
    w.endCheck = waits.contains(QStringLiteral("end check"));
    w.add = waits.contains(QStringLiteral("add"));
    w.refresh = waits.contains(QStringLiteral("refresh"));
    // What the work runs on travels with it into the slot: the number, the item, where a stopped
    // refresh goes on from.
    if (w.add) w.addNumber = QStringLiteral("5001");
    if (w.endCheck) w.endCheckItem = QStringLiteral("6001");
    if (w.refresh) w.resume = RefreshResume{{QStringLiteral("5002")}, 1, 0, true};
    const Dispatch::Work work = Dispatch::next(w);
    QCOMPARE(QString::fromLatin1(workName(work)), starts);
    std::optional<Dispatch::Request> slot;
    if (starts == u"add") slot = Dispatch::Request::add(QStringLiteral("5001"));
    if (starts == u"end check") slot = Dispatch::Request::endCheck(QStringLiteral("6001"));
    if (starts == u"refresh") slot = Dispatch::Request::refresh(w.resume);
    if (starts == u"final result" || starts == u"partner read") slot = Dispatch::Request::updateBid();
    QCOMPARE(slotText(Dispatch::slotRequest(work, w)), slotText(slot));
    QVERIFY(Dispatch::slotRequest(work, w) == slot);
}

void TestScheduler::deferredWorkStartsInOrderOnceTheChannelFrees_data() {
    QTest::addColumn<QString>("holder"); // what holds the page channel when the work is asked for
    QTest::addColumn<QStringList>("order");
    const QStringList both{"add", "refresh"};
    QTest::newRow("two requesters") << "" << both;
    QTest::newRow("a sign-in between") << "sign-in" << QStringList{"sign-in", "add", "refresh"};
    QTest::newRow("a cancel while waiting") << "refresh" << QStringList{"refresh", "add"};
    QTest::newRow("a bid pending") << "bid" << QStringList{"final result", "add", "refresh"};
}

// An add and a refresh asked for while the page channel or a bid holds them: nothing starts
// before it frees, then the add on the first tick, the refresh on the first tick after the add.
void TestScheduler::deferredWorkStartsInOrderOnceTheChannelFrees() {
    QFETCH(QString, holder);
    QFETCH(QStringList, order);
    BidFixture f;
    const QString tracked = QStringLiteral("5102");
    f.addArmed(tracked, 3600, 0);
    const QString num = QStringLiteral("5101");
    f.offerForAdd(num);
    WorkLog log;
    qint64 freedAt = -1;
    bool stopAsked = false;
    // The user stops the refresh while its page is on the way, and asks for the add meanwhile.
    QObject::connect(&f.site, &MockSite::requestArrived, &f.site, [&](int index) {
        if (holder != QLatin1String("refresh") || stopAsked ||
            f.site.requestLog().at(index).page != MockPage::ViewItem)
            return;
        stopAsked = true;
        Scheduler::RequestAdd(f.ctx(), num);
        Toolbar1_ButtonClick(f.ctx(), QStringLiteral("UpdateAll"));
    });
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text == QLatin1String("eBay Sign In Initiated...."))
            log.start(QStringLiteral("sign-in"), f.now());
        if (text == QLatin1String("Downloading Item Information!")) log.start(QStringLiteral("add"), f.now());
        if (text.startsWith(QLatin1String("Updating Item "))) log.start(QStringLiteral("refresh"), f.now());
        if (text.startsWith(QLatin1String("Updating Final Bid Results")))
            log.start(QStringLiteral("final result"), f.now());
        if (text == QStringLiteral("Auction Item \"%1\" Added").arg(num) && log.addEndedAt < 0)
            log.addEndedAt = f.now();
        if (text == QLatin1String("Update Cancelled.....") && freedAt < 0) freedAt = f.now();
    });
    qint64 endAt = 0;
    if (holder == QLatin1String("bid")) {
        // A placed bid ending in 5 s keeps the work back until its final result is read.
        const QString placed = QStringLiteral("5103");
        const int i = f.addArmed(placed, 5, 10);
        f.item(i).BidLead = 0;
        f.item(i).BidStatus = QStringLiteral("Bid Placed");
        f.site.placeRivalBid(placed, QStringLiteral("bidder"), 1000);
        endAt = f.now() + 5000;
    }
    if (holder == QLatin1String("refresh")) {
        f.ctx().bidding.UpdateDue = true;
    } else {
        Scheduler::RequestAdd(f.ctx(), num);
        f.ctx().bidding.UpdateDue = true;
    }
    if (holder == QLatin1String("sign-in")) {
        // The first tick hands the add to the dispatcher; the sign-in takes the channel before it
        // fires, and its replies are slow: ticks and the firing run inside it.
        QVERIFY(f.runUntil([&] { return f.ctx().bidding.PendingRequest.has_value(); }, 1000));
        f.onSignIn = [&] { f.pump.pauseMs(1500); };
        QVERIFY(f.signIn());
        freedAt = f.now();
        QCOMPARE(log.order, QStringList{"sign-in"});
    }
    const BiddingState& b = f.ctx().bidding;
    QVERIFY(f.runUntil(
        [&] {
            return log.order.size() >= order.size() && !f.ctx().site().Updating() && log.addEndedAt >= 0 &&
                   !b.PendingRequest && !b.AddRequest && !b.UpdateDue && !f.ctx().site().DLBusy();
        },
        40'000));
    QVERIFY2(log.order == order, qPrintable(log.order.join(QStringLiteral(", "))));
    QVERIFY(FindItemIndex(f.ctx(), num) > 0);
    QCOMPARE(f.logCount(QStringLiteral("Failed")), 0);
    // Each starts on the first tick that may start it: within a tick and the dispatcher's delay.
    const qint64 firstTickMs = 250 + 100 + 150;
    if (holder == QLatin1String("sign-in") || holder == QLatin1String("refresh")) {
        QVERIFY(freedAt >= 0);
        QVERIFY2(log.startedAt.value(QStringLiteral("add")) - freedAt <= firstTickMs,
                 qPrintable(QString::number(log.startedAt.value(QStringLiteral("add")) - freedAt)));
    }
    if (holder == QLatin1String("bid"))
        QVERIFY(log.startedAt.value(QStringLiteral("final result")) >= endAt + 10'000);
    if (order.contains(QStringLiteral("refresh")) && holder != QLatin1String("refresh")) {
        QVERIFY(log.addEndedAt >= 0);
        QVERIFY2(
            log.startedAt.value(QStringLiteral("refresh")) - log.addEndedAt <= firstTickMs,
            qPrintable(QString::number(log.startedAt.value(QStringLiteral("refresh")) - log.addEndedAt)));
        QVERIFY2(f.t.status.text().startsWith(QLatin1String("Update Completed")),
                 qPrintable(f.t.status.text()));
    }
}

// The two-minute warning finds the page channel held: its mature-items sign-in waits, and runs
// on the first tick after the channel frees, alone on the channel, before the bid's review.
void TestScheduler::theWarningsMatureSignInWaitsForTheChannel() {
    BidFixture f;
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("AdultLogin"),
                 "1");
    f.ctx().settings.CurrentUser = QStringLiteral("bidder");
    f.addArmed(QStringLiteral("5110"), 131, 10);
    qint64 matureAt = -1;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& t) {
        if (t == QLatin1String("Adult Signin Initiated....") && matureAt < 0) matureAt = f.now();
    });
    // The bid user's sign-in takes its time: the window opens while it holds the channel.
    f.onSignIn = [&] { f.pump.pauseMs(2500); };
    QVERIFY(f.signIn());
    const qint64 freedAt = f.now();
    f.onSignIn = nullptr;
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("BidPending"));
    QCOMPARE(matureAt, qint64(-1));
    QVERIFY(f.runUntil([&] { return f.adultSignIns() == 1; }, 5000));
    QVERIFY2(matureAt >= freedAt && matureAt - freedAt <= 250 + 150,
             qPrintable(QString::number(matureAt - freedAt)));
    QCOMPARE(f.logCount(QStringLiteral(" - Adult Signin Succeeded")), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 70'000));
    QVERIFY(firstArrival(f.site, MockPage::BidReview) > matureAt);
}

void TestScheduler::workAskedForDuringABidSaysWhatItWaitsFor_data() {
    QTest::addColumn<QString>("key"); // the toolbar button
    QTest::addColumn<bool>("waits");
    QTest::newRow("Update All") << "UpdateAll" << true;
    QTest::newRow("Add") << "Add" << true;
    // The selected item's refresh never waits for the scheduler: it runs at once.
    QTest::newRow("Update") << "UpdateItem" << false;
}

// Work the user asks for within a bid's two minutes says once, at the command, which bid it
// waits for, and starts once that bid is done; the warning keeps its own text.
void TestScheduler::workAskedForDuringABidSaysWhatItWaitsFor() {
    QFETCH(QString, key);
    QFETCH(bool, waits);
    BidFixture f;
    const QString bid = QStringLiteral("5201");
    f.addArmed(bid, 100, 10);
    f.site.placeRivalBid(bid, QStringLiteral("rival"), 500);
    const QString num = QStringLiteral("5202");
    f.offerForAdd(num);
    const QString waiting = QStringLiteral("Waiting for the Bid on Item 5201....");
    int waitTexts = 0;
    int warnings = 0;
    qint64 workAt = -1;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& t) {
        waitTexts += t == waiting;
        warnings += t == kWarning;
        if (workAt < 0 && (t == QLatin1String("Downloading Item Information!") ||
                           t.startsWith(QLatin1String("Updating Item "))))
            workAt = f.now();
    });
    QVERIFY(f.runUntil([&] { return f.ctx().bidding.BidPending; }, 2000));
    QCOMPARE(warnings, 1);

    f.ctx().items.SelRow = 1;
    f.ctx().items.GridCount = 1;
    f.ctx().items.GridIndex = {0, 1};
    Toolbar1_ButtonClick(f.ctx(), key);
    QCOMPARE(f.t.status.text() == waiting, waits);

    const BiddingState& b = f.ctx().bidding;
    QVERIFY(f.runUntil(
        [&] {
            return workAt >= 0 && !b.BidPending && !PageChannel::busy(f.ctx()) && !b.PendingRequest &&
                   !b.AddRequest && !b.UpdateDue;
        },
        150'000));
    QCOMPARE(waitTexts, waits ? 1 : 0);
    QCOMPARE(warnings, 1);
    const qint64 bidDone = f.site.requests(MockPage::BidPost).isEmpty()
                               ? -1
                               : f.site.requests(MockPage::BidPost).first().arrivalUtcMs;
    QVERIFY(bidDone > 0);
    if (waits)
        QVERIFY2(workAt > bidDone, qPrintable(QString::number(workAt - bidDone)));
    else
        QVERIFY2(workAt < bidDone, qPrintable(QString::number(workAt - bidDone)));
    if (key == u"Add") QVERIFY(FindItemIndex(f.ctx(), num) > 0);
    if (key == u"UpdateAll") QVERIFY(f.t.status.text().startsWith(QLatin1String("Update Completed")));
}

// An ended bid's final result held back by another item's bid window says so in the log, once,
// and is read once that bid has gone.
void TestScheduler::aFinalResultThatWaitsSaysSoOnceInTheLog() {
    BidFixture f;
    const QString ended = QStringLiteral("5301");
    const int i = f.addArmed(ended, 5, 10);
    f.item(i).BidLead = 0;
    f.item(i).BidStatus = QStringLiteral("Bid Placed");
    f.site.placeRivalBid(ended, QStringLiteral("bidder"), 1000);
    const QString armed = QStringLiteral("5302");
    f.addArmed(armed, 60, 10);
    f.site.placeRivalBid(armed, QStringLiteral("rival"), 500);
    QVERIFY(f.runUntil(
        [&] { return f.item(FindItemIndex(f.ctx(), ended)).BidStatus == QLatin1String("Completed"); },
        120'000));
    const QString line =
        QStringLiteral(" - Final Bid Results for Item 5301 Waiting for the Bid on Item 5302....");
    QCOMPARE(f.logCount(line), 1);
    QCOMPARE(f.logCount(QStringLiteral(" - Final Bid Results for Item 5302 Waiting")), 0);
    // Read after the armed item's bid went.
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QVERIFY(!posts.isEmpty());
    qint64 readAt = -1;
    for (const MockRequest& r : f.site.requests(MockPage::ViewItem))
        if (r.value(QStringLiteral("item")) == ended) readAt = r.arrivalUtcMs;
    QVERIFY(readAt > posts.first().arrivalUtcMs);
}

namespace {
// What changes under an armed item whose window is still far, once the ticks pass it over.
enum Change { LeadLengthened, EndMovedByRefresh, AddedInWindow, AddedFirstInWindow, OffsetSetBack };

// The ticks have worked out when item i is next due, and it is not due yet.
bool passedOver(BidFixture& f, int i) {
    const std::vector<ScanDue>& dues = f.ctx().bidding.ScanDues.Items;
    return dues.size() > size_t(i) && dues[size_t(i)].ItemNum == f.item(i).ItemNum &&
           dues[size_t(i)].AtUtcMs > f.now();
}
} // namespace

void TestScheduler::aBidGoesAtItsMomentAfterWhatChangedBeforeIt_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<qint64>("endSecs"); // of the item passed over
    QTest::newRow("its lead lengthened into its window") << int(LeadLengthened) << qint64(3000);
    QTest::newRow("its end moved sooner by a refresh") << int(EndMovedByRefresh) << qint64(3000);
    QTest::newRow("an item added inside its window") << int(AddedInWindow) << qint64(3000);
    QTest::newRow("an item added inside its window ahead of the list")
        << int(AddedFirstInWindow) << qint64(3000);
    QTest::newRow("the clock's offset set back") << int(OffsetSetBack) << qint64(200);
}

// The ticks pass over an item whose window is far; then its lead, its end or the list changes,
// or the clock is set back: the bid still goes in the tick after its moment.
void TestScheduler::aBidGoesAtItsMomentAfterWhatChangedBeforeIt() {
    QFETCH(int, change);
    QFETCH(qint64, endSecs);
    BidFixture f;
    const QString far = QStringLiteral("5401");
    const QString soon = QStringLiteral("5402");
    f.addArmed(far, endSecs, 10);
    QVERIFY(f.runUntil([&] { return passedOver(f, 1); }, 5000));
    QString num = far;
    switch (change) {
    case LeadLengthened:
        // Its review and its post now come within two minutes, its window began long ago.
        f.item(1).BidLead = qint32(endSecs - 100);
        break;
    case EndMovedByRefresh:
        f.site.auction(far)->endUtcMs = f.now() + 150'000;
        f.ctx().settings.CurrentUser = QStringLiteral("bidder");
        f.ctx().bidding.UpdateDue = true;
        QVERIFY(f.runUntil([&] { return !f.ctx().site().Updating() && !f.ctx().bidding.UpdateDue; }, 30'000));
        QVERIFY(*BidChannels::BidMomentUtc(f.ctx(), f.item(1)) < f.now() + 150'000);
        break;
    case AddedInWindow:
    case AddedFirstInWindow: {
        num = soon;
        const int i = f.addArmed(soon, 100, 10);
        if (change == AddedFirstInWindow) f.items().AucItems.move(i, 1);
        break;
    }
    case OffsetSetBack:
        f.clock.setOffsetMs(f.clock.offsetMs() - 60'000);
        break;
    }
    const int at = FindItemIndex(f.ctx(), num);
    const qint64 moment = *BidChannels::BidMomentUtc(f.ctx(), f.item(at));
    QVERIFY(f.runUntil([&] { return f.site.postCount(num) > 0 || f.now() > moment + 5000; }, 300'000));
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().value(QStringLiteral("item")), num);
    QVERIFY2(posts.first().arrivalUtcMs >= moment && posts.first().arrivalUtcMs < moment + 250,
             qPrintable(QString::number(posts.first().arrivalUtcMs - moment)));
}

// The clock's offset moves forward past an armed item's moment while its window is still far:
// the next tick opens its window, and the bid goes before the end.
void TestScheduler::aClockStepPastTheMomentActsOnTheNextTick() {
    BidFixture f;
    const QString num = QStringLiteral("5411");
    f.addArmed(num, 600, 10);
    QVERIFY(f.runUntil([&] { return passedOver(f, 1); }, 5000));
    qint64 warnedAt = -1;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text == kWarning && warnedAt < 0) warnedAt = f.now();
    });
    const qint64 end = *BidChannels::BidMomentUtc(f.ctx(), f.item(1)) + 10'000;
    // Eight seconds before the end, two past the moment.
    f.clock.setOffsetMs(f.clock.offsetMs() + (end - 8000 - f.now()));
    const qint64 steppedAt = f.now();
    QVERIFY(f.runUntil([&] { return f.site.postCount(num) > 0 || f.now() > end; }, 20'000));
    QVERIFY2(warnedAt >= steppedAt && warnedAt <= steppedAt + 250,
             qPrintable(QString::number(warnedAt - steppedAt)));
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    QVERIFY(posts.first().arrivalUtcMs < end);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 60'000));
    QCOMPARE(
        f.logCount(QStringLiteral(" - End of Auction Update - Item ") + num + QStringLiteral(" - Bid Won")),
        1);
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
