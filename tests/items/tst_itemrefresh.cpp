/*
 * Exercises the refresh of tracked auction items against a mock site, both as a run over the list
 * and as an update of the selected grid row. A test changes auctions at the site, starts the
 * refresh directly or through the dispatcher's two timer handlers, and then compares item fields,
 * status text, log, sounds and the requests the site received. ScanItems_Timer turns UpdateDue
 * into a pending request and RequestHandler_Timer carries it out, so a test can act between the
 * two. Events in the middle of a run, such as a stop, a fault or a deleted item, are hooked to the
 * arrival of a given item's request.
 */
#include "DispatchSlot.h"
#include "ItemSiteFixture.h"
#include "MockPages.h"
#include "OperationLog.h"
#include "bidding/ClockSync.h"
#include "bidding/Scheduler.h"
#include "items/AddItem.h"
#include "items/BidStatus.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "items/RemainingTime.h"
#include "platform/StatusLine.h"
#include "site/PageChannel.h"
#include "site/SiteSession.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// The refresh as the dispatcher starts it: the clock first when the run asks for it.
void dispatchRefresh(Context& ctx) {
    // The request is placed by hand, without a ScanItems_Timer tick, so UpdateDue plays no part
    // here.
    ctx.bidding.PendingRequest = Dispatch::Request::refresh();
    RequestHandler_Timer(ctx);
    // The handler must have consumed the request. A failing check in a helper returns from the
    // helper alone; the calling test runs on and is still marked as failed.
    QVERIFY(!ctx.bidding.PendingRequest);
}

