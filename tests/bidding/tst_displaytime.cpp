/*
 * Drives the main window's once-a-second handler by hand or through a fake clock and checks what
 * each tick does: clipboard watch, end alarms, row flash, update countdown, time labels and
 * start-up tasks. State lives in the Context of a TestContext, so a test sets fields there, ticks,
 * and reads back fields, fake window calls, sounds, dialogs and the saved list. A pending bid
 * holds back alarms and the countdown, and a first run holds back the rest of the tick, so several
 * tests check that order. The version tests use a local HTTP server, because that read finishes
 * outside the tick that started it.
 */
#include "FakeDialUp.h"
#include "OperationLog.h"
#include "TestContext.h"
#include "TinyHttpServer.h"
#include "bidding/DisplayTime.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/Cp1252.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "update/VersionCheck.h"

#include <QFileInfo>
#include <QTest>

namespace {

constexpr char kVersionPath[] = "/Updates/Tessaly%20Quillon%20II/VerNum.dat";

// Shown when a clock set begins, which makes this text the mark by which clock sets are counted.
const QString kAskingSiteTime = QStringLiteral("Retrieving eBay Time Information......");

// Each test builds its own, so settings, list and clock start afresh. Items are added first and
// the grid loaded afterwards; the tests then tick.
struct Fixture {
    Fixture() {
        // Both categories must be in the settings before the menu is loaded from them, since items
        // are filed under these names.
        for (const char* name : {"Cameras", "General"})
            t.settings.setValue("TQRev12", "Categories", name, name == QByteArray("General") ? "1" : "0");
        Load_Categories_Menu(t.ctx);
    }
    // An item of the category ending in secs seconds.
    AuctionItem& add(const QString& category, int n, qint64 secs) {
        // Item n gets the number 5000 + n and the end time is formatted from the fake clock, so
        // remaining times are exact until a test advances it.
        AuctionItem a;
        a.ItemNum = QString::number(5000 + n);
        a.Title = QStringLiteral("Item %1").arg(n);
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() + secs * 1000);
        a.Category = category;
        a.ChangeFlags = QStringLiteral("0");
        t.ctx.items.AucItems.append(a);
        // Entry 0 of the list is not an item, so the count is one less than the size and the first
        // item added has index 1.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
        // The reference points into the list and may dangle after the next add, which can move the
        // entries. Use it at once and go through the index later.
        return t.ctx.items.AucItems.last();
    }
    void option(const char* key, const char* value) { t.settings.setValue("TQRev12", "Options", key, value); }
    // Clock sets from now on, counted as they ask for the site's time page (whose host refuses).
    int& countClockSets() {
        // Counting needs time setting switched on. Each matching status text adds one, and the
        // returned reference follows the count, so tests can read it after later ticks.
        option("TimeSync", "1");
        QObject::connect(&t.status, &StatusLine::changed,
                         [this](const QString& text) { clockSets += text == kAskingSiteTime; });
        return clockSets;
    }
    int clockSets = 0;
    std::optional<QString> option(const char* key) const {
        return t.settings.value("TQRev12", "Options", key);
    }
    QStringList played() const {
        // Cuts folder and extension, so a path ending in ClockAlarm.wav is compared as ClockAlarm.
        QStringList names;
        for (const QString& p : t.sound.played)
            names << QFileInfo(p).completeBaseName();
        return names;
    }
    // Calls the handler directly and does not move the clock: two ticks in a row see the same
    // remaining times unless the test advances it between them.
    void tick() { DisplayTime_Timer(t.ctx); }

    TestContext t;
};

} // namespace

class TestDisplayTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timerRunsEverySecond();
    void manyAlarmsInOneTickSaveOnce();
    void clipboardWatch_data();
    void clipboardWatch();
    void commentPasteTakesTheClipboard();
    void commentPasteLeavesOutWhatTheListCannotHold();
    void endAlarm_data();
    void endAlarm();
    void changedAlarmWordIsReadAgain_data();
    void changedAlarmWordIsReadAgain();
    void alarmWaitsForABidThenFires();
    void alarmHeldByANearBidFiresWhenTheHoldEnds();
    void alarmHeldPastTheEndIsLoggedAndCleared_data();
    void alarmHeldPastTheEndIsLoggedAndCleared();
    void flashGivesTwentyToggles();
    void gridClickStopsTheFlash();
    void countdown_data();
    void countdown();
    void countdownStandsStillWhileABidIsPending();
    void labels();
    void firstRunTickDoesNothingElse();
    void wizardOpensAfterTheTickThatHandsOver();
    void startupTasksOnceOnTheFirstOnlineTick();
    void versionRule_data();
    void versionRule();
    void versionReadDoesNotHoldTheTick();
    void versionAlertYesOpensTheUpdate();
};

