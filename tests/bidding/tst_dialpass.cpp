/*
 * Runs one dial pass at a time against fakes and checks what it decided. An item's remaining
 * seconds R, the connection type and the state of the line go in; the return value (true ends the
 * scheduler's tick), the item's AutoDial flag, the status text, the calls made and the hang-up
 * time come out. The table test crosses types, boundary values of R and line states, and the tests
 * after it follow single rules over several passes. Most of them work on the connection state
 * directly through DialFixture; the last one runs a whole bidding fixture, so that a slow dial and
 * another item's bid compete for the same time.
 */
#include "BidFixture.h"
#include "DialFixture.h"
#include "FakeInputPlayer.h"
#include "bidding/DialPass.h"
#include "connection/SysHook.h"

#include <QFile>
#include <QTest>

// The scheduler's dial pass: when each connection type connects, warns and arms the hang-up.
class TestDialPass : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the rows,
    // and the test then runs once for each row with a fresh fixture.
    void table_data();
    void table();
    void warningSoundOnceARun();
    void hangsUpOnlyWhatItBroughtUp_data();
    void hangsUpOnlyWhatItBroughtUp();
    void laterItemNeverMovesHangupEarlier_data();
    void laterItemNeverMovesHangupEarlier();
    void skippedWhileBusy();
    void macroTypePlaysWithWindowHidden();
    void vanishedDuringAutodialEndsTick();
    void otherBidOnTimeDuringSlowDial();
};

namespace {
// The dial window is 0 < R <= 300 s. The warning starts 15 s earlier, at R = 315, and counts down
// to the start of that window.
constexpr int C = 300; // ConnectMinutes 5
const QString kBefore = QStringLiteral("before");
// Must match the status text of the pass letter for letter, since the table compares whole
// strings.
QString warn(int n) {
    return QStringLiteral("Warning! Auto Dial will occur in %1 Seconds!").arg(n);
}
} // namespace

void TestDialPass::table_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("R");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("flagAfter");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("hangupArmed");

    // Each value sits on an edge: 316 is one second before the warning, 315 its first second, 300
    // the first second of dialing, 1 the last, and 0 and -1 are an item already ended.
    const QList<int> rs{C + 16, C + 15, C, 1, 0, -1};
    for (int type = 0; type <= 3; ++type) {
        for (int R : rs) {
            const bool inDial = R > 0 && R <= C;
            const bool inWarn = R > 0 && R <= C + 15;
            // Set for R from 300 to 315: R = 315 gives 15 seconds and R = 300 gives 0 seconds. At
            // R = 1 the difference is negative, so no countdown is expected although the item is
            // still in the window.
            const QString countdown = inWarn && R - C >= 0 ? warn(R - C) : QString();
            // Neither flag: the type decides.
            {
                bool ends = false;
                int flag = 1;
                QString status = countdown.isEmpty() ? kBefore : countdown;
                QStringList calls;
                bool armed = false;
                if (inDial) {
                    flag = 0;
                    switch (type) {
                    case 0:
                        calls << QStringLiteral("autodial");
                        armed = true;
                        // At R = 300 the 0 seconds warning stays on the status line; the
                        // established text is expected at R = 1, where no countdown is shown.
                        if (countdown.isEmpty()) status = QStringLiteral("Connection Established....");
                        break;
                    case 1:
                        calls << QStringLiteral("SyncAutoDial");
                        break;
                    case 2:
                        calls << QStringLiteral("browser http://home.example");
                        armed = true;
                        break;
                    case 3: // no macro recorded: the tick ends
                        ends = true;
                        // Even at R = 300 no countdown appears for this type, because the tick
                        // ends with the status untouched. The flag is used up all the same.
                        status = kBefore;
                        break;
                    }
                }
                QTest::addRow("type %d R=%d idle", type, R)
                    << type << R << "idle" << ends << flag << status << calls << armed;
            }
            // With the line already up, the item's flag is taken without a dial and the tick ends.
            // The hang-up timer is not started here; table() checks separately that its time was
            // moved.
            QTest::addRow("type %d R=%d connected", type, R)
                << type << R << "DialConnected" << inDial << (inDial ? 0 : 1)
                << (inDial || countdown.isEmpty() ? kBefore : countdown) << QStringList{} << false;
            // During a hang-up the tick ends too, but the flag stays 1, so the item is still
            // marked for dialing when a later pass comes.
            QTest::addRow("type %d R=%d hanging up", type, R)
                << type << R << "HangingUp" << inDial << 1
                << (inDial || countdown.isEmpty() ? kBefore : countdown) << QStringList{} << false;
        }
    }
}