// Four tracked items added through the site: 1001 and 1002 in "General", 2001 in "Other",
// 3001 moved to "Closed Items". The grid shows "General".
struct RefreshFixture : ItemSiteFixture {
    // The order matters: the auctions must exist at the site before they can be added, and the
    // grid is loaded after the categories are final.
    RefreshFixture() {
        MenuArray& menu = ctx().main.MnuSubSelectAucCat;
        menu.create(3);
        menu.setCaption(3, QStringLiteral("Other"));
        // The ends lie three to six hours ahead (3 * 3600'000 ms is three hours), well outside the
        // two-minute window, so a scheduler tick finds nothing urgent unless a test moves an end
        // closer.
        auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3 * 3600'000);
        auction(QStringLiteral("1002"), QStringLiteral("Oak stool"), 4 * 3600'000);
        auction(QStringLiteral("2001"), QStringLiteral("Tin box"), 5 * 3600'000);
        auction(QStringLiteral("3001"), QStringLiteral("Old clock"), 6 * 3600'000);
        add(QStringLiteral("1001"));
        add(QStringLiteral("1002"));
        add(QStringLiteral("3001"));
        // A new item takes the current category, so 2001 is added while entry 3, "Other", is
        // selected; afterwards the selection goes back to 1.
        items().CurCategory = 3;
        add(QStringLiteral("2001"));
        items().CurCategory = 1;
        // Changed directly in the list, after the add, so the grid has to be loaded after this
        // line.
        item(QStringLiteral("3001")).Category = QStringLiteral("Closed Items");
        Load_ItemGrid(ctx());
        OpLog::Open(ctx());
        // The adds above have already made requests; without clearing them fetched() would list
        // pages that the refresh under test did not ask for.
        site.clearLog();
        t.sound.played.clear();
        // A finished run restarts the countdown at 5 * 60 = 300 seconds, the value several tests
        // check.
        ctx().main.UpdateMinutes = 5;
        setOption("Sound", QStringLiteral("1"));
    }
    void add(const QString& number) {
        ctx().main.ItemNumBox.setText(number);
        Add_Auction_Item(ctx(), number);
        // List indexes start at 1 and 0 means not found. The status text is shown on failure
        // because it tells why the add was refused.
        QVERIFY2(FindItemIndex(ctx(), number) > 0, qPrintable(t.status.text()));
    }
    // Looks the number up on every call, so it still finds the right entry after the list was
    // reordered. A reference kept from an earlier call stays with the position, not with the
    // number.
    AuctionItem& item(const QString& number) { return items().AucItems[FindItemIndex(ctx(), number)]; }
    // The site changes the item: a later end and a rival's bid.
    void change(const QString& number) {
        MockAuction* a = site.auction(number);
        // The new end is one hour after the old one (3600'000 ms), which is enough to show as a
        // different end time.
        site.setEnd(number, a->endUtcMs + 3600'000);
        // Two bids take the count from 0 to 2, and the later, higher one makes rival7 the high
        // bidder; tests compare with exactly these values.
        QVERIFY(site.placeRivalBid(number, QStringLiteral("rival8"), 1000));
        QVERIFY(site.placeRivalBid(number, QStringLiteral("rival7"), 2000));
    }
    // Item numbers in the order the site received the requests. A page asked for twice appears
    // twice, so the list also proves that nothing was fetched again.
    QStringList fetched() const {
        QStringList numbers;
        for (const MockRequest& r : site.requests(MockPage::ViewItem))
            numbers << r.value(QStringLiteral("item"));
        return numbers;
    }
    // Read afresh from disk on each call, so it holds what has been written up to that moment. A
    // file that cannot be opened gives an empty string.
    QString log() const {
        QFile f(OpLog::FilePath(t.ctx));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Runs once, when the page of item number is first asked for.
    void onRequest(const QString& number, const std::function<void()>& action) {
        // The connection outlives this call and lasts as long as the site, so the flag lives on
        // the heap, shared with the handler, instead of on this stack frame.
        auto done = std::make_shared<bool>(false);
        QObject::connect(&site, &MockSite::requestArrived, &site, [this, number, action, done](int index) {
            if (*done || site.requestLog().at(index).value(QStringLiteral("item")) != number) return;
            *done = true;
            // The flag is set before the action runs, so another request for the same item
            // arriving while the action works cannot start it a second time. The action comes
            // before the reply is made: a fault set here applies to the very request that
            // triggered it.
            action();
        });
    }
    // The dispatcher starts the refresh asked for, and another sign-in takes the page channel once
    // the run has begun (its plain page reads still go): a mature item's sign-in finds it taken.
    void dispatchUnderAnotherSignIn() {
        // Held in a local, so the channel is released when this method returns. That is what lets
        // dispatchAgain() complete the sign-in later.
        std::unique_ptr<PageChannel::SignInScope> other;
        const QMetaObject::Connection c =
            QObject::connect(&t.status, &StatusLine::changed, [this, &other](const QString& text) {
                // The "Updating Item " text marks a run that is under way. Taking the channel
                // before that would test a run that could not start, not one interrupted in the
                // middle.
                if (!other && text.startsWith(QLatin1String("Updating Item ")))
                    other = std::make_unique<PageChannel::SignInScope>(ctx());
            });
        ctx().bidding.UpdateDue = true;
        ScanItems_Timer(ctx());
        QCOMPARE(slotText(ctx().bidding.PendingRequest), QStringLiteral("DoUpdateItems"));
        RequestHandler_Timer(ctx());
        // The handler refers to the local variable above, so it must be gone before this method
        // returns.
        QObject::disconnect(c);
        QVERIFY(other && other->active());
    }
    // The refresh waiting with the dispatcher's work starts on the next tick, with where it stopped.
    void dispatchAgain() {
        // UpdateDue is not set here: the interrupted run must have left it set itself, otherwise
        // this tick queues nothing and the next check fails.
        ScanItems_Timer(ctx());
        QVERIFY2(slotText(ctx().bidding.PendingRequest).startsWith(QLatin1String("DoUpdateItems resumed")),
                 qPrintable(slotText(ctx().bidding.PendingRequest)));
        RequestHandler_Timer(ctx());
    }
    // What the toolbar's stop does.
    void stop() {
        // Cancelling ends the exchange being waited for, while the flag tells the refresh that the
        // end was a stop and not a failed read. The refresh clears the flag when it finishes.
        PageChannel::cancel(ctx());
        items().CancelUpdate = true;
    }
};
} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The class has no fields, so tests share nothing
// through it and build their own fixture where they need one.
class TestItemRefresh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeMarks();
    void changeMarks_data();
    void anUnchangedPageCopyIsNotRewritten();
    void addChangeMark_data();
    void addChangeMark();
    void scopes_data();
    void scopes();
    void aStaleStopDoesNotEndTheNextRun();
    void aStopBeforeTheRunStartsHolds();
    void theTwoMinuteSignInRunsAfterTheCancel();
    void anEmptyListSetsTheClockFirstAndCompletes();
    void stopMidRun();
    void anEmptyReplyEndsTheRun();
    void aPageThatIsNotTheItemsIsNotApplied_data();
    void aPageThatIsNotTheItemsIsNotApplied();
    void itemsNotReadAreCountedAndNamed_data();
    void itemsNotReadAreCountedAndNamed();
    void selectedItemRefusesAnotherItemsPage();
    void theListChangingDuringAWait_data();
    void theListChangingDuringAWait();
    void matureItemsSignInOnce();
    void aRefusedMatureSignInIsNotSentAgain();
    void aSignInHoldingTheChannelRequeuesTheRun_data();
    void aSignInHoldingTheChannelRequeuesTheRun();
    void aRequeuedRunGoesOnWhereItStopped_data();
    void aRequeuedRunGoesOnWhereItStopped();
    void outbidOnlyWhenTheAmountReads_data();
    void outbidOnlyWhenTheAmountReads();
    void selectedItem();
    void selectedItemNeedsAnItemRow_data();
    void selectedItemNeedsAnItemRow();
    void selectedItemStopped();
    void selectedItemDeletedDuringTheWait();
};

// The expected flags are sums of marks: 1 for the changed end, 2 for the bid count, 4 for the high
// bid. Alarm "3" asks for both bid alerts, giving 1 + 2 + 4 = 7 and three sounds; alarm "2" asks
// for the high bid alone, giving 1 + 4 = 5 and two sounds. Switching sounds off silences the
// alerts but leaves the marks.
void TestItemRefresh::changeMarks_data() {
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("alerts");
    QTest::newRow("no alarm") << QString() << true << "1" << 1;
    QTest::newRow("bid count and high bid alerts") << "3" << true << "7" << 3;
    QTest::newRow("high bid alert only") << "2" << true << "5" << 2;
    QTest::newRow("sounds off") << "3" << false << "7" << 0;
}

void TestItemRefresh::changeMarks() {
    QFETCH(QString, alarm);
    QFETCH(bool, sound);
    QFETCH(QString, flags);
    QFETCH(int, alerts);
    RefreshFixture f;
    f.setOption("Sound", sound ? QStringLiteral("1") : QStringLiteral("0"));
    f.item(QStringLiteral("1001")).AlarmValue = alarm;
    // Copied before the run, because the refresh overwrites the field and the log line must quote
    // the old value.
    const QString oldEnd = f.item(QStringLiteral("1001")).EndTime;
    f.change(QStringLiteral("1001"));
    // Set so that the check after the run can show it is reset on completion; otherwise the next
    // automatic run would count as one the user asked for.
    f.items().ManualUpdate = true;

    UpdateItems(f.ctx());

    ItemsState& s = f.items();
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    QVERIFY(!f.ctx().site().Updating() && !s.CancelUpdate && !s.ManualUpdate);
    QCOMPARE(f.ctx().main.UpdateCountdown, 300);
    const AuctionItem& changed = f.item(QStringLiteral("1001"));
    QCOMPARE(changed.ChangeFlags, flags);
    QVERIFY(changed.EndTime != oldEnd);
    QCOMPARE(changed.NumBids, QStringLiteral("2"));
    QCOMPARE(changed.HighBidder, QStringLiteral("rival7"));
    QVERIFY(f.log().contains(QStringLiteral("Item 1001 Ending Date Changed ") + oldEnd +
                             QStringLiteral(" > ") + changed.EndTime));
    // Builds a list with as many "Alert" entries as the row expects; a count of 0 gives an empty
    // list, so an extra sound also fails the test.
    QCOMPARE(f.soundsPlayed(), QStringList(alerts, QStringLiteral("Alert")));
    QCOMPARE(f.item(QStringLiteral("1002")).ChangeFlags, QStringLiteral("0"));
    // Every item but the closed one, in list order.
    QCOMPARE(f.fetched(), QStringList({"1001", "1002", "2001"}));
    // The grid shows one category and its rows are not list indexes, so the row has to be looked
    // up. 0 would mean the item is not shown.
    const int row = GridRowOfItem(f.ctx(), FindItemIndex(f.ctx(), QStringLiteral("1001")));
    QVERIFY(row > 0);
    // The grid must be repainted along with the list: column 2 holds the end time, 3 the number of
    // bids and 5 the high bid.
    QCOMPARE(f.ctx().main.ItemGrid.textMatrix(row, 2), changed.EndTime);
    QCOMPARE(f.ctx().main.ItemGrid.textMatrix(row, 3), QStringLiteral("2"));
    QCOMPARE(f.ctx().main.ItemGrid.textMatrix(row, 5), changed.HighBid);
    QVERIFY(QFile(f.ctx().paths.savedItemsDir() + QStringLiteral("/1001.html")).size() > 0);
}

// Tells a rewritten copy from an untouched one by inode and modification time. A changed page is
// saved as a new file put in place of the old one, so its inode differs, while an unchanged page
// must leave both values as they were.
void TestItemRefresh::anUnchangedPageCopyIsNotRewritten() {
    RefreshFixture f;
    // The site's pages say how long is left: hold its clock, so only a bid changes a page.
    const qint64 frozen = f.clock.nowUtcMs();
    f.site.setNow([frozen] { return frozen; });
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    const QString dir = f.ctx().paths.savedItemsDir();
    auto stamp = [&dir](const char* item) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(item) + ".html");
        // The pair of zeros stands for a missing file; the check after the first run rules it out
        // before stamps are compared.
        if (::stat(path.constData(), &st) != 0) return std::pair<quint64, qint64>{0, 0};
        return std::pair<quint64, qint64>{quint64(st.st_ino),
                                          qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    };
    auto content = [&dir](const char* item) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(item) + ".html");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto same = stamp("1001");
    const auto bidOn = stamp("1002");
    const QByteArray page = content("1001");
    QVERIFY(same.first != 0 && bidOn.first != 0 && !page.isEmpty());
    // A copy changed behind the program's back, to the same size, is written again.
    const auto touched = stamp("2001");
    // One byte in the middle is replaced by a different one, so the size stays equal and only a
    // comparison of the contents can notice the change.
    QByteArray spoilt = content("2001");
    spoilt[spoilt.size() / 2] = spoilt[spoilt.size() / 2] == 'x' ? 'y' : 'x';
    {
        QFile file(dir + QStringLiteral("/2001.html"));
        // ReadWrite does not truncate, so the bytes are written into the existing file and its
        // inode stays the same. A new inode after the second run therefore comes from the refresh
        // and not from this write.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(spoilt), spoilt.size());
    }
    QVERIFY(f.site.placeRivalBid(QStringLiteral("1002"), QStringLiteral("rival8"), 1000));

    UpdateItems(f.ctx());

    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    // Compares inode and time together, which catches a replaced file as well as one written in
    // place with the same bytes.
    QCOMPARE(stamp("1001"), same);
    QCOMPARE(content("1001"), page);
    QVERIFY(stamp("1002").first != bidOn.first);
    QVERIFY(content("1002").contains("rival8"));
    // Only the inode is compared, as the write above has already moved the modification time.
    QVERIFY(stamp("2001").first != touched.first);
    QVERIFY(content("2001") != spoilt);
}

// Marks are combined as bits, not added: 1 with 1 stays 1, and 5 with 2 gives 7 (101 and 010 make
// 111). Empty or unreadable flags count as 0, so the result is the new mark alone.
void TestItemRefresh::addChangeMark_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("result");
    QTest::newRow("first") << "0" << 1 << "1";
    QTest::newRow("again") << "1" << 1 << "1";
    QTest::newRow("added") << "5" << 2 << "7";
    QTest::newRow("empty") << "" << 4 << "4";
    QTest::newRow("not a number") << "x" << 2 << "2";
}