// The one test that uses the handler's own timer: after a second of fake time the pump has to
// deliver exactly one tick, which takes the countdown from 10 to 9.
void TestDisplayTime::timerRunsEverySecond() {
    Fixture f;
    DisplayTime::openTimer(f.t.ctx);
    QVERIFY(f.t.ctx.main.DisplayTime->isEnabled());
    QCOMPARE(f.t.ctx.main.DisplayTime->interval(), 1000);
    f.t.ctx.main.UpdateMinutes = 5;
    f.t.ctx.main.UpdateCountdown = 10;
    f.t.clock.advance(1000);
    f.t.pump.processEvents();
    QCOMPARE(f.t.ctx.main.UpdateCountdown, 9);
}

void TestDisplayTime::manyAlarmsInOneTickSaveOnce() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.option("Sound", "1");
    for (int n = 1; n <= 60; ++n) {
        // Items end in 201 to 260 s, all under five minutes. Every sixth has an alarm, and as
        // multiples of six are even, the ten alarms are all in Cameras.
        AuctionItem& a = f.add(n % 2 ? "General" : "Cameras", n, 200 + n);
        // The word holds the minutes times 256 plus flag bits: 5 * 256 + 7 = 1287 is five minutes
        // with bits 1, 2 and 4. Bit 4 is the end alarm; firing clears it and leaves 1283.
        if (n % 6 == 0) a.AlarmValue = QString::number(5 * 256 + 7);
    }
    Load_ItemGrid(ctx);
    f.t.mainWindow.visible = false;
    // Read after the setup, so only saves made by the tick are counted.
    const quint64 saves = ctx.items.ListSaveCount;

    f.tick();

    // Ten alarms: one save, one restore of the window and one pointer move, the grid on the last
    // one's category with its row selected, and the alarm sound for each.
    QCOMPARE(ctx.items.ListSaveCount, saves + 1);
    QCOMPARE(f.t.mainWindow.pointerMoves, 1);
    QCOMPARE(f.t.mainWindow.calls, QStringList({"showNormal", "activate"}));
    QCOMPARE(CurrentCategoryName(ctx), QStringLiteral("Cameras"));
    QCOMPARE(ctx.main.ItemNumBox.text(), QStringLiteral("5060"));
    QVERIFY(ctx.bidding.FlashOn);
    // Five sounds for each of the ten alarms.
    QCOMPARE(f.played(), QStringList(50, "ClockAlarm"));
    for (int n = 6; n <= 60; n += 6)
        QCOMPARE(ctx.items.AucItems[n].AlarmValue, QString::number(5 * 256 + 3));
    // The file holds the cleared bits.
    Load_Auction_Items(ctx);
    // Reloading replaces the list in memory, so this proves that the single save came after the
    // last bit was cleared.
    for (int n = 6; n <= 60; n += 6)
        QCOMPARE(ctx.items.AucItems[n].AlarmValue, QString::number(5 * 256 + 3));
}

void TestDisplayTime::clipboardWatch_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("watchOn");
    QTest::addColumn<bool>("bidPending");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("addRequest");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QStringList>("sounds");
    QTest::newRow("item number") << "Item #123456789" << true << false << "123456789" << true << true
                                 << QStringList{"AddItem"};
    // The first run of digits decides: 12345 is too short, and the six digits after it are not
    // tried.
    QTest::newRow("first run five digits")
        << "12345 678901" << true << false << "" << false << false << QStringList{};
    // The limit is on the length of the whole text: 30 characters are ignored and left on the
    // clipboard, 29 are still searched for a number.
    QTest::newRow("30 characters") << "Item 123456789 is on the page!" << true << false << "" << false
                                   << false << QStringList{};
    QTest::newRow("29 characters") << "Item 123456789 is on the page" << true << false << "123456789" << true
                                   << true << QStringList{"AddItem"};
    // The number still goes into the box and the clipboard is emptied, but no add is requested
    // while a bid is pending; a second sound, Alert, marks the refusal.
    QTest::newRow("bid pending") << "123456789" << true << true << "123456789" << false << true
                                 << QStringList{"AddItem", "Alert"};
    QTest::newRow("watch off") << "123456789" << false << false << "" << false << false << QStringList{};
}

void TestDisplayTime::clipboardWatch() {
    QFETCH(QString, clip);
    QFETCH(bool, watchOn);
    QFETCH(bool, bidPending);
    QFETCH(bool, cleared);
    Fixture f;
    f.option("Sound", "1");
    f.t.clipboard.content = clip;
    f.t.ctx.main.AutoAddOn = watchOn;
    f.t.ctx.bidding.BidPending = bidPending;
    f.tick();
    QTEST(f.t.ctx.main.ItemNumBox.text(), "box");
    QTEST(f.t.ctx.bidding.AddRequest, "addRequest");
    // Text that was not taken must stay on the clipboard unchanged, as it may be meant for another
    // program.
    QCOMPARE(f.t.clipboard.content, cleared ? QString() : clip);
    QTEST(f.played(), "sounds");
}

