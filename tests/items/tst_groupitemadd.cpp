#include "IEEvents.h"
#include "TestContext.h"
#include "items/GroupItemAdd.h"
#include "mainwindow/Commands.h"
#include "site/PageChannel.h"

#include <QSignalSpy>
#include <QTest>
#include <utility>

namespace {

// The bar over a fake add: it records each number it is given (and what "Item #" shows then)
// and, at the add whose position (0-based) the test names, plays what the user or the program
// does meanwhile.
struct Bar {
    // Member order matters: t is declared before bar, so the context is built before the bar
    // receives it and is destroyed after it. The callbacks capture this and use members declared
    // after bar, which is fine because they first run from the constructor's body, when all
    // members exist.
    Bar() : bar(t.ctx, [this](Context& c, const QString& number) { return fakeAdd(c, number); }) {
        QObject::connect(&bar, &GroupItemAdd::changed, [this] {
            // The signal may come more than once for one text, so neighbouring repeats are folded
            // into one entry. In the "list 44" row, showing the hovered item and then pressing +
            // both leave "44" on the label, yet the expected sequence holds it once.
            if (shown.isEmpty() || shown.last() != bar.labNum) shown << bar.labNum;
        });
        bar.setWindow(WindowHandle(42));
        bar.Form_Load();
        // Drops what loading showed, so each expected sequence starts with the first text caused
        // by the test's own action.
        shown.clear();
    }
    // The records are taken before during plays, so they show the state as the bar set it up for
    // this add, not what the interruption made of it.
    AddOutcome fakeAdd(Context& c, const QString& number) {
        added << number;
        inBox << c.main.ItemNumBox.text();
        busyDuringAdd << c.items.GroupAddBusy;
        // The number is already in added, hence size minus one: at the first add the size is 1 and
        // the position 0. The record isn't cleared between runs, so a second run goes on counting
        // from where the first stopped.
        if (during && added.size() - 1 == duringAt) during();
        // Evaluated after during, so an interruption can decide the result of the very add it
        // interrupts. The exchange puts Ended back, which limits a special outcome to a single
        // add.
        return std::exchange(outcome, AddOutcome::Ended);
    }
    // Writes the shared list directly and not through the bar, so filling it leaves no label text
    // in shown.
    void list(const QStringList& numbers) { t.ctx.items.AutoListItems = numbers; }

    TestContext t;
    GroupItemAdd bar;
    QStringList added;
    QStringList inBox;
    QList<bool> busyDuringAdd;
    QStringList shown; // labNum's texts in turn
    qsizetype duringAt = 0;
    std::function<void()> during;
    AddOutcome outcome = AddOutcome::Ended; // the next add's
};

// Serves both as the list put in and as the adds expected back, which also pins that a run goes
// from first to last.
const QStringList kThree = {"11", "22", "33"};

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to build the
// table for the test of the same name. The two names must stay in step, or the rows are no longer
// fed to the test.
class TestGroupItemAdd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadSwitchesTheAutoListOn();
    void addAll_data();
    void addAll();
    void aLaterAddAllStartsAgainFromTheFirst();
    void quickKeys_data();
    void quickKeys();
    void toggleAndHoverThroughTheSink();
    void clamp_data();
    void clamp();
    void dragSavesTheClampedPlaceInTwips();
    void drop_data();
    void drop();
    void exitEmptiesTheListAndSwitchesOff();
    void listCommandOpensTheBarWhenAutoListIsOn_data();
    void listCommandOpensTheBarWhenAutoListIsOn();
};