void TestItemRefresh::addChangeMark() {
    QFETCH(QString, flags);
    QFETCH(int, mark);
    QFETCH(QString, result);
    QCOMPARE(AddChangeMark(flags, mark), result);
}

// AutoUpdateOpt "1" limits a run to the current category, "2" to the number in the item box, and
// another value reads the whole list. A run the user asks for ignores this unless ManualOption is
// "1". Closed items are left out in every scope.
void TestItemRefresh::scopes_data() {
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("manualOption");
    QTest::addColumn<QString>("autoOption");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("fetched");
    const QStringList all{"1001", "1002", "2001"};
    // With the automatic rule this row would read just 1002; the user's request widens it to the
    // whole list.
    QTest::newRow("user asks, all") << true << "0"
                                    << "2" << 1 << "1002" << all;
    QTest::newRow("user asks, as automatic") << true << "1"
                                             << "1" << 3 << "" << QStringList{"2001"};
    QTest::newRow("automatic, category") << false << "0"
                                         << "1" << 1 << "" << QStringList{"1001", "1002"};
    QTest::newRow("automatic, selected item") << false << "0"
                                              << "2" << 1 << "1002" << QStringList{"1002"};
    // A number that is not in the list selects nothing; it does not fall back to the whole list.
    QTest::newRow("automatic, number not listed") << false << "0"
                                                  << "2" << 1 << "999" << QStringList();
    QTest::newRow("automatic, other value") << false << "0"
                                            << "3" << 1 << "" << all;
    // Entry 2 is the closed category. It does hold 3001, yet nothing is fetched, since closed
    // items are skipped even when their own category is selected.
    QTest::newRow("category closed") << false << "0"
                                     << "1" << 2 << "" << QStringList();
}

void TestItemRefresh::scopes() {
    QFETCH(bool, manual);
    QFETCH(QString, manualOption);
    QFETCH(QString, autoOption);
    QFETCH(int, category);
    QFETCH(QString, box);
    QFETCH(QStringList, fetched);
    RefreshFixture f;
    f.setOption("ManualOption", manualOption);
    f.setOption("AutoUpdateOpt", autoOption);
    f.items().CurCategory = qint16(category);
    f.ctx().main.ItemNumBox.setText(box);
    f.items().ManualUpdate = manual;
    UpdateItems(f.ctx());
    QCOMPARE(f.fetched(), fetched);
    // A scope that selects no items still ends as completed, not as an error.
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
}