void TestDisplayTime::commentPasteTakesTheClipboard() {
    Fixture f;
    f.t.ctx.items.CommentOpen = true;
    f.t.ctx.items.CommentTxt->setText("mint ");
    // The text contains a nine digit number on purpose: while the comment is open the clipboard
    // goes to it, appended to what is there, and must not be read as an item to add.
    f.t.clipboard.content = QStringLiteral("boxed 123456789");
    f.tick();
    QCOMPARE(f.t.ctx.items.CommentTxt->text(), QStringLiteral("mint boxed 123456789"));
    QVERIFY(f.t.clipboard.content.isEmpty());
    QVERIFY(!f.t.ctx.bidding.AddRequest);
}

void TestDisplayTime::commentPasteLeavesOutWhatTheListCannotHold() {
    Fixture f;
    OpLog::Open(f.t.ctx);
    f.t.ctx.items.CommentOpen = true;
    f.t.ctx.items.CommentItemNum = QStringLiteral("7001");
    f.t.ctx.items.CommentTxt->setText("mint ");
    // The check mark and the emoji are dropped while the accented letter stays, which leaves two
    // spaces after boxed. The emoji is two UTF-16 units in a QString and both have to go.
    f.t.clipboard.content = QString::fromUtf8("boxed \u2713 caf\u00e9 \U0001F600!");
    f.tick();
    QCOMPARE(f.t.ctx.items.CommentTxt->text(), QString::fromUtf8("mint boxed  caf\u00e9 !"));
    QVERIFY(f.t.clipboard.content.isEmpty());
    // The log is closed before it is read back, so that its lines are in the file.
    OpLog::Close(f.t.ctx);
    QFile log(OpLog::FilePath(f.t.ctx));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // One line for the whole paste, although two characters were left out.
    QCOMPARE(text.count(QStringLiteral(" - Characters Not Kept in Comment for Item 7001")), 1);
}

void TestDisplayTime::endAlarm_data() {
    QTest::addColumn<int>("remain");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("fires");
    // Five minutes are 300 s and the comparison is strict: 300 does not fire, 299 does. An item
    // past its end does not fire either.
    QTest::newRow("300 s left") << 300 << true << true << false;
    QTest::newRow("299 s left, hidden") << 299 << true << true << true;
    QTest::newRow("299 s left, shown, sound off") << 299 << false << false << true;
    QTest::newRow("ended") << -5 << true << true << false;
}

void TestDisplayTime::endAlarm() {
    QFETCH(int, remain);
    QFETCH(bool, hidden);
    QFETCH(bool, sound);
    QFETCH(bool, fires);
    Fixture f;
    Context& ctx = f.t.ctx;
    f.option("Sound", sound ? "1" : "0");
    f.add("General", 1, 3600);
    // The alarm item is in the category that is not first in the list, so firing has to switch the
    // grid to it. Being the only Cameras item, it is then row 1.
    f.add("Cameras", 2, remain).AlarmValue = QString::number(5 * 256 + 7);
    Load_ItemGrid(ctx);
    ctx.main.MainHwnd = 42;
    f.t.mainWindow.visible = !hidden;

    f.tick();

    QCOMPARE(ctx.items.AucItems[2].AlarmValue, QString::number(fires ? 5 * 256 + 3 : 5 * 256 + 7));
    QCOMPARE(f.t.mainWindow.pointerMoves, fires ? 1 : 0);
    QCOMPARE(ctx.bidding.FlashOn, fires);
    // The window is restored only if it was hidden; when it is already shown, the alarm still
    // moves the pointer and starts the flash.
    const bool restored = fires && hidden;
    QCOMPARE(f.t.mainWindow.calls, restored ? QStringList({"showNormal", "activate"}) : QStringList());
    QCOMPARE(f.t.window.calls.size(), restored ? 2 : 0);
    if (restored) {
        // Order matters here: the call with -1 comes before the one with 0, both on the handle set
        // above.
        QCOMPARE(f.t.window.calls[0], qMakePair(WindowHandle(42), -1));
        QCOMPARE(f.t.window.calls[1], qMakePair(WindowHandle(42), 0));
        QVERIFY(ctx.main.ProcessID != 0);
    }
    QCOMPARE(f.played(), fires && sound ? QStringList(5, "ClockAlarm") : QStringList());
    // The remaining checks concern an alarm that fired.
    if (!fires) return;
    QCOMPARE(CurrentCategoryName(ctx), QStringLiteral("Cameras"));
    QCOMPARE(ctx.items.SelRow, qint16(1));
    QCOMPARE(ctx.main.ItemNumBox.text(), QStringLiteral("5002"));
    // Saved with the bit cleared before anything else.
    Load_Auction_Items(ctx);
    QCOMPARE(ctx.items.AucItems[2].AlarmValue, QString::number(5 * 256 + 3));

    // Once per item.
    f.t.clock.advance(1000);
    // The item is still under five minutes from its end, so it is the cleared bit that keeps the
    // alarm from firing again.
    f.tick();
    QCOMPARE(f.t.mainWindow.pointerMoves, 1);
}