void TestDialPass::table() {
    QFETCH(int, type);
    QFETCH(int, R);
    QFETCH(QString, state);
    QFETCH(bool, ends);
    QFETCH(int, flagAfter);
    QFETCH(QString, status);
    QFETCH(QStringList, calls);
    QFETCH(bool, hangupArmed);

    DialFixture f;
    f.c().DialType = qint16(type);
    // 99 lies outside the 15 to 0 the warning counts through, so no row begins with a count it
    // expects.
    f.c().DialCountdown = 99;
    f.c().DialConnected = state == QLatin1String("DialConnected");
    f.c().HangingUp = state == QLatin1String("HangingUp");
    f.option(QStringLiteral("HomePage"), QStringLiteral("http://home.example"));
    f.dial.autodialScript = {{0, 0}};
    const int i = f.addItem(QStringLiteral("1001"), R, 1);
    // A known text makes an untouched status line distinguishable from one the pass has cleared.
    f.t.status.setText(kBefore);

    QCOMPARE(DialPass(f.ctx()), ends);
    QCOMPARE(f.ctx().items.AucItems[i].AutoDial, qint16(flagAfter));
    QCOMPARE(f.t.status.text(), status);
    // Fake dial calls, the enabled SyncAutoDial timer and opened pages are folded into one list,
    // so a connection made by the wrong means, or by two at once, fails the same comparison.
    QStringList seen = f.dial.calls;
    if (f.c().SyncAutoDial->isEnabled()) seen << QStringLiteral("SyncAutoDial");
    for (const auto& o : f.t.browser.opened)
        seen << QStringLiteral("browser ") + o.first;
    QCOMPARE(seen, calls);
    QCOMPARE(f.c().HangupTimer->isEnabled(), hangupArmed);
    if (hangupArmed) QCOMPARE(f.c().HangupSecs, qint16(R + 120));
    // The connected rows expect no armed timer, yet the time must still be extended to 120 s past
    // the item's end: R = 300 gives 420.
    if (state == QLatin1String("DialConnected") && R > 0 && R <= C)
        QCOMPARE(f.c().HangupSecs, qint16(R + 120));
    // A type-1 start leaves AutoDialBusy to the dial-up machine; every other path clears it.
    QCOMPARE(f.c().AutoDialBusy, seen.contains(QStringLiteral("SyncAutoDial")));
    if (type == 1 && seen.contains(QStringLiteral("SyncAutoDial")))
        QCOMPARE(f.c().DialItemNum, QStringLiteral("1001"));
}

// The sound belongs to the run, not to the item. Item 1001 begins at R = 315 and plays it at once;
// item 1002 begins at R = 900 and goes through its own countdown later without adding to the two
// sounds played.
void TestDialPass::warningSoundOnceARun() {
    DialFixture f;
    f.option(QStringLiteral("Sound"), QStringLiteral("1"));
    f.c().DialType = 2;
    f.addItem(QStringLiteral("1001"), C + 15, 1);
    f.addItem(QStringLiteral("1002"), C + 600, 1);
    DialPass(f.ctx());
    QCOMPARE(f.t.sound.played.size(), 2);
    QVERIFY(f.t.sound.played.first().endsWith(QLatin1String("General.wav")));
    // Fifteen steps of one second take item 1001 from R = 315 to 300, where it connects.
    for (int s = 0; s < 15; ++s) {
        f.t.clock.advance(1000);
        DialPass(f.ctx());
    }
    QVERIFY(f.c().DialConnected);
    // The second item's countdown, after the first one's connection: no sound again.
    f.c().DialConnected = false;
    // Item 1002 is at 900 - 15 = 885 s by now; another 570 s bring it to 315, the first second of
    // its warning. The 16 steps below then carry it through the dial at 300 and on to 299.
    f.t.clock.advance((600 - 15 - 15) * 1000);
    for (int s = 0; s < 16; ++s) {
        f.t.clock.advance(1000);
        DialPass(f.ctx());
    }
    QCOMPARE(f.ctx().items.AucItems[2].AutoDial, qint16(0));
    QCOMPARE(f.t.sound.played.size(), 2);
}