void TestItemRefresh::aStaleStopDoesNotEndTheNextRun() {
    RefreshFixture f;
    f.items().CancelUpdate = true;
    // The dispatch that starts the run clears the stop meant for an earlier one.
    f.ctx().bidding.UpdateDue = true;
    ScanItems_Timer(f.ctx());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateItems"));
    // Updating is already true while the request merely waits for the dispatcher. Clearing the
    // stop at this point, and not when the run begins, is what lets a stop made in between still
    // count.
    QVERIFY(f.ctx().site().Updating() && !f.items().CancelUpdate);
    RequestHandler_Timer(f.ctx());
    QCOMPARE(f.fetched().size(), 3);
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
}

void TestItemRefresh::aStopBeforeTheRunStartsHolds() {
    RefreshFixture f;
    f.ctx().bidding.UpdateDue = true;
    ScanItems_Timer(f.ctx());
    QCOMPARE(slotText(f.ctx().bidding.PendingRequest), QStringLiteral("DoUpdateItems"));
    // Before the dispatcher fires, an armed item enters its two-minute window: the scheduler's
    // two-minute actions stop the refresh that is about to start.
    AuctionItem& armed = f.item(QStringLiteral("1001"));
    // 100'000 ms is 100 seconds, inside the 120-second window. The bid lead and the maximum bid
    // set next make the item armed.
    armed.EndTime = General::FormatItemEndTime(f.ctx(), f.clock.nowUtcMs() + 100'000);
    armed.BidLead = 10;
    armed.MaxBid = QStringLiteral("5.00");
    // This second tick comes after the one that cleared the flag, so the stop it sets is still
    // there when the run starts.
    ScanItems_Timer(f.ctx());
    QVERIFY(f.items().CancelUpdate);
    QVERIFY(f.ctx().bidding.BidPending);
    RequestHandler_Timer(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Cancelled....."));
    // The run looks at the flag before its first request, so not a single page is asked for, and
    // the flag is then cleared for the next run.
    QVERIFY(f.fetched().isEmpty());
    QVERIFY(!f.items().CancelUpdate && !f.ctx().site().Updating());
    QVERIFY(f.log().contains(QStringLiteral(" - Update Cancelled, Bid Pending....")));
}

void TestItemRefresh::theTwoMinuteSignInRunsAfterTheCancel() {
    RefreshFixture f;
    f.setOption("AdultLogin", QStringLiteral("1"));
    f.change(QStringLiteral("1002"));
    AuctionItem& armed = f.item(QStringLiteral("2001"));
    // The end is already within two minutes, but the item has no bid lead yet, so ticks leave it
    // alone until the request handler below sets one.
    armed.EndTime = General::FormatItemEndTime(f.ctx(), f.clock.nowUtcMs() + 100'000);
    armed.MaxBid = QStringLiteral("5.00");
    // While the page of 1002 is awaited (the site is slow), the armed item's window opens.
    f.site.setFault(MockPage::ViewItem, MockFault::slow(1500));
    // The tick runs from the event pump while UpdateItems waits for the slow reply, as the real
    // timer would. The request handler only enables it, so the scan does not run inside the site's
    // own signal.
    PumpTimer tick(f.pump, 0, [&f] { ScanItems_Timer(f.ctx()); });
    tick.setSingleShot(true);
    f.onRequest(QStringLiteral("1001"), [&f, &tick] {
        f.item(QStringLiteral("2001")).BidLead = 10;
        tick.setEnabled(true);
    });
    PageChannel::reserveRun(f.ctx());
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Cancelled....."));
    // The cancelled exchange did not hold the channel: the mature-items sign-in reached the site.
    QCOMPARE(f.site.requests(MockPage::SignInPost).size(), 1);
    QCOMPARE(f.site.requests(MockPage::MatureConfirm).size(), 1);
    QCOMPARE(f.items().AdultResult, QStringLiteral("Yes"));
    // The awaited page is that of 1001; the run ends there. 1002 is not asked for and keeps its 0
    // bids, although the site has 2.
    QCOMPARE(f.fetched(), QStringList({"1001"}));
    QCOMPARE(f.item(QStringLiteral("1002")).NumBids, QStringLiteral("0"));
    // Both the cancelled page read and the sign-in that followed must have given the channel back.
    QVERIFY(!f.ctx().site().PageExchangeOpen() && !f.ctx().site().Updating());
}

void TestItemRefresh::anEmptyListSetsTheClockFirstAndCompletes() {
    // The plain fixture tracks no items, so what remains of the run is the clock, the saved list
    // and the countdown.
    ItemSiteFixture f;
    f.setOption("AutoUpdateSync", QStringLiteral("1"));
    f.ctx().main.UpdateMinutes = 2;
    f.setOption("TimeSync", QStringLiteral("1"));
    // Starts as true so that the check below also fails if the clock text never appears.
    bool updatingWhenSet = true;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text == QLatin1String("Retrieving eBay Time Information......"))
            updatingWhenSet = f.ctx().site().Updating();
    });
    dispatchRefresh(f.ctx());
    // The clock is set before the run marks itself as updating.
    QVERIFY(!updatingWhenSet);
    QCOMPARE(f.site.requests(MockPage::TimeShow).size(), 1);
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    // Two minutes give 2 * 60 = 120 seconds, even though there was nothing to read.
    QCOMPARE(f.ctx().main.UpdateCountdown, 120);
    QVERIFY(QFile::exists(f.ctx().paths.file(QStringLiteral("Auction Items.dat"))));
}