void TestDisplayTime::changedAlarmWordIsReadAgain_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Each first word keeps the item quiet at 200 s for a different reason: the end alarm bit is
    // missing, one minute is not reached yet, or the text is no number. Each second word makes the
    // alarm due.
    QTest::newRow("end alarm bit set") << 5 * 256 + 3 << 5 * 256 + 7;
    QTest::newRow("minutes widened") << 1 * 256 + 4 << 5 * 256 + 4;
    QTest::newRow("unreadable word mended") << -1 << 5 * 256 + 4;
}

// The tick keeps what it read of each item's word: a word changed on the same item is read anew.
void TestDisplayTime::changedAlarmWordIsReadAgain() {
    QFETCH(int, before);
    QFETCH(int, after);
    Fixture f;
    Context& ctx = f.t.ctx;
    AuctionItem& item = f.add("General", 1, 200);
    item.AlarmValue = before < 0 ? QStringLiteral("x") : QString::number(before);
    Load_ItemGrid(ctx);
    // Several ticks with the old word, so that a reading kept from them would be in use when the
    // word changes. The item then has 197 s left.
    for (int s = 0; s < 3; ++s) {
        f.tick();
        f.t.clock.advance(1000);
    }
    QCOMPARE(f.t.mainWindow.pointerMoves, 0);
    // Written straight into the list, with no reload and no other notice to the handler: the next
    // tick has to see the difference by itself.
    ctx.items.AucItems[1].AlarmValue = QString::number(after);
    f.tick();
    QCOMPARE(f.t.mainWindow.pointerMoves, 1);
    // Clearing bit 4 leaves the others alone: 1287 becomes 1283 and 1284 becomes 1280.
    QCOMPARE(ctx.items.AucItems[1].AlarmValue, QString::number(after & ~4));
}

void TestDisplayTime::alarmWaitsForABidThenFires() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.add("General", 1, 100).AlarmValue = QString::number(5 * 256 + 4);
    Load_ItemGrid(ctx);
    std::optional<PageChannel::Lease> lease;
    std::optional<PageChannel::RunLease> run;
    // One reason to wait at a time: a pending bid, then a page lease, then a run lease. Each alone
    // has to hold back an alarm that is due at 100 s.
    for (int busy = 0; busy < 3; ++busy) {
        ctx.bidding.BidPending = busy == 0;
        // The leases last as long as their objects, so both are dropped before the next one is
        // taken; otherwise a round could pass because of the previous round's lease.
        lease.reset();
        run.reset();
        if (busy == 1) lease.emplace(ctx);
        if (busy == 2) run.emplace(ctx);
        f.tick();
        QCOMPARE(f.t.mainWindow.pointerMoves, 0);
    }
    run.reset();
    f.tick();
    QCOMPARE(f.t.mainWindow.pointerMoves, 1);
    // A fired alarm leaves the minutes behind as 1280, not an empty word.
    QCOMPARE(ctx.items.AucItems[1].AlarmValue, QString::number(5 * 256));
}

// The alarm comes due while another item's bid is near; the hold ends with time still left.
void TestDisplayTime::alarmHeldByANearBidFiresWhenTheHoldEnds() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.add("General", 1, 400).AlarmValue = QString::number(5 * 256 + 4);
    f.add("General", 2, 330).MaxBid = QStringLiteral("20.00");
    Load_ItemGrid(ctx);
    ctx.bidding.BidPending = true;
    // The alarm is due from 299 s, that is from the 102nd tick, and is held for the rest of the
    // loop. Afterwards 400 - 120 = 280 s are left, so it can still be shown once the bid is over.
    for (int s = 0; s < 120; ++s) {
        f.tick();
        f.t.clock.advance(1000);
    }
    QCOMPARE(f.t.mainWindow.pointerMoves, 0);
    ctx.bidding.BidPending = false;
    f.tick();
    QCOMPARE(f.t.mainWindow.pointerMoves, 1);
    QCOMPARE(ctx.items.AucItems[1].AlarmValue, QString::number(5 * 256));
    QVERIFY(ctx.bidding.FlashOn);
}

void TestDisplayTime::alarmHeldPastTheEndIsLoggedAndCleared_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("after");
    // With no other bits left the whole word is emptied, unlike after a fired alarm, which keeps
    // the minutes. With bits 1 and 2 set, 1287 becomes 1283 and the word stays.
    QTest::newRow("end alarm alone") << 5 * 256 + 4 << QString();
    QTest::newRow("with change alerts") << 5 * 256 + 7 << QString::number(5 * 256 + 3);
}