// Place() is asked twice to show that it reads the settings afresh: the values stored after
// loading are the ones the second answer reflects.
void TestGroupItemAdd::loadSwitchesTheAutoListOn() {
    Bar b;
    QVERIFY(b.t.ctx.items.AutoListOn);
    QVERIFY(b.bar.enableOn);
    QCOMPARE(b.bar.labNum, QStringLiteral("0 Items"));
    QVERIFY(!b.bar.itemListedVisible && !b.bar.notListedVisible);
    // Kept on top from the start; with no stored place at 1000, 1000 twips.
    QVERIFY(b.t.window.calls.contains(qMakePair(WindowHandle(42), -1)));
    // Settings hold twips and Place() gives whole pixels at 15 twips each: 1000 / 15 is 66.67, cut
    // to 66.
    QCOMPARE(b.bar.Place(), QPoint(66, 66));
    b.t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("Options"),
                          QStringLiteral("GroupAddLeft"), QStringLiteral("3000"));
    // Text that is no number falls back to 1000 twips for this coordinate alone. The left edge
    // beside it still follows its stored 3000, which gives 3000 / 15 = 200.
    b.t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("GroupAddTop"),
                          QStringLiteral("x"));
    QCOMPARE(b.bar.Place(), QPoint(200, 66));
}

// Each row is one click on Add All. The name during selects the interruption, at gives the
// position of the add it strikes, and an empty during leaves the run alone whatever at says. A run
// that is stopped keeps the whole list, including numbers already added; a run that completes
// takes its numbers off the list.
void TestGroupItemAdd::addAll_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("autoListOn");
    QTest::addColumn<QString>("before"); // what stands set before the run
    QTest::addColumn<int>("at");         // the add during which `during` happens
    QTest::addColumn<QString>("during");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<bool>("onAfter");
    QTest::addColumn<QString>("status");

    // The number in the label counts the add about to happen as well, so it reads 3 before the
    // first of three and 1 before the last. Auto List is off for the length of the run and comes
    // back on at the end.
    const QStringList runOn = {"Auto List Off", "Items to Add 3", "Items to Add 2", "Items to Add 1",
                               "Auto List On"};
    const QString busy = QStringLiteral("Busy, Download In Progress....");
    const QString pending = QStringLiteral("Please Try Later! A Bid is Pending....");
    // With nothing to add the run changes no label at all, so Auto List isn't seen going off and
    // on.
    QTest::newRow("empty list") << QStringList() << true << "" << 0 << "" << QStringList() << QStringList()
                                << QStringList() << true << "";
    QTest::newRow("three numbers") << kThree << true << "" << 0 << "" << kThree << runOn << QStringList()
                                   << true << "";
    // A run restores the state it found: with Auto List off beforehand, neither switching label
    // appears and it stays off afterwards.
    QTest::newRow("three numbers, Auto List off")
        << kThree << false << "" << 0 << "" << kThree
        << QStringList{"Items to Add 3", "Items to Add 2", "Items to Add 1"} << QStringList() << false << "";
    // The blanks are stripped before the number is handed to the add and written to "Item #", and
    // the untrimmed entry still leaves the list afterwards.
    QTest::newRow("numbers trimmed") << QStringList{" 11 "} << true << "" << 0 << "" << QStringList{"11"}
                                     << QStringList{"Auto List Off", "Items to Add 1", "Auto List On"}
                                     << QStringList() << true << "";
    // A second click during a run means stop, not start again. The current add is allowed to
    // finish, then 22 and 33 are skipped and all three numbers stay listed.
    QTest::newRow("Add All mid-run") << kThree << true << "" << 0 << "AddAll" << QStringList{"11"}
                                     << QStringList{"Auto List Off", "Items to Add 3", "Auto List On",
                                                    "Add Cancelled"}
                                     << kThree << true << "";
    // The same stop requested from the main window's toolbar instead of the bar. Here it comes at
    // position 1, so 22 is still recorded and 33 is not.
    QTest::newRow("update button mid-run")
        << kThree << true << "" << 1 << "UpdateAll" << QStringList{"11", "22"}
        << QStringList{"Auto List Off", "Items to Add 3", "Items to Add 2", "Auto List On", "Add Cancelled"}
        << kThree << true << "";
    // Exit ends the run without the closing labels: Auto List isn't switched back on, "Add
    // Cancelled" isn't shown, and the list is empty rather than kept.
    QTest::newRow("Exit mid-run") << kThree << true << "" << 0 << "Exit" << QStringList{"11"}
                                  << QStringList{"Auto List Off", "Items to Add 3"} << QStringList() << false
                                  << "";
    // The run works from the numbers it took at the start, so emptying the list neither stops nor
    // shortens it. The "0 Items" text appears in between, then the countdown goes on from 2.
    QTest::newRow("RemoveAll mid-run") << kThree << true << "" << 0 << "RemoveAll" << kThree
                                       << QStringList{"Auto List Off",  "Items to Add 3", "0 Items",
                                                      "Items to Add 2", "Items to Add 1", "Auto List On"}
                                       << QStringList() << true << "";
    // Taking 33 out of the shared list during the first add doesn't take it out of the run. It is
    // added a single time and isn't put back afterwards.
    QTest::newRow("one unlisted mid-run is still added, once")
        << kThree << true << "" << 0 << "unlist 33" << kThree << runOn << QStringList() << true << "";
    // Finishing a run must remove the numbers it took and not simply clear the list, or 44, which
    // came in meanwhile, would be lost.
    QTest::newRow("one listed mid-run by the + key stays listed")
        << kThree << true << "" << 0 << "list 44" << kThree
        << QStringList{"Auto List Off",  "Items to Add 3", "44",
                       "Items to Add 2", "Items to Add 1", "Auto List On"}
        << QStringList{"44"} << true << "";
    // Flags left set by something earlier must not stop a fresh run at its first add, so the
    // expected result equals that of an undisturbed run.
    QTest::newRow("stale stop flags")
        << kThree << true << "stop flags" << 0 << "" << kThree << runOn << QStringList() << true << "";
    // Refused before the first add: nothing is added and no count is shown, yet Auto List still
    // goes off and on again, and the status line gives the reason.
    QTest::newRow("download busy") << kThree << true << "DLBusy" << 0 << "" << QStringList()
                                   << QStringList{"Auto List Off", "Auto List On", "Add Cancelled"} << kThree
                                   << true << busy;
    QTest::newRow("refresh running") << kThree << true << "Updating" << 0 << "" << QStringList()
                                     << QStringList{"Auto List Off", "Auto List On", "Add Cancelled"}
                                     << kThree << true << busy;
    QTest::newRow("bid pending") << kThree << true << "BidPending" << 0 << "" << QStringList()
                                 << QStringList{"Auto List Off", "Auto List On", "Add Cancelled"} << kThree
                                 << true << pending;
    // Busy states are looked at again between adds, not just at the start. 11 is through when the
    // download begins, so the run stops ahead of 22.
    QTest::newRow("download starts mid-run")
        << kThree << true << "" << 0 << "DLBusy" << QStringList{"11"}
        << QStringList{"Auto List Off", "Items to Add 3", "Auto List On", "Add Cancelled"} << kThree << true
        << busy;
    // The item's mature sign-in found another sign-in holding the page channel.
    QTest::newRow("channel taken at an add")
        << kThree << true << "" << 1 << "ChannelBusy" << QStringList{"11", "22"}
        << QStringList{"Auto List Off", "Items to Add 3", "Items to Add 2", "Auto List On", "Add Cancelled"}
        << kThree << true << busy;
    // Combines a mid-run stop with Auto List off: the cancel label still shows, but Auto List must
    // not be switched on by the clean-up.
    QTest::newRow("bid goes pending mid-run")
        << kThree << false << "" << 1 << "BidPending" << QStringList{"11", "22"}
        << QStringList{"Items to Add 3", "Items to Add 2", "Add Cancelled"} << kThree << false << pending;
}