void TestItemRefresh::stopMidRun() {
    RefreshFixture f;
    f.change(QStringLiteral("1001"));
    f.change(QStringLiteral("1002"));
    // The stop falls between the request for 1002 and its reply: 1001 has been applied, 1002 is
    // dropped though its page was asked for, and 2001 is not requested.
    f.onRequest(QStringLiteral("1002"), [&f] { f.stop(); });
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Cancelled....."));
    QVERIFY(!f.items().CancelUpdate && !f.ctx().site().Updating());
    QCOMPARE(f.fetched(), QStringList({"1001", "1002"}));
    QCOMPARE(f.item(QStringLiteral("1001")).NumBids, QStringLiteral("2"));
    QCOMPARE(f.item(QStringLiteral("1002")).NumBids, QStringLiteral("0"));
    // The list was saved with the first item's new values.
    Load_Auction_Items(f.ctx());
    // The list has just been reloaded from disk, so this value comes from the saved file and not
    // from memory.
    QCOMPARE(f.item(QStringLiteral("1001")).NumBids, QStringLiteral("2"));
    // A cancelled run restarts the countdown as well, so the next automatic run comes a full
    // interval later.
    QCOMPARE(f.ctx().main.UpdateCountdown, 300);
}

void TestItemRefresh::anEmptyReplyEndsTheRun() {
    RefreshFixture f;
    f.change(QStringLiteral("1001"));
    f.change(QStringLiteral("2001"));
    // The fault is set on arrival of this request, so 1001 is read normally and the empty reply
    // goes to 1002. Unlike an unreadable page, which costs one item, an empty reply ends the whole
    // run: 2001 is not tried, and what was read before is kept.
    f.onRequest(QStringLiteral("1002"), [&f] { f.site.setFault(MockPage::ViewItem, MockFault::empty(1)); });
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Error....."));
    QCOMPARE(f.item(QStringLiteral("1001")).NumBids, QStringLiteral("2"));
    QCOMPARE(f.fetched(), QStringList({"1001", "1002"}));
    QCOMPARE(f.item(QStringLiteral("2001")).NumBids, QStringLiteral("0"));
    QVERIFY(!f.ctx().site().Updating());
}

void TestItemRefresh::aPageThatIsNotTheItemsIsNotApplied_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("end");
    // An error page or another item's page is not this item's: the item is not read and the run
    // goes on with the next item.
    QTest::newRow("error status") << "statuspage:500*1"
                                  << "HTTP Status 500 Internal Server Error"
                                  << "Update Completed - 1 Items Not Read.....";
    QTest::newRow("another item's page") << "otheritem:2001*1"
                                         << "Page Shows Item 2001"
                                         << "Update Completed - 1 Items Not Read.....";
}

void TestItemRefresh::aPageThatIsNotTheItemsIsNotApplied() {
    QFETCH(QString, fault);
    QFETCH(QString, refusal);
    QFETCH(QString, end);
    RefreshFixture f;
    f.change(QStringLiteral("1002"));
    f.change(QStringLiteral("2001"));
    // A copy, not a reference, since the refresh would change the list entry in place.
    const AuctionItem before = f.item(QStringLiteral("1002"));
    // The "*1" in the rule limits the fault to one reply, so it is used up by 1002 and the page of
    // 2001 arrives intact.
    f.onRequest(QStringLiteral("1002"),
                [&f, fault] { QVERIFY(f.site.setFaultRule(QStringLiteral("item=") + fault, nullptr)); });
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), end);
    const AuctionItem& after = f.item(QStringLiteral("1002"));
    QCOMPARE(after.Title, before.Title);
    QCOMPARE(after.EndTime, before.EndTime);
    // The site has two bids on 1002, so an unchanged count shows that nothing from the refused
    // page was taken over.
    QCOMPARE(after.NumBids, before.NumBids);
    QCOMPARE(after.HighBid, before.HighBid);
    QCOMPARE(after.ChangeFlags, before.ChangeFlags);
    QVERIFY(f.log().contains(QStringLiteral(" - Item Page Refused for Item 1002 - ") + refusal));
    QVERIFY(!f.ctx().site().Updating());
    // A refusal leaves two log lines: one from the check of the page, one from the run counting
    // the item as not read. Both carry the same reason.
    QVERIFY(f.log().contains(QStringLiteral(" - Item 1002 Not Read - ") + refusal));
    QCOMPARE(f.item(QStringLiteral("2001")).NumBids, QStringLiteral("2"));
    QCOMPARE(f.item(QStringLiteral("2001")).Title, QStringLiteral("Tin box"));
}

// As long as one item could be read, the run completes and reports how many were not; when none
// could, it ends as an error. A rule without a count stays in force for the whole run.
void TestItemRefresh::itemsNotReadAreCountedAndNamed_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("notRead");
    QTest::addColumn<QString>("end");
    QTest::newRow("one page unreadable")
        << "garbage*1" << QStringList{"1001"} << "Update Completed - 1 Items Not Read.....";
    QTest::newRow("two pages unreadable")
        << "garbage*2" << QStringList{"1001", "1002"} << "Update Completed - 2 Items Not Read.....";
    QTest::newRow("no page readable")
        << "garbage" << QStringList{"1001", "1002", "2001"} << "Update Error.....";
    // The page arrives with status 200 and is valid HTML, but no item title can be read from it,
    // which must count as not read.
    QTest::newRow("no title readable")
        << "status:200:<html><head><title>eBay item</title></head><body><p>Location:</p></body></html>"
        << QStringList{"1001", "1002", "2001"} << "Update Error.....";
}

void TestItemRefresh::itemsNotReadAreCountedAndNamed() {
    QFETCH(QString, fault);
    QFETCH(QStringList, notRead);
    QFETCH(QString, end);
    RefreshFixture f;
    f.change(QStringLiteral("2001"));
    QVERIFY(f.site.setFaultRule(QStringLiteral("item=") + fault, nullptr));
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), end);
    QCOMPARE(f.fetched(), QStringList({"1001", "1002", "2001"}));
    // Compared in both directions: an unread item must be named in the log and an item that was
    // read must not be.
    for (const QString& number : {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("2001")})
        QCOMPARE(f.log().contains(QStringLiteral(" - Item ") + number + QStringLiteral(" Not Read - ")),
                 notRead.contains(number));
    QCOMPARE(f.item(QStringLiteral("2001")).NumBids, notRead.contains(QStringLiteral("2001")) ? "0" : "2");
    // Checked for every row, so a run that ended as an error restarts the countdown too.
    QCOMPARE(f.ctx().main.UpdateCountdown, 300);
    QVERIFY(!f.ctx().site().Updating());
}