// Bids near until after the item's end: the alarm could not be shown; the log says so and the
// item's alarm mark goes, once.
void TestDisplayTime::alarmHeldPastTheEndIsLoggedAndCleared() {
    QFETCH(int, word);
    QFETCH(QString, after);
    Fixture f;
    Context& ctx = f.t.ctx;
    OpLog::Open(ctx);
    f.add("General", 1, 200).AlarmValue = QString::number(word);
    // A second alarm far from due: after the loop it has 3370 s left, so neither its word nor the
    // log may be touched for it.
    f.add("General", 2, 3600).AlarmValue = QString::number(5 * 256 + 4);
    Load_ItemGrid(ctx);
    QCOMPARE(ctx.main.ItemGrid.picture(1, 0), 11);
    ctx.bidding.BidPending = true;
    // 230 s of ticks take the first item 30 s past its end with the bid pending all the way. The
    // two ticks that follow must not show the alarm late or log it a second time.
    for (int s = 0; s < 230; ++s) {
        f.tick();
        f.t.clock.advance(1000);
    }
    ctx.bidding.BidPending = false;
    f.tick();
    f.t.clock.advance(1000);
    f.tick();
    OpLog::Close(ctx);

    QCOMPARE(f.t.mainWindow.pointerMoves, 0);
    QCOMPARE(ctx.items.AucItems[1].AlarmValue, after);
    QCOMPARE(ctx.items.AucItems[2].AlarmValue, QString::number(5 * 256 + 4));
    // The row's picture has to follow the word: it goes when the word is emptied and stays while
    // change alerts remain.
    QCOMPARE(ctx.main.ItemGrid.picture(1, 0), after.isEmpty() ? 0 : 11);
    QFile log(OpLog::FilePath(ctx));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = Cp1252::decodeUtf8OrCp1252(log.readAll());
    QCOMPARE(text.count(QStringLiteral(" - Alarm Not Shown for Item 5001 - Bids Were Near\r\n")), 1);
    // The shorter text is counted as well, to catch a line logged for another item or in another
    // wording.
    QCOMPARE(text.count(QStringLiteral("Alarm Not Shown")), 1);
    // Saved so.
    Load_Auction_Items(ctx);
    QCOMPARE(ctx.items.AucItems[1].AlarmValue, after);
}

void TestDisplayTime::flashGivesTwentyToggles() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.add("General", 1, 3600);
    f.add("General", 2, 3700);
    Load_ItemGrid(ctx);
    BiddingState& b = ctx.bidding;
    b.FlashRow = 2;
    b.FlashSavedColor = 65535;
    b.FlashOn = true;
    GridModel& grid = ctx.main.ItemGrid;
    int toggles = 0;
    // The bound of 30 ends the loop should the flash not stop, and the count below then fails
    // instead of the test hanging.
    while (b.FlashOn && toggles < 30) {
        f.tick();
        ++toggles;
        // Odd ticks show the outbid color and even ticks the saved one, so the twentieth toggle
        // leaves the row in its own color.
        const GridModel::Color expect =
            toggles % 2 ? GridModel::Color(ctx.settings.OutBidColor) : b.FlashSavedColor;
        for (int c = 1; c <= 5; ++c)
            QCOMPARE(grid.backColor(2, c), expect);
        // The selection is on the flashing row after each tick, and column 0 keeps its color
        // throughout.
        QCOMPARE(grid.row(), 2);
        QCOMPARE(grid.col(), 0);
    }
    QCOMPARE(toggles, 20);
    QCOMPARE(grid.backColor(2, 1), GridModel::Color(65535));
    QCOMPARE(grid.backColor(2, 0), GridModel::Color());
    QCOMPARE(grid.backColor(1, 1), GridModel::Color());
}

void TestDisplayTime::gridClickStopsTheFlash() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.add("General", 1, 3600);
    Load_ItemGrid(ctx);
    ctx.bidding.FlashRow = 1;
    ctx.bidding.FlashSavedColor = 255;
    ctx.bidding.FlashOn = true;
    f.tick();
    QCOMPARE(ctx.main.ItemGrid.backColor(1, 3), GridModel::Color(ctx.settings.OutBidColor));
    // The click comes while the row shows the outbid color. It has to put the saved color back
    // itself, because no later toggle will.
    ctx.items.GridButton = 1;
    ItemGrid_Click(ctx);
    QVERIFY(!ctx.bidding.FlashOn);
    for (int c = 1; c <= 5; ++c)
        QCOMPARE(ctx.main.ItemGrid.backColor(1, c), GridModel::Color(255));
    // One more tick shows that the flash is over and not just painted over.
    f.tick();
    QCOMPARE(ctx.main.ItemGrid.backColor(1, 3), GridModel::Color(255));
}