void TestGroupItemAdd::addAll() {
    QFETCH(QStringList, listed);
    QFETCH(bool, autoListOn);
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(QString, during);
    QFETCH(QStringList, added);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, listAfter);
    QFETCH(bool, onAfter);
    QFETCH(QString, status);

    Bar b;
    ItemsState& s = b.t.ctx.items;
    b.list(listed);
    // Switched off through the bar's own handler, so the bar and the shared state agree. The label
    // this produces is then dropped, since it belongs to the setup.
    if (!autoListOn) {
        b.bar.labEnable_Click();
        b.shown.clear();
    }
    // Declared after b so that they are destroyed before the context they were taken on. They are
    // optionals outside the lambda because a lease taken halfway through a run has to last until
    // the checks are done.
    std::optional<PageChannel::Lease> lease;
    std::optional<PageChannel::RunLease> run;
    // One vocabulary for the states set before a run and those that strike in the middle of it. A
    // name it doesn't know, the empty one included, changes nothing.
    auto set = [&](const QString& what) {
        if (what == QLatin1String("DLBusy")) lease.emplace(b.t.ctx);
        if (what == QLatin1String("Updating")) run.emplace(b.t.ctx);
        if (what == QLatin1String("BidPending")) b.t.ctx.bidding.BidPending = true;
        if (what == QLatin1String("stop flags")) s.CancelUpdate = s.GroupAddCancel = true;
        // Unlike the other names this sets no shared state; it makes the add in progress, or the
        // next one, report that the channel was taken. That is why the number is counted as added
        // although the run then stops.
        if (what == QLatin1String("ChannelBusy")) b.outcome = AddOutcome::ChannelBusy;
    };
    set(before);
    b.duringAt = at;
    b.during = [&] {
        if (during == QLatin1String("UpdateAll"))
            Toolbar1_ButtonClick(b.t.ctx, during); // the main window's stop button
        else if (during.startsWith(QLatin1String("list "))) {
            // The + key works on the hovered item, so that is set first, along with the label a
            // hover would bring up.
            s.HoverItem = during.mid(5);
            b.bar.UpdateLabNum(s.HoverItem);
            b.bar.Form_KeyDown(GroupItemAdd::PadKey::Plus);
        } else if (during.startsWith(QLatin1String("unlist ")))
            s.AutoListItems.removeOne(during.mid(7)); // as the "-" key does
        else if (during == QLatin1String("AddAll") || during == QLatin1String("Exit") ||
                 during == QLatin1String("RemoveAll"))
            b.bar.Toolbar1_ButtonClick(during);
        else
            set(during);
    };

    // Returns after the whole run, interruptions included, so the checks below see the final state
    // without waiting for events.
    b.bar.Toolbar1_ButtonClick(QStringLiteral("AddAll"));

    QCOMPARE(b.added, added);
    // "Item #" shows each number while it is added.
    QCOMPARE(b.inBox, added);
    // The order of the texts is part of the comparison, not just the last one, as most rows differ
    // in the middle of the sequence.
    QCOMPARE(b.shown, shown);
    QCOMPARE(s.AutoListItems, listAfter);
    QCOMPARE(s.AutoListOn, onAfter);
    QCOMPARE(b.t.status.text(), status);
    // The busy flag has to be up during the add itself. Rows that add nothing pass here with an
    // empty record.
    QVERIFY(!b.busyDuringAdd.contains(false));
    // Every stop flag is clear once the run is over, whichever way it ended.
    QVERIFY(!s.GroupAddBusy && !s.GroupAddCancel && !s.CancelUpdate);
    QVERIFY(!b.bar.running());
    QCOMPARE(b.bar.closed(), during == QLatin1String("Exit"));
}