void TestItemRefresh::selectedItemRefusesAnotherItemsPage() {
    RefreshFixture f;
    f.change(QStringLiteral("1001"));
    const AuctionItem before = f.item(QStringLiteral("1001"));
    // SelRow is a row of the grid, not an index into the list, hence the conversion.
    f.items().SelRow = qint16(GridRowOfItem(f.ctx(), FindItemIndex(f.ctx(), QStringLiteral("1001"))));
    QVERIFY(f.site.setFaultRule(QStringLiteral("item=otheritem:1002"), nullptr));
    Update_Selected_Item(f.ctx());
    // The single update has its own status texts, with a different number of dots from those of
    // the list run; the comparisons are exact.
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Failed...."));
    QCOMPARE(f.item(QStringLiteral("1001")).Title, before.Title);
    QCOMPARE(f.item(QStringLiteral("1001")).NumBids, before.NumBids);
    QCOMPARE(f.item(QStringLiteral("1001")).EndTime, before.EndTime);
    QVERIFY(f.log().contains(QStringLiteral(" - Item Page Refused for Item 1001 - Page Shows Item 1002")));
    QVERIFY(!f.ctx().site().DLBusy());
}

void TestItemRefresh::theListChangingDuringAWait_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("item deleted") << "delete";
    QTest::newRow("list reordered") << "reorder";
}

// The list is altered while the page of 1002 is awaited. The reply must go to the item found by
// number, not to the position it had when the request was sent, or the page would overwrite
// whichever item has moved there.
void TestItemRefresh::theListChangingDuringAWait() {
    QFETCH(QString, what);
    RefreshFixture f;
    f.change(QStringLiteral("1001"));
    f.change(QStringLiteral("1002"));
    f.change(QStringLiteral("2001"));
    const QString title1001 = f.item(QStringLiteral("1001")).Title;
    f.onRequest(QStringLiteral("1002"), [&f, what] {
        ItemsState& s = f.items();
        const int at = FindItemIndex(f.ctx(), QStringLiteral("1002"));
        if (what == QLatin1String("delete")) {
            s.AucItems.removeAt(at);
            // ItemCount is kept apart from the container, so both have to change together.
            s.ItemCount -= 1;
        } else {
            // Swaps the entry in first place with 1002, so positions the run remembered now hold
            // other items.
            std::swap(s.AucItems[1], s.AucItems[at]);
        }
        // GridIndex maps rows to list positions and is out of date after either change, so the
        // grid has to be rebuilt.
        Load_ItemGrid(f.ctx());
    });
    UpdateItems(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    QCOMPARE(f.item(QStringLiteral("1001")).NumBids, QStringLiteral("2"));
    QCOMPARE(f.item(QStringLiteral("1001")).Title, title1001);
    QCOMPARE(f.item(QStringLiteral("2001")).NumBids, QStringLiteral("2"));
    if (what == QLatin1String("delete")) {
        QCOMPARE(FindItemIndex(f.ctx(), QStringLiteral("1002")), 0);
        QCOMPARE(f.items().ItemCount, qint16(3));
    } else {
        QCOMPARE(f.item(QStringLiteral("1002")).NumBids, QStringLiteral("2"));
        QCOMPARE(f.item(QStringLiteral("1002")).Title, QStringLiteral("Oak stool"));
    }
    // Each item was fetched once.
    QCOMPARE(f.fetched(), QStringList({"1001", "1002", "2001"}));
    // Grid rows start at 1. Each shown title must match the list entry its row points to, which
    // fails if the refresh painted a row using an old position.
    for (int r = 1; r <= f.items().GridCount; ++r) {
        const AuctionItem& shown = f.items().AucItems[f.items().GridIndex[r]];
        QCOMPARE(f.ctx().main.ItemGrid.textMatrix(r, 1), shown.Title);
    }
}

void TestItemRefresh::matureItemsSignInOnce() {
    RefreshFixture f;
    f.setOption("AdultLogin", QStringLiteral("1"));
    f.change(QStringLiteral("1002"));
    // The site asks for the mature-items sign-in for 1001 even after it has passed.
    f.onRequest(QStringLiteral("1001"),
                [&f] { f.site.setFault(MockPage::ViewItem, MockFault::adultPage(2)); });
    f.site.clearFaults();
    f.t.status.setText(QString());
    UpdateItems(f.ctx());
    // 1001 could not be read: the site kept asking for the sign-in.
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed - 1 Items Not Read....."));
    // The sign-in itself passed, yet the page asked for it again, so the item is given up with
    // that reason and the run goes on.
    QVERIFY(f.log().contains(QStringLiteral(" - Item 1001 Not Read - Adult Signin Required")));
    QCOMPARE(f.site.requests(MockPage::MatureConfirm).size(), 1);
    QCOMPARE(f.item(QStringLiteral("1002")).NumBids, QStringLiteral("2"));
    // The fault covers two replies: the first page of 1001 and its second read after the sign-in.
    // It is then used up, so 1002 and 2001 are read normally.
    QCOMPARE(f.fetched(), QStringList({"1001", "1001", "1002", "2001"}));
}

void TestItemRefresh::aRefusedMatureSignInIsNotSentAgain() {
    RefreshFixture f;
    f.setOption("AdultLogin", QStringLiteral("1"));
    for (const char* number : {"1001", "1002", "2001"})
        f.site.auction(QString::fromLatin1(number))->mature = true;
    // The password stored is no longer the user's.
    f.site.addUser(QStringLiteral("buyer1"), QStringLiteral("changed"));
    // Counted from the status line as the run goes, since each text is soon replaced by the next
    // one.
    int failedTexts = 0;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        failedTexts += text == QLatin1String("Adult Signin Failed....");
    });
    UpdateItems(f.ctx());
    // One sign-in went to the site; inside the refusal's pause the other two sent nothing.
    QCOMPARE(f.site.requests(MockPage::SignInPost).size(), 1);
    QCOMPARE(f.site.requests(MockPage::SignInPage).size(), 1);
    QCOMPARE(f.fetched(), QStringList({"1001", "1002", "2001"}));
    // The user sees the failure for each of the three items, although one attempt was made.
    QCOMPARE(failedTexts, 3);
    const QString log = f.log();
    QCOMPARE(log.count(QLatin1String(" - Adult Signin Initiated")), 1);
    int failedLines = 0;
    // The reason also ends the three "Not Read" lines, so these are left out; what remains is the
    // single line written by the sign-in attempt.
    for (const QString& line : log.split(QStringLiteral("\r\n")))
        failedLines += line.endsWith(QLatin1String(" - Adult Signin Failed")) &&
                       !line.contains(QLatin1String("Not Read"));
    QCOMPARE(failedLines, 1);
    for (const char* number : {"1001", "1002", "2001"})
        QVERIFY2(log.contains(
                     QStringLiteral(" - Item %1 Not Read - Adult Signin Failed").arg(QLatin1String(number))),
                 qPrintable(log));
    QCOMPARE(f.items().AdultResult, QStringLiteral("No"));
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Error....."));
}