void TestDisplayTime::countdown_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second"); // empty: the second tick sets UpdateDue instead
    // The tick counts down before it writes the label: 3726 becomes 3725, which is 1 h 2 min 5 s
    // and shows as hours and minutes. The colon is left out on every other tick, so it blinks.
    QTest::newRow("1 h 2 min 6 s") << 3726 << "01:02"
                                   << "01 02";
    // Under an hour the label shows minutes and seconds, and the colon stays.
    QTest::newRow("59 s") << 59 << "00:58"
                          << "00:57";
    // Reaching zero is shown for one tick as 00:00; the update falls due on the tick after that,
    // which leaves the label as it was.
    QTest::newRow("1 s") << 1 << "00:00"
                         << "";
}

void TestDisplayTime::countdown() {
    QFETCH(int, seconds);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Fixture f;
    MainState& m = f.t.ctx.main;
    m.UpdateMinutes = 60;
    m.UpdateCountdown = seconds;
    f.tick();
    QCOMPARE(m.TimeToUpdateLab.text(), first);
    QVERIFY(!f.t.ctx.bidding.UpdateDue);
    f.tick();
    QCOMPARE(f.t.ctx.bidding.UpdateDue, second.isEmpty());
    QCOMPARE(m.TimeToUpdateLab.text(), second.isEmpty() ? first : second);
    // The third tick brings the colon back.
    if (seconds == 3726) {
        f.tick();
        QCOMPARE(m.TimeToUpdateLab.text(), first);
    }
}

void TestDisplayTime::countdownStandsStillWhileABidIsPending() {
    Fixture f;
    MainState& m = f.t.ctx.main;
    m.UpdateMinutes = 60;
    m.UpdateCountdown = 100;
    f.t.ctx.bidding.BidPending = true;
    f.tick();
    QCOMPARE(m.UpdateCountdown, 100);
    // The label is not written either: a held countdown skips the whole step, not just the
    // subtraction.
    QCOMPARE(m.TimeToUpdateLab.text(), QString());
}