// The first run is stopped during 22, which leaves the full list, so the next click begins with 11
// again instead of carrying on at 33. The two runs together record 11, 22, 11, 22, 33.
void TestGroupItemAdd::aLaterAddAllStartsAgainFromTheFirst() {
    Bar b;
    b.list(kThree);
    b.duringAt = 1;
    b.during = [&] { b.bar.Toolbar1_ButtonClick(QStringLiteral("AddAll")); };
    b.bar.Toolbar1_ButtonClick(QStringLiteral("AddAll"));
    b.during = nullptr;
    b.bar.Toolbar1_ButtonClick(QStringLiteral("AddAll"));
    QCOMPARE(b.added, (QStringList{"11", "22", "11", "22", "33"}));
    QVERIFY(b.t.ctx.items.AutoListItems.isEmpty());
}

// A single key press on a list that already holds 9, with 55 or nothing under the mouse. The 9
// must come through untouched in all rows.
void TestGroupItemAdd::quickKeys_data() {
    QTest::addColumn<QString>("hover"); // the item under the mouse, shown on the bar
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("key"); // GroupItemAdd::PadKey
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<QString>("labels"); // "listed", "not listed" or "none"
    QTest::addColumn<QString>("status");
    // The keys travel as int because the table's column is declared as int; the test casts them
    // back to PadKey.
    const int star = int(GroupItemAdd::PadKey::Star), plus = int(GroupItemAdd::PadKey::Plus),
              minus = int(GroupItemAdd::PadKey::Minus);
    const QStringList with = {"9", "55"}, without = {"9"};
    QTest::newRow("* listed") << "55" << true << star << "" << QStringList{"55"} << with << "listed"
                              << "";
    // The * key adds the item at once and leaves the list alone: 55 is added but not listed, and
    // the label keeps saying so.
    QTest::newRow("* unlisted") << "55" << false << star << "" << QStringList{"55"} << without << "not listed"
                                << "";
    QTest::newRow("* nothing hovered") << "" << false << star << "" << QStringList() << without << "none"
                                       << "";
    // Refused before the add is tried, so nothing is recorded. In the channel row below, the add
    // is tried and itself reports the conflict: the status text is the same, but 55 is recorded.
    QTest::newRow("* while a download runs")
        << "55" << false << star << "DLBusy" << QStringList() << without << "not listed"
        << "Busy, Download In Progress....";
    QTest::newRow("* while a bid is pending")
        << "55" << false << star << "BidPending" << QStringList() << without << "not listed"
        << "Please Try Later! A Bid is Pending....";
    QTest::newRow("* when the add finds the channel taken")
        << "55" << false << star << "ChannelBusy" << QStringList{"55"} << without << "not listed"
        << "Busy, Download In Progress....";
    QTest::newRow("+ unlisted") << "55" << false << plus << "" << QStringList() << with << "listed"
                                << "";
    // Pressing + for an item already listed must not enter it a second time.
    QTest::newRow("+ listed") << "55" << true << plus << "" << QStringList() << with << "listed"
                              << "";
    QTest::newRow("+ nothing hovered") << "" << false << plus << "" << QStringList() << without << "none"
                                       << "";
    QTest::newRow("- listed") << "55" << true << minus << "" << QStringList() << without << "not listed"
                              << "";
    QTest::newRow("- unlisted") << "55" << false << minus << "" << QStringList() << without << "not listed"
                                << "";
    QTest::newRow("- nothing hovered") << "" << false << minus << "" << QStringList() << without << "none"
                                       << "";
}