void TestItemRefresh::aSignInHoldingTheChannelRequeuesTheRun_data() {
    QTest::addColumn<bool>("manual");
    QTest::newRow("automatic") << false;
    QTest::newRow("asked for") << true;
}

void TestItemRefresh::aSignInHoldingTheChannelRequeuesTheRun() {
    QFETCH(bool, manual);
    RefreshFixture f;
    f.setOption("AdultLogin", QStringLiteral("1"));
    f.site.auction(QStringLiteral("1001"))->mature = true;
    // A value that no finished run would leave, as those set 300. Finding 17 afterwards shows that
    // the interrupted run did not count as finished.
    f.ctx().main.UpdateCountdown = 17;
    f.items().ManualUpdate = manual;
    f.t.status.setText(QString());
    // Another sign-in runs: the run stops at the mature item and waits to be started again.
    f.dispatchUnderAnotherSignIn();
    QCOMPARE(f.fetched(), QStringList{"1001"});
    // The run goes back to waiting by setting UpdateDue again, with no request pending, so the
    // next scheduler tick can queue it.
    QVERIFY(f.ctx().bidding.UpdateDue);
    QVERIFY(!f.ctx().bidding.PendingRequest);
    // The user's request must survive the wait, or the second start would use the automatic scope.
    QCOMPARE(f.items().ManualUpdate, manual);
    QVERIFY(!f.ctx().site().Updating());
    QCOMPARE(f.ctx().main.UpdateCountdown, 17);
    // A taken channel says nothing about the item, so 1001 is not reported as unread, and no
    // sign-in is logged because none was started.
    QVERIFY(!f.log().contains(QLatin1String("Not Read")));
    QVERIFY(!f.log().contains(QLatin1String("Adult Signin")));
    QVERIFY(!f.t.status.text().startsWith(QLatin1String("Update ")));

    // The run started again reads every item.
    f.dispatchAgain();
    // By now the other sign-in has released the channel, so the mature item can be signed in for
    // and read.
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    QCOMPARE(f.site.requests(MockPage::MatureConfirm).size(), 1);
}

void TestItemRefresh::aRequeuedRunGoesOnWhereItStopped_data() {
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("endCheckBetween");
    QTest::newRow("automatic") << false << false;
    QTest::newRow("asked for") << true << false;
    QTest::newRow("an end-time check between") << false << true;
}

// The run stops at the second item, whose sign-in finds the channel taken; asked for again, it
// reads from that item on, and the clock is set once, before the first.
void TestItemRefresh::aRequeuedRunGoesOnWhereItStopped() {
    // Three rows cover an automatic run, one the user asked for, and one where other work uses the
    // dispatcher between stop and restart.
    QFETCH(bool, manual);
    QFETCH(bool, endCheckBetween);
    RefreshFixture f;
    f.setOption("AdultLogin", QStringLiteral("1"));
    f.setOption("AutoUpdateSync", QStringLiteral("1"));
    f.setOption("TimeSync", QStringLiteral("1"));
    f.site.auction(QStringLiteral("1002"))->mature = true;
    f.items().ManualUpdate = manual;
    f.dispatchUnderAnotherSignIn();
    QCOMPARE(f.fetched(), QStringList({"1001", "1002"}));
    QVERIFY(f.ctx().bidding.UpdateDue);
    // The clock was set as the run began, before 1001; the restart must not do it again.
    QCOMPARE(f.site.requests(MockPage::TimeShow).size(), 1);

    if (endCheckBetween) {
        // It reads its one item and sets no clock.
        PageChannel::reserveRun(f.ctx());
        // The request is put in by hand, because a scheduler tick would queue the waiting refresh
        // instead.
        f.ctx().bidding.PendingRequest = Dispatch::Request::endCheck(QStringLiteral("2001"));
        RequestHandler_Timer(f.ctx());
        QCOMPARE(f.fetched(), QStringList({"1001", "1002", "2001"}));
        QCOMPARE(f.site.requests(MockPage::TimeShow).size(), 1);
        // The end check must leave the waiting run alone, both its due mark and the place where it
        // stopped.
        QVERIFY(f.ctx().bidding.UpdateDue);
    }

    f.dispatchAgain();
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed....."));
    QCOMPARE(f.site.requests(MockPage::TimeShow).size(), 1);
    // 1002 again (its first page asked for the sign-in), once more after the sign-in, then 2001.
    QCOMPARE(f.fetched().mid(endCheckBetween ? 3 : 2), QStringList({"1002", "1002", "2001"}));
    // One confirmation in all: the first attempt found the channel taken and sent nothing.
    QCOMPARE(f.site.requests(MockPage::MatureConfirm).size(), 1);
    // The countdown restarts once the resumed run has finished: 5 minutes, 300 seconds.
    QCOMPARE(f.ctx().main.UpdateCountdown, 5 * 60);

    // The next run is a new one: the clock first, then the first item.
    const qsizetype before = f.fetched().size();
    PageChannel::reserveRun(f.ctx());
    dispatchRefresh(f.ctx());
    QCOMPARE(f.site.requests(MockPage::TimeShow).size(), 2);
    // The count taken before the run is the index of its first request. value() gives an empty
    // string if there was no request, so the check fails instead of reading past the end.
    QCOMPARE(f.fetched().value(before), QStringLiteral("1001"));
}