void TestDisplayTime::labels() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.add("General", 1, 65);
    f.add("General", 2, 125);
    Load_ItemGrid(ctx);
    ctx.items.SelRow = 2;
    ctx.bidding.BidFormOpen = true;
    ctx.bidding.BidFormItemNum = QStringLiteral("5001");
    f.t.clock.setUtc(QDateTime(QDate(2026, 3, 1), QTime(13, 4, 5), Qt::UTC).addMSecs(0));
    // The items' end times move with the clock set above; rebuild them from now.
    ctx.items.AucItems[1].EndTime = General::FormatItemEndTime(ctx, f.t.clock.nowUtcMs() + 65'000);
    ctx.items.AucItems[2].EndTime = General::FormatItemEndTime(ctx, f.t.clock.nowUtcMs() + 125'000);
    // The dialog's item is found by number after a re-sort.
    std::swap(ctx.items.AucItems[1], ctx.items.AucItems[2]);
    f.tick();
    QCOMPARE(ctx.main.TimeRemainLab.text(), QStringLiteral("Time Remaining: 00:01:05"));
    QCOMPARE(ctx.bidding.BidFormTimeRemainLab.text(), QStringLiteral("Time Remaining: 00:01:05"));
    // Twelve hour clock without a leading zero: 13:04:05 becomes 1:04:05 PM.
    QCOMPARE(ctx.main.TimeIs.text(), QStringLiteral("1:04:05 PM"));
}

void TestDisplayTime::firstRunTickDoesNothingElse() {
    Fixture f;
    Context& ctx = f.t.ctx;
    int gettingStarted = 0;
    f.t.mainWindow.onGettingStarted = [&] { ++gettingStarted; };
    const int& clockSets = f.countClockSets();
    f.option("ClockSet", "1");
    // The setup asks for the getting started window by this flag, and the tick's hand-over has to
    // act on it once the setup has closed.
    f.t.mainWindow.onNewSetup = [&] { ctx.main.ShowGettingStarted = true; };
    // Everything a normal tick would act on is set up as well: start-up tasks, clipboard watch and
    // countdown. Any of them running too early therefore shows in the checks.
    ctx.main.NewInstallPending = true;
    ctx.main.StartupPending = true;
    ctx.main.AutoAddOn = true;
    ctx.main.UpdateMinutes = 5;
    ctx.main.UpdateCountdown = 10;
    f.t.clipboard.content = QStringLiteral("123456789");

    f.tick();
    QVERIFY(!ctx.main.NewInstallPending);
    QCOMPARE(f.t.mainWindow.calls, QStringList({"hide", "showNormal"}));
    QCOMPARE(f.t.mainWindow.dialogs, QStringList({"NewSetup"}));
    QCOMPARE(gettingStarted, 1);
    // The start-up tasks are put off, not lost; the next tick does them, along with the clipboard
    // text that has been waiting.
    QVERIFY(ctx.main.StartupPending);
    QCOMPARE(clockSets, 0);
    QCOMPARE(ctx.main.UpdateCountdown, 10);
    QCOMPARE(f.t.clipboard.content, QStringLiteral("123456789"));
    QCOMPARE(ctx.main.TimeIs.text(), QString());

    f.tick();
    QCOMPARE(clockSets, 1);
    QVERIFY(!ctx.main.StartupPending);
    QCOMPARE(ctx.bidding.AddRequest, true);
    QCOMPARE(f.t.mainWindow.dialogs, QStringList({"NewSetup"}));
}

void TestDisplayTime::wizardOpensAfterTheTickThatHandsOver() {
    // The wizard runs a loop of its own: never inside the tick, whose nested ticks would run the
    // start-up tasks while it is open. The ticks until it has closed do nothing else.
    Fixture f;
    Context& ctx = f.t.ctx;
    const int& clockSets = f.countClockSets();
    f.option("ClockSet", "1");
    PumpTimer tick(f.t.pump, 1000, [&] { DisplayTime_Timer(ctx); });
    tick.setEnabled(true);
    // Starts as true so that the test also fails if the wizard never opens.
    bool insideTheTick = true;
    int nestedTicks = 0;
    f.t.mainWindow.onNewSetup = [&] {
        // Read when the dialog opens: running() above zero would mean that the handler is still on
        // the stack beneath it.
        insideTheTick = tick.running() > 0;
        // The wizard is open for three seconds: the ticks come meanwhile.
        for (int i = 0; i < 3; ++i) {
            f.t.clock.advance(1000);
            f.t.pump.processEvents();
            ++nestedTicks;
        }
        QVERIFY(ctx.main.StartupPending);
        QCOMPARE(clockSets, 0);
    };
    ctx.main.NewInstallPending = true;
    ctx.main.StartupPending = true;
    f.t.clock.advance(1000);
    f.t.pump.processEvents();
    QCOMPARE(f.t.mainWindow.dialogs, QStringList({"NewSetup"}));
    QVERIFY(!insideTheTick);
    // Three rounds in all also show that the wizard opened once; a nested tick opening it again
    // would have added more.
    QCOMPARE(nestedTicks, 3);
    QVERIFY(!ctx.main.NewInstallPending);
    f.t.clock.advance(1000);
    f.t.pump.processEvents();
    QCOMPARE(clockSets, 1);
    QVERIFY(!ctx.main.StartupPending);
    QCOMPARE(f.t.mainWindow.dialogs, QStringList({"NewSetup"}));
}

void TestDisplayTime::startupTasksOnceOnTheFirstOnlineTick() {
    Fixture f;
    Context& ctx = f.t.ctx;
    FakeDialUp dialUp(f.t.pump);
    ctx.ports.dialUp = &dialUp;
    int& clockSets = f.countClockSets();
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        // Ticks again at the moment the clock set begins. The start-up mark has to be taken down
        // before that, or the nested tick would start the tasks a second time.
        if (text == kAskingSiteTime) DisplayTime_Timer(ctx); // a nested tick inside the clock's set
    });
    f.option("ClockSet", "1");
    f.option("VerChk", "True");
    ctx.main.StartupPending = true;
    f.tick();
    // Two ticks offline: the tasks stay pending for as long as there is no connection.
    f.tick();
    QCOMPARE(clockSets, 0);
    QVERIFY(ctx.main.StartupPending);
    dialUp.online = true;
    f.tick();
    f.tick();
    QCOMPARE(clockSets, 1);
    QVERIFY(!ctx.main.StartupPending);
}

void TestDisplayTime::versionRule_data() {
    QTest::addColumn<QByteArray>("published");
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("messages");
    // Two messages are the alert and the note that follows the answer No. An empty verChk means
    // that the setting was not written.
    QTest::addColumn<QString>("verChk");
    QTest::newRow("2.0.0.10") << QByteArray("2.0.0.10") << true << 2 << "True";
    QTest::newRow("2.0.0.09") << QByteArray("2.0.0.09") << true << 0 << "True";
    QTest::newRow("2.0.0.08") << QByteArray("2.0.0.08") << true << 0 << "True";
    QTest::newRow("3.0.0.00") << QByteArray("3.0.0.00") << true << 2 << "True";
    // Too short to count as newer, yet still taken as an answer. The longer and the empty text
    // below are not, so VerChk stays unset for them.
    QTest::newRow("2.0") << QByteArray("2.0") << true << 0 << "True";
    QTest::newRow("11 characters") << QByteArray("2.0.0.10.01") << true << 0 << "";
    QTest::newRow("empty") << QByteArray() << true << 0 << "";
    QTest::newRow("no update server") << QByteArray("2.0.0.10") << false << 0 << "";
}