// The hover is set in both places the bar depends on, the shared HoverItem and the label, before
// the key is sent. The lease is declared after b and so is released before the context goes.
void TestGroupItemAdd::quickKeys() {
    QFETCH(QString, hover);
    QFETCH(bool, listed);
    QFETCH(int, key);
    QFETCH(QString, busy);
    QFETCH(QStringList, added);
    QFETCH(QStringList, listAfter);
    QFETCH(QString, labels);
    QFETCH(QString, status);
    Bar b;
    b.list(listed ? QStringList{"9", "55"} : QStringList{"9"});
    b.t.ctx.items.HoverItem = hover;
    b.bar.UpdateLabNum(hover);
    std::optional<PageChannel::Lease> lease;
    if (busy == QLatin1String("DLBusy")) lease.emplace(b.t.ctx);
    if (busy == QLatin1String("BidPending")) b.t.ctx.bidding.BidPending = true;
    if (busy == QLatin1String("ChannelBusy")) b.outcome = AddOutcome::ChannelBusy;

    b.bar.Form_KeyDown(GroupItemAdd::PadKey(key));

    QCOMPARE(b.added, added);
    QCOMPARE(b.t.ctx.items.AutoListItems, listAfter);
    const QString shownLabels = b.bar.itemListedVisible  ? QStringLiteral("listed")
                                : b.bar.notListedVisible ? QStringLiteral("not listed")
                                                         : QStringLiteral("none");
    QCOMPARE(shownLabels, labels);
    QCOMPARE(b.t.status.text(), status);
}