// An item counts as outbid only if its maximum bid reads as an amount. "4.0.0" and "four" must not
// be taken for 4 or for 0, so the status stays empty and no sound is played.
void TestItemRefresh::outbidOnlyWhenTheAmountReads_data() {
    QTest::addColumn<QString>("maxBid");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("sounds");
    QTest::newRow("amount") << "4.00"
                            << "OutBid" << QStringList(3, QStringLiteral("Alert"));
    QTest::newRow("not an amount") << "4.0.0"
                                   << "" << QStringList();
    QTest::newRow("words") << "four"
                           << "" << QStringList();
}

void TestItemRefresh::outbidOnlyWhenTheAmountReads() {
    QFETCH(QString, maxBid);
    QFETCH(QString, status);
    QFETCH(QStringList, sounds);
    RefreshFixture f;
    // Option "2" with 1001 in the box limits the run to this one item, so sounds from others
    // cannot mix in.
    f.setOption("AutoUpdateOpt", QStringLiteral("2"));
    f.ctx().main.ItemNumBox.setText(QStringLiteral("1001"));
    f.item(QStringLiteral("1001")).MaxBid = maxBid;
    // The end is left as it is, so there is no alert for a changed end and all three expected
    // sounds belong to the outbid notice.
    QVERIFY(f.site.placeRivalBid(QStringLiteral("1001"), QStringLiteral("rival7"), 2000));
    UpdateItems(f.ctx());
    QCOMPARE(f.item(QStringLiteral("1001")).BidStatus, status);
    QCOMPARE(f.soundsPlayed(), sounds);
}

void TestItemRefresh::selectedItem() {
    RefreshFixture f;
    f.change(QStringLiteral("1002"));
    ItemsState& s = f.items();
    const int row = GridRowOfItem(f.ctx(), FindItemIndex(f.ctx(), QStringLiteral("1002")));
    s.SelRow = qint16(row);
    // With the bid form marked as open, the update has to carry the new minimum and high bid into
    // its labels, which are compared below.
    f.ctx().bidding.BidFormOpen = true;
    bool busyDuring = false;
    // Sampled while the request is on its way; after the update both flags are false again, so
    // this is the moment to see them set.
    f.onRequest(QStringLiteral("1002"), [&] { busyDuring = f.ctx().site().DLBusy() && s.SingleUpdateBusy; });

    Update_Selected_Item(f.ctx());
    QVERIFY(busyDuring);
    QVERIFY(!f.ctx().site().DLBusy() && !s.SingleUpdateBusy);
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Completed...."));
    const AuctionItem& item = f.item(QStringLiteral("1002"));
    QCOMPARE(item.NumBids, QStringLiteral("2"));
    // The later end gives mark 1. The two new bids add none, as this item has no alarm value.
    QCOMPARE(item.ChangeFlags, QStringLiteral("1"));
    QCOMPARE(f.ctx().bidding.MinBidLab.text(), QStringLiteral("Minimum Bid: ") + item.MinBid);
    QCOMPARE(f.ctx().bidding.HibidLab.text(), QStringLiteral("High Bid: ") + item.HighBid);
    QCOMPARE(f.ctx().main.ItemGrid.textMatrix(row, 2), item.EndTime);
    QCOMPARE(f.fetched(), QStringList{"1002"});
    QCOMPARE(f.soundsPlayed(), QStringList{"Alert"});
}

void TestItemRefresh::selectedItemNeedsAnItemRow_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("none") << 0;
    QTest::newRow("negative") << -1;
    // The grid shows the two items of "General" in rows 1 and 2, so 3 is the first row without an
    // item.
    QTest::newRow("past the items") << 3;
}

void TestItemRefresh::selectedItemNeedsAnItemRow() {
    QFETCH(int, row);
    RefreshFixture f;
    f.items().SelRow = qint16(row);
    // A marker text: if it is still there afterwards, the update returned without touching the
    // status line.
    f.t.status.setText(QStringLiteral("before"));
    Update_Selected_Item(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("before"));
    QVERIFY(f.fetched().isEmpty());
    QVERIFY(!f.ctx().site().DLBusy());
}

void TestItemRefresh::selectedItemStopped() {
    RefreshFixture f;
    f.change(QStringLiteral("1001"));
    f.items().SelRow = qint16(GridRowOfItem(f.ctx(), FindItemIndex(f.ctx(), QStringLiteral("1001"))));
    // The request has reached the site when the stop comes, so the reply is dropped: the item
    // keeps 0 bids though the site has 2.
    f.onRequest(QStringLiteral("1001"), [&f] { f.stop(); });
    Update_Selected_Item(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Cancelled..."));
    QVERIFY(!f.items().CancelUpdate && !f.ctx().site().DLBusy() && !f.items().SingleUpdateBusy);
    QCOMPARE(f.item(QStringLiteral("1001")).NumBids, QStringLiteral("0"));
}

void TestItemRefresh::selectedItemDeletedDuringTheWait() {
    RefreshFixture f;
    f.change(QStringLiteral("1001"));
    f.items().SelRow = qint16(GridRowOfItem(f.ctx(), FindItemIndex(f.ctx(), QStringLiteral("1001"))));
    // The selected item disappears between request and reply, leaving SelRow and the old list
    // index pointing at something else.
    f.onRequest(QStringLiteral("1001"), [&f] {
        ItemsState& s = f.items();
        s.AucItems.removeAt(FindItemIndex(f.ctx(), QStringLiteral("1001")));
        s.ItemCount -= 1;
        Load_ItemGrid(f.ctx());
    });
    Update_Selected_Item(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Update Failed...."));
    QCOMPARE(f.items().ItemCount, qint16(3));
    // No remaining item may have received the two bids from the page of 1001, in particular not
    // the one that moved into its place.
    for (int i = 1; i <= f.items().ItemCount; ++i)
        QCOMPARE(f.items().AucItems[i].NumBids, QStringLiteral("0"));
    QVERIFY(!f.ctx().site().DLBusy());
}

// Runs with a QCoreApplication, which gives the event loop needed for timers and waits without a
// display. The moc include after it is required because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestItemRefresh)
#include "tst_itemrefresh.moc"