void TestDisplayTime::versionRule() {
    QFETCH(QByteArray, published);
    QFETCH(bool, server);
    QFETCH(int, messages);
    QFETCH(QString, verChk);
    Fixture f;
    Context& ctx = f.t.ctx;
    NetworkSession session;
    ctx.ports.network = &session;
    TinyHttpServer http;
    http.route(kVersionPath, htmlReply(published));
    // Without this address there is no update server, and the tick must not start a read at all.
    if (server) SiteHosts::setAddress(ctx, SiteHost::UpdateServer, http.url(QString()));
    ctx.main.StartupPending = true;
    f.t.dialogs.answers = {Dialogs::Answer::No};

    f.tick();
    if (server) {
        // The read ends in the event loop after the tick has returned, so its outcome has to be
        // waited for.
        QTRY_VERIFY(ctx.main.VersionRead && !ctx.main.VersionRead->stillExecuting());
        QCOMPARE(http.requests.size(), 1);
        QCOMPARE(ctx.main.NewVersion, QString::fromLatin1(published));
    } else {
        QVERIFY(!ctx.main.VersionRead);
    }
    QCOMPARE(f.option("VerChk").value_or(QString()), verChk);
    QCOMPARE(f.t.dialogs.messages.size(), messages);
    if (messages == 2) {
        const Dialogs::Message& alert = f.t.dialogs.messages[0];
        QCOMPARE(alert.title, QStringLiteral("Version Alert"));
        QCOMPARE(alert.text,
                 QStringLiteral("VERSION ALERT! A NEWER VERSION OF THIS PROGRAM IS AVAILABLE!\r\n\r\n"
                                "DO YOU WISH TO UPDATE NOW?"));
        QCOMPARE(alert.buttons, Dialogs::Buttons::YesNo);
        // Yes is the default button, so the answer No set above has to be a deliberate choice,
        // which the note then confirms.
        QCOMPARE(alert.defaultButton, Dialogs::Answer::Yes);
        QCOMPARE(alert.icon, Dialogs::Icon::Warning);
        QVERIFY(alert.systemModal);
        const Dialogs::Message& note = f.t.dialogs.messages[1];
        QCOMPARE(note.title, QStringLiteral("Tessaly Quillon II"));
        QCOMPARE(note.text,
                 QStringLiteral("YOU HAVE CHOSEN NOT TO UPDATE AT THIS TIME. PLEASE NOTE THAT THIS "
                                "ALERT WILL NOT BE SHOWN AGAIN!"));
        QCOMPARE(note.buttons, Dialogs::Buttons::Ok);
    }
    // Start-up tasks run once per run.
    f.tick();
    QCOMPARE(http.requests.size(), server ? 1 : 0);
}

void TestDisplayTime::versionReadDoesNotHoldTheTick() {
    Fixture f;
    Context& ctx = f.t.ctx;
    NetworkSession session;
    ctx.ports.network = &session;
    TinyHttpServer http;
    TinyHttpServer::Reply held = htmlReply("2.0.0.10");
    // The server takes the request but keeps the answer back until release(), which gives a read
    // that is surely still out during the next tick.
    held.hold = true;
    http.route(kVersionPath, held);
    SiteHosts::setAddress(ctx, SiteHost::UpdateServer, http.url(QString()));
    ctx.main.StartupPending = true;
    ctx.main.UpdateMinutes = 5;
    ctx.main.UpdateCountdown = 100;
    // Answers are set in advance, because the dialogs open from the event loop as soon as the
    // reply arrives.
    f.t.dialogs.answers = {Dialogs::Answer::No};

    f.tick();
    QTRY_COMPARE(http.heldCount(), 1);
    // The window goes on while the answer is out.
    f.tick();
    // Both ticks counted, 100 to 98, so neither the start of the read nor the wait for it stopped
    // the handler.
    QCOMPARE(ctx.main.UpdateCountdown, 98);
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QVERIFY(!f.option("VerChk"));

    http.release();
    QTRY_COMPARE(f.t.dialogs.messages.size(), 2);
    QCOMPARE(f.option("VerChk"), std::optional<QString>("True"));
}

void TestDisplayTime::versionAlertYesOpensTheUpdate() {
    Fixture f;
    Context& ctx = f.t.ctx;
    // The update check runs; without a network it says so at once.
    int updates = 0;
    QObject::connect(&f.t.status, &StatusLine::changed,
                     [&](const QString& text) { updates += text == QLatin1String("Download Data Error!"); });
    ctx.main.NewVersion = QStringLiteral("2.0.0.10");
    f.t.dialogs.answers = {Dialogs::Answer::Yes};
    // Called directly with a version already in place, so no server is needed. Answering Yes
    // starts the update and leaves out the note, hence a single message.
    DisplayTime::ApplyVersionAnswer(ctx);
    QCOMPARE(updates, 1);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    // A part that is not all digits makes a version not newer, even where its beginning looks
    // higher. In the last line the first part decides: 3 beats 2 although 00 is below 09.
    QVERIFY(!Update::IsNewer("2.0.0.1x", "2.0.0.09"));
    QVERIFY(!Update::IsNewer("2.0.0.0", "2.0.0.09"));
    QVERIFY(Update::IsNewer("3.0.0.00", "2.0.0.09"));
}

QTEST_GUILESS_MAIN(TestDisplayTime)
#include "tst_displaytime.moc"