// The two callbacks join the sink's calls to the bar as the main window would. From there a status
// text stands for hovering over a link and a navigation for clicking it; a true result from the
// navigation call means the page stays.
void TestGroupItemAdd::toggleAndHoverThroughTheSink() {
    // The sink of a browser window reaches the bar once it has loaded.
    Bar b;
    b.t.mainWindow.onAddItemToList = [&b](const QString& n) { b.bar.AddItemToList(n); };
    b.t.mainWindow.onUpdateLabNum = [&b](const QString& n) { b.bar.UpdateLabNum(n); };
    QObject window;
    IEEvents sink(b.t.ctx);
    sink.setMyWBSink(&window);
    const QString link = QStringLiteral("http://127.0.0.1/ws/eBayISAPI.dll?ViewItem&item=123&rd=1");

    sink.MyWBSink_StatusTextChange(&window, link);
    QCOMPARE(b.bar.labNum, QStringLiteral("123"));
    QVERIFY(b.bar.notListedVisible && !b.bar.itemListedVisible);
    QVERIFY(sink.MyWBSink_BeforeNavigate2(&window, link)); // the first click stays on the page
    QCOMPARE(b.t.ctx.items.AutoListItems, QStringList{"123"});
    QVERIFY(b.bar.itemListedVisible && !b.bar.notListedVisible);
    QVERIFY(!sink.MyWBSink_BeforeNavigate2(&window, link)); // the second opens it, unlisted
    QVERIFY(b.t.ctx.items.AutoListItems.isEmpty());
    QVERIFY(b.bar.notListedVisible && !b.bar.itemListedVisible);

    // Two listed items, so the checks below can tell a hover over a listed one from the count
    // shown when no link is under the mouse.
    b.bar.AddItemToList(QStringLiteral("7"));
    b.bar.AddItemToList(QStringLiteral("8"));
    sink.MyWBSink_StatusTextChange(&window,
                                   QStringLiteral("http://127.0.0.1/ws/eBayISAPI.dll?ViewItem&item=7"));
    QVERIFY(b.bar.itemListedVisible && !b.bar.notListedVisible);
    // Off any item link: the count, no listed label.
    sink.MyWBSink_StatusTextChange(&window, QString());
    QCOMPARE(b.bar.labNum, QStringLiteral("2 Items"));
    QVERIFY(!b.bar.itemListedVisible && !b.bar.notListedVisible);
    // A key without digits names no item.
    QVERIFY(!sink.MyWBSink_BeforeNavigate2(&window, QStringLiteral("http://127.0.0.1/?ViewItem&item=&x=1")));
    QCOMPARE(b.t.ctx.items.AutoListItems, (QStringList{"7", "8"}));
}

// The limits differ by edge. Top, left and bottom keep the bar wholly on the screen, while on the
// right 250 twips of it are enough to grab it by.
void TestGroupItemAdd::clamp_data() {
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("held");
    // A 1280 x 1024 pixel screen in twips; the bar 3435 x 395.
    QTest::newRow("inside") << QPoint(1000, 1000) << QPoint(1000, 1000);
    QTest::newRow("above the top") << QPoint(500, -100) << QPoint(500, 0);
    // The lowest top edge is the screen height less the bar's: 15360 - 395 = 14965, so 15200 is
    // pulled up to that.
    QTest::newRow("partly below") << QPoint(500, 15200) << QPoint(500, 15360 - 395);
    QTest::newRow("bottom on the edge") << QPoint(500, 15360 - 395) << QPoint(500, 15360 - 395);
    QTest::newRow("left of the screen") << QPoint(-2000, 300) << QPoint(0, 300);
    // The bar's width of 3435 plays no part on this side: the left edge may go as far as 19200 -
    // 250 = 18950.
    QTest::newRow("far right") << QPoint(30000, 300) << QPoint(19200 - 250, 300);
    QTest::newRow("right, 250 twips still on") << QPoint(19200 - 250, 300) << QPoint(19200 - 250, 300);
    QTest::newRow("beyond two edges") << QPoint(-5, 99999) << QPoint(0, 15360 - 395);
}

void TestGroupItemAdd::clamp() {
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, held);
    QCOMPARE(AutoList::ClampBar(topLeft, QSize(3435, 395), QSize(19200, 15360)), held);
}