void TestDialPass::hangsUpOnlyWhatItBroughtUp_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("wasUp");
    QTest::addColumn<int>("hangups");
    QTest::newRow("autodial brought it up") << 0 << false << 1;
    QTest::newRow("autodial found it up") << 0 << true << 0;
    // A permanent line (PPPoE DSL) is never taken down.
    QTest::newRow("DSL or cable") << 2 << false << 0;
}

void TestDialPass::hangsUpOnlyWhatItBroughtUp() {
    QFETCH(int, type);
    QFETCH(bool, wasUp);
    QFETCH(int, hangups);
    DialFixture f;
    f.c().DialType = qint16(type);
    f.c().HangupMinutes = 1;
    // The third value of the script entry tells the pass that the line was up before the dial,
    // which decides whether it may be taken down afterwards.
    f.dial.autodialScript = {{0, 0, wasUp}};
    f.addItem(QStringLiteral("1001"), 30, 1);
    DialPass(f.ctx());
    QVERIFY(f.c().DialConnected);
    // DialConnected drops in all three rows, also where no line goes down, so waiting for it works
    // before counting the hang-ups.
    QVERIFY(f.runUntil([&] { return !f.c().DialConnected; }, 200'000));
    // The hang-up is announced only when a line went down.
    QCOMPARE(f.log().contains(QStringLiteral("Auto Disconnected")), hangups > 0);
    QCOMPARE(f.t.status.text() == QStringLiteral("Disconnecting!"), hangups > 0);
    QCOMPARE(f.dial.calls.count(QStringLiteral("hangup")), hangups);
}

void TestDialPass::laterItemNeverMovesHangupEarlier_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("R");
    QTest::addColumn<int>("after");
    // An item's end plus 120 s is the time it asks for: 250 + 120 = 370 replaces 200, while 100 +
    // 120 = 220 is less than 400 and changes nothing.
    QTest::newRow("later end moves it later") << 200 << 250 << 370;
    QTest::newRow("earlier end keeps it") << 400 << 100 << 400;
}

void TestDialPass::laterItemNeverMovesHangupEarlier() {
    QFETCH(int, current);
    QFETCH(int, R);
    QFETCH(int, after);
    DialFixture f;
    f.c().DialConnected = true;
    f.c().HangupSecs = qint16(current);
    f.addItem(QStringLiteral("1002"), R, 1);
    QVERIFY(DialPass(f.ctx()));
    QCOMPARE(f.c().HangupSecs, qint16(after));
    QCOMPARE(f.dial.calls, QStringList{});
}

// While AutoDialBusy is set the pass leaves everything alone, even for an item well inside the
// window (R = 100), and returns false so the rest of the tick goes on.
void TestDialPass::skippedWhileBusy() {
    DialFixture f;
    f.c().AutoDialBusy = true;
    f.t.status.setText(kBefore);
    f.addItem(QStringLiteral("1001"), 100, 1);
    QVERIFY(!DialPass(f.ctx()));
    // Items start at index 1; entry 0 of the list is not an item.
    QCOMPARE(f.ctx().items.AucItems[1].AutoDial, qint16(1));
    QCOMPARE(f.t.status.text(), kBefore);
}

void TestDialPass::macroTypePlaysWithWindowHidden() {
    DialFixture f;
    FakeInputPlayer input(f.t.clock);
    f.ctx().ports.input = &input;
    f.t.mainWindow.visible = true;
    f.c().DialType = 3;
    QFile mac(f.t.programDir() + QStringLiteral("/Connect.mac"));
    QVERIFY(mac.open(QIODevice::WriteOnly));
    // The 1500 in the second record is the pause in milliseconds that the last checks depend on.
    // The file must be closed before the pass so that its bytes are on disk when it is read.
    mac.write(SysHook::MacroBytes({{2, 0, 0, 0, 0}, {256, 65, 0, 1500, 0}, {257, 65, 0, 0, 0}}));
    mac.close();
    f.addItem(QStringLiteral("1001"), 200, 1);
    QVERIFY(!DialPass(f.ctx()));
    QCOMPARE(input.sent, (QStringList{"key 65 down", "key 65 up"}));
    QVERIFY(f.t.mainWindow.calls.contains(QStringLiteral("hide")));
    // The window has to be back after playing, so the restoring call must be the last one, not
    // merely one of them.
    QCOMPARE(f.t.mainWindow.calls.last(), QStringLiteral("showNormal"));
    // The pause of the macro counts: R was read again after it (198.5 s left, rounded up).
    QCOMPARE(f.c().HangupSecs, qint16(199 + 120));
    QVERIFY(f.c().HangupTimer->isEnabled());
    QVERIFY(!f.c().AutoDialBusy);
    // Playing a macro does not by itself mark the line as connected, unlike the autodial and
    // browser types.
    QVERIFY(!f.c().DialConnected);
    QCOMPARE(f.log(), (QStringList{"Macro Dial Initiated", "User bidder", "Item #1001"}));
}

void TestDialPass::vanishedDuringAutodialEndsTick() {
    DialFixture f;
    // The second value is how long the dial takes in milliseconds, so the timer below fires one
    // second into a five second wait.
    f.dial.autodialScript = {{0, 5000}};
    f.addItem(QStringLiteral("1001"), 200, 1);
    // The list is emptied while the dial waits.
    PumpTimer drop(f.t.pump, 1000, [&] {
        // Only entry 0 is left, so the index the pass held before the dial no longer points at an
        // item. It must not be used again after the wait.
        f.ctx().items.AucItems.resize(1);
        f.ctx().items.ItemCount = 0;
    });
    drop.setSingleShot(true);
    drop.setEnabled(true);
    QVERIFY(DialPass(f.ctx()));
    // With the item gone its remaining time counts as 0, which leaves the bare 120 s. The line did
    // come up, so it still needs a hang-up time.
    QCOMPARE(f.c().HangupSecs, qint16(120));
    QVERIFY(f.c().DialConnected);
}

void TestDialPass::otherBidOnTimeDuringSlowDial() {
    BidFixture f;
    FakeDialUp dial(f.pump);
    f.ctx().ports.dialUp = &dial;
    AutoConnect::openTimers(f.ctx());
    f.ctx().connection.DialType = 1;
    WriteSetting(f.ctx(), QString::fromLatin1(kAppName), QStringLiteral("DUN"), QStringLiteral("ConName"),
                 QStringLiteral("Mobile"));
    // The auto-dial item connects 10 s from now and its dial takes 200 s; the other item's
    // warning, validation and bid all fall inside that dial.
    dial.dialScript = {{0, 200'000}};
    const int dialItem = f.addArmed(QStringLiteral("2001"), 310, 10);
    f.item(dialItem).AutoDial = 1;
    f.addArmed(QStringLiteral("2002"), 200, 10);
    bool postedDuringDial = false;
    // Samples every 100 ms, because whether the dial was in progress has to be read at the time of
    // the post and not after the wait.
    PumpTimer watch(f.pump, 100, [&] {
        if (!f.site.requests(MockPage::BidPost).isEmpty() && f.ctx().connection.DialInProgress)
            postedDuringDial = true;
    });
    watch.setEnabled(true);
    QVERIFY(f.runUntil([&] { return !f.site.requests(MockPage::BidPost).isEmpty(); }, 250'000));
    QVERIFY(postedDuringDial);
    QCOMPARE(dial.dialCount(), 1);
    const MockRequest post = f.site.requests(MockPage::BidPost).first();
    QCOMPARE(post.value(QStringLiteral("item")), QStringLiteral("2002"));
    // The bid may not arrive early and has 1.5 s of room after its due time; a dial that blocked
    // the scheduler would make it about 20 s late.
    const qint64 due = f.site.auction(QStringLiteral("2002"))->endUtcMs - 10'000;
    QVERIFY2(post.arrivalUtcMs >= due && post.arrivalUtcMs < due + 1500,
             qPrintable(QString::number(post.arrivalUtcMs - due)));
    // The dial must also finish properly after the bid: the busy mark goes and the line counts as
    // connected.
    QVERIFY(f.runUntil([&] { return !f.ctx().connection.AutoDialBusy; }, 100'000));
    QVERIFY(f.ctx().connection.DialConnected);
}

// Runs on a QCoreApplication without a GUI. The moc include has to follow because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestDialPass)
#include "tst_dialpass.moc"