// The pointer travels (2930, 1930) from the press, which would put the bar at (2996, 1996) pixels.
// In twips the limits are 1280 * 15 - 250 = 18950 across and (1024 - 26) * 15 = 14970 down. Those
// are stored, and read back in whole pixels they give 1263 and 998.
void TestGroupItemAdd::dragSavesTheClampedPlaceInTwips() {
    Bar b;
    const QRect bar(66, 66, 229, 26);
    b.bar.DragStart(QPoint(70, 70), bar);
    // The bar moves by the pointer's travel since the press, (100 - 70, 90 - 70), and not to the
    // pointer itself, so it doesn't jump under the mouse.
    QCOMPARE(b.bar.DragMove(QPoint(100, 90)), bar.translated(30, 20));
    // Dropped far down and right: pulled up onto a 1280 x 1024 screen, 250 twips left showing.
    QCOMPARE(b.bar.DragEnd(QPoint(3000, 2000), QSize(1280, 1024)), QPoint(1263, 998));
    auto stored = [&](const char* key) {
        return b.t.settings.value(QStringLiteral("TQRev12"), QStringLiteral("Options"), QLatin1String(key));
    };
    QCOMPARE(stored("GroupAddLeft"), std::optional<QString>(QStringLiteral("18950")));
    QCOMPARE(stored("GroupAddTop"), std::optional<QString>(QStringLiteral("14970")));
    QCOMPARE(b.bar.Place(), QPoint(1263, 998));
    // The same place on a smaller screen is held on it when the bar opens, and stays stored.
    QCOMPARE(b.bar.Place(bar.size(), QSize(800, 600)), QPoint((800 * 15 - 250) / 15, 600 - bar.height()));
    // Holding the bar on the 800 x 600 screen changes the answer but not the setting, so a return
    // to the larger screen finds the old place again.
    QCOMPARE(stored("GroupAddLeft"), std::optional<QString>(QStringLiteral("18950")));
}

// Text passes if, once trimmed, it is an http or https address with a host. The other rows must
// open nothing.
void TestGroupItemAdd::drop_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    QTest::newRow("http") << "http://127.0.0.1:8080/search?q=lamp"
                          << "http://127.0.0.1:8080/search?q=lamp";
    QTest::newRow("https") << "https://127.0.0.1/ws/eBayISAPI.dll?ViewItem&item=5"
                           << "https://127.0.0.1/ws/eBayISAPI.dll?ViewItem&item=5";
    // The scheme is compared without regard to case, but the address is handed on as it was typed,
    // apart from the blanks around it.
    QTest::newRow("blanks and capitals") << "  HTTP://127.0.0.1/x \r\n"
                                         << "HTTP://127.0.0.1/x";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("data") << "data:text/html,<b>x</b>"
                          << "";
    QTest::newRow("ftp") << "ftp://127.0.0.1/"
                         << "";
    // The scheme alone is not enough; without a host the address is turned down.
    QTest::newRow("no host") << "http://"
                             << "";
    QTest::newRow("plain words") << "a brass lamp"
                                 << "";
    QTest::newRow("no text") << ""
                             << "";
}

// Opening a dropped address is itself a navigation, which the sink could take for a click on an
// item link. SkipNextNav covers that one navigation, so the test follows when it is raised and
// whether it is taken back.
void TestGroupItemAdd::drop() {
    QFETCH(QString, text);
    QFETCH(QString, opened);
    Bar b;
    ItemsState& s = b.t.ctx.items;
    QObject window;
    bool skipAtOpen = false;
    // Stands in for the browser's opening. It samples the flag at that moment, because it has to
    // be set before the page starts loading, then attaches the sink to the new window.
    b.t.browser.onOpen = [&](const QString&, IEEvents* sink) {
        skipAtOpen = s.SkipNextNav;
        sink->setMyWBSink(&window);
    };

    b.bar.Form_OLEDragDrop(text);

    // Rejected text must leave no trace: no window opened, no drop browser remembered, no skip
    // pending.
    if (opened.isEmpty()) {
        QVERIFY(b.t.browser.opened.isEmpty());
        QVERIFY(!s.DropBrowser && !s.SkipNextNav);
        return;
    }
    QCOMPARE(b.t.browser.opened.size(), 1);
    QCOMPARE(b.t.browser.opened[0].first, opened);
    QCOMPARE(b.t.browser.opened[0].second, BrowserPort::Offline::Off);
    QCOMPARE(b.t.browser.raised, QList<bool>{true});
    QVERIFY(s.DropBrowserSink);
    QCOMPARE(b.t.browser.sinks, QList<IEEvents*>{s.DropBrowserSink.get()});
    QVERIFY(skipAtOpen);
    QCOMPARE(s.DropBrowser.data(), &window);

    // A second drop: the same sink follows the newer window.
    QObject second;
    b.t.browser.onOpen = [&](const QString&, IEEvents* sink) { sink->setMyWBSink(&second); };
    b.bar.Form_OLEDragDrop(text);
    QCOMPARE(b.t.browser.sinks.size(), 2);
    QCOMPARE(b.t.browser.sinks[1], s.DropBrowserSink.get());
    QCOMPARE(s.DropBrowser.data(), &second);

    // A browser that cannot open leaves no skip behind to swallow a later click.
    b.t.browser.onOpen = nullptr;
    // No window is attached this time, so the flag has to be withdrawn, while the window of the
    // previous drop stays the current one.
    b.bar.Form_OLEDragDrop(text);
    QVERIFY(!s.SkipNextNav);
    QCOMPARE(s.DropBrowser.data(), &second);
}

// Exit when no run is going: list and switch are cleared at once, and the close is requested
// through a signal exactly once, leaving the destruction to the bar's owner.
void TestGroupItemAdd::exitEmptiesTheListAndSwitchesOff() {
    Bar b;
    b.list(kThree);
    QSignalSpy closing(&b.bar, &GroupItemAdd::closeRequested);
    b.bar.Toolbar1_ButtonClick(QStringLiteral("Exit"));
    QCOMPARE(closing.size(), 1);
    QVERIFY(!b.t.ctx.items.AutoListOn);
    QVERIFY(b.t.ctx.items.AutoListItems.isEmpty());
    // A closed bar takes no more sink calls.
    b.bar.AddItemToList(QStringLiteral("5"));
    QVERIFY(b.t.ctx.items.AutoListItems.isEmpty());
}

// The "unset" row writes no setting at all, which must count as off.
void TestGroupItemAdd::listCommandOpensTheBarWhenAutoListIsOn_data() {
    QTest::addColumn<QString>("autoList");
    QTest::addColumn<int>("bars");
    QTest::newRow("on") << "1" << 1;
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("unset") << "" << 0;
}

// Both callbacks write to one list, so it shows the order of bar and browser as well as how often
// the bar was asked for.
void TestGroupItemAdd::listCommandOpensTheBarWhenAutoListIsOn() {
    // The toolbar's search view; the window is minimised either way, the bar first.
    QFETCH(QString, autoList);
    QFETCH(int, bars);
    TestContext t;
    if (!autoList.isEmpty())
        t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("AutoList"),
                            autoList);
    QStringList order;
    t.mainWindow.onGroupItemAdd = [&] { order << QStringLiteral("bar"); };
    t.browser.onOpen = [&](const QString&, IEEvents*) { order << QStringLiteral("browser"); };
    Toolbar1_ButtonClick(t.ctx, QStringLiteral("Search"));
    QCOMPARE(order.count(QStringLiteral("bar")), bars);
    // The browser comes last in all three rows, so with Auto List on the bar is already there when
    // the search page opens.
    QCOMPARE(order.last(), QStringLiteral("browser"));
    QCOMPARE(t.mainWindow.calls, QStringList{"minimize"});
    QCOMPARE(t.browser.opened.size(), 1);
    QCOMPARE(t.browser.opened[0].second, BrowserPort::Offline::Off);

    // The tray menu's "Auto List" minimises the window and shows the bar.
    order.clear();
    // Asks for the bar whatever the stored setting is, as this check runs in the "off" and "unset"
    // rows too, and opens no browser.
    MnuTitleGrpAdd_Click(t.ctx);
    QCOMPARE(order, QStringList{"bar"});
    QCOMPARE(t.mainWindow.calls.last(), QStringLiteral("minimize"));
}

QTEST_GUILESS_MAIN(TestGroupItemAdd)
#include "tst_groupitemadd.moc"
