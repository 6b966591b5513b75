/*
 * Runs the auto-dial and hang-up state machines against a scripted dialler and a fake clock, so
 * minutes of redialling and countdown can be checked to the second. A test queues result codes
 * with their delays, starts a dial for an item and lets the clock run until a flag such as
 * AutoDialBusy or DialConnected changes. It then compares the log, the status history, the
 * recorded dialler calls and the connection state reached through the shared context. Scripts and
 * settings have to be in place before the dial starts. Each test builds its own DialFixture, so no
 * state carries over.
 */
#include "DialFixture.h"
#include "connection/AutoConnect.h"
#include "connection/ManualConnect.h"

#include <QTest>

// The dial-up machine and the hang-up countdown, second by second on the fake clock.
class TestAutoConnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name: the data slot fills the table first, then
    // the test slot runs once per row. Renaming one without the other silently breaks the pair.
    void dialRun_data();
    void dialRun();
    void redialCountdownTiming();
    void escDuringRedialCountdown();
    void escDuringSlowDialCancelsAfterIt();
    void hangupCountdown_data();
    void hangupCountdown();
    void escDuringHangupCountdown();
    void vanishedItemHangsUpFromNow();
    void secondDialRefused();
    void manualConnect_data();
    void manualConnect();
    void manualHangupWaitsFiveSeconds();
};

namespace {
// The machine uses the same wording for log lines and status texts, so these constants are
// compared with both. A change of wording has to reach the log and the status line together.
const QString kDial1 = QStringLiteral("Dialing Mobile - Attempt # 1");
const QString kDial2 = QStringLiteral("Dialing Mobile - Attempt # 2");
const QString kDial3 = QStringLiteral("Dialing Mobile - Attempt # 3");
const QString kBusy = QStringLiteral("Disconnecting....  Line is Busy....");
const QString kQuit = QStringLiteral("Failed to Connect....  Quiting....");
} // namespace

// A row scripts one whole run and lists everything it must leave behind. The codes are consumed in
// order, one per dial, so a row with more codes than dials also proves that the machine stopped
// early. Codes 676 and 679 lead to another attempt, while 645 and 691 end the run although two
// attempts remain.
void TestAutoConnect::dialRun_data() {
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("conName");
    QTest::addColumn<int>("maxAttempts");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("dials");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("hangups");

    // The user and item lines belong to the first attempt only. Later attempts add just their own
    // dialling line, which is why kDial2 and kDial3 stand alone in the rows below.
    const QStringList head{kDial1, QStringLiteral("User bidder"), QStringLiteral("Item #1001")};
    QTest::newRow("three busy lines")
        << QList<int>{676, 676, 676} << "Mobile" << 3
        << head + QStringList{kBusy, kDial2, kBusy, kDial3, kBusy, kQuit} << 3 << kQuit << false << 3;
    // A first 668 is dialled again inside the same attempt: two dials, but a single "Attempt # 1"
    // line, no failure text and no hang-up in between.
    QTest::newRow("668 then 0") << QList<int>{668, 0} << "Mobile" << 3
                                << head + QStringList{QStringLiteral("Connection Established....")} << 2
                                << "Connection Established...." << true << 0;
    // The second 668 is final. It is logged and hung up once, and attempts 2 and 3 are not used
    // even though the limit is 3.
    QTest::newRow("668 twice gives up")
        << QList<int>{668, 668} << "Mobile" << 3
        << head + QStringList{QStringLiteral("Disconnecting....  Unknown Error.... - 668"), kQuit} << 2
        << kQuit << false << 1;
    QTest::newRow("691 not retried")
        << QList<int>{691} << "Mobile" << 3
        << head + QStringList{QStringLiteral("Disconnecting....  Unknown Error.... - 691"), kQuit} << 1
        << kQuit << false << 1;
    QTest::newRow("645 not retried")
        << QList<int>{645} << "Mobile" << 3
        << head +
               QStringList{QStringLiteral("Disconnecting....  User Name/Password Failed Authentication...."),
                           kQuit}
        << 1 << kQuit << false << 1;
    // Without an entry name the dialler is never asked, hence 0 dials. The attempt is still logged
    // and the failure path still hangs up once, and a setup error is not retried.
    QTest::newRow("empty ConName") << QList<int>{} << "" << 3
                                   << QStringList{QStringLiteral("Dialing  - Attempt # 1"),
                                                  QStringLiteral("User bidder"), QStringLiteral("Item #1001"),
                                                  QStringLiteral(
                                                      "Disconnecting....  Connection Setup Error...."),
                                                  kQuit}
                                   << 0 << kQuit << false << 1;
    QTest::newRow("one attempt, no answer")
        << QList<int>{678} << "Mobile" << 1
        << head + QStringList{QStringLiteral("Disconnecting....  No Answer...."), kQuit} << 1 << kQuit
        << false << 1;
    // A damaged store cannot make the machine redial for ever.
    QTest::newRow("attempts 0 held to 1") << QList<int>{676, 676, 676} << "Mobile" << 0
                                          << head + QStringList{kBusy, kQuit} << 1 << kQuit << false << 1;
    // A negative limit also counts as 1. The second 680 stays unused in the script, because the
    // only attempt has failed and the run goes straight to quitting.
    QTest::newRow("attempts -4 held to 1")
        << QList<int>{680, 680} << "Mobile" << -4
        << head + QStringList{QStringLiteral("Disconnecting....  No Dial Tone...."), kQuit} << 1 << kQuit
        << false << 1;
    // The failed first attempt is hung up before the second dial, and the successful one is left
    // standing, so two dials give exactly one hang-up.
    QTest::newRow("second attempt connects")
        << QList<int>{679, 0} << "Mobile" << 3
        << head + QStringList{QStringLiteral("Disconnecting....  No Carrier...."), kDial2,
                              QStringLiteral("Connection Established....")}
        << 2 << "Connection Established...." << true << 1;
}

// Plays one row to its end and checks the result from several sides. The dial count and the log
// are compared separately because a 668 retry adds a dial without adding a log line.
void TestAutoConnect::dialRun() {
    QFETCH(QList<int>, codes);
    QFETCH(QString, conName);
    QFETCH(int, maxAttempts);
    QFETCH(QStringList, log);
    QFETCH(int, dials);
    QFETCH(QString, status);
    QFETCH(bool, connected);
    QFETCH(int, hangups);

    DialFixture f;
    f.dun(QStringLiteral("ConName"), conName);
    f.c().MaxDialAttempts = qint16(maxAttempts);
    // Every scripted answer takes 3 s of fake time, so the item's remaining time shrinks during
    // the run and the hang-up time must be worked out after the dial, not before it.
    for (int code : codes)
        f.dial.dialScript.push_back({code, 3000});
    const int i = f.addItem(QStringLiteral("1001"), 600);
    f.startDial(i);
    // The longest row needs far less than this limit: three dials of 3 s, three hang-ups of 4 s
    // and two waits of 31 ticks make about 83 s.
    QVERIFY(f.runUntil([&] { return !f.c().AutoDialBusy; }, 600'000));

    QCOMPARE(f.log(), log);
    QCOMPARE(f.dial.dialCount(), dials);
    QCOMPARE(f.t.status.text(), status);
    QCOMPARE(f.c().DialConnected, connected);
    QCOMPARE(f.c().HangupTimer->isEnabled(), connected);
    QVERIFY(!f.c().SyncAutoDial->isEnabled());
    if (connected) {
        // The item's end (600 s less the dial's time) plus two minutes.
        Get_Remaining_Secs(f.ctx(), i);
        // Get_Remaining_Secs leaves its result in items.RemainSecs, so it has to run just before
        // this line. With two dials of 3 s at most 594 s of the 600 remain, which gives a
        // countdown of at most 594 + 120 = 714 s.
        QCOMPARE(f.c().HangupSecs, qint16(f.ctx().items.RemainSecs + 120));
    }
    QCOMPARE(f.dial.calls.count(QStringLiteral("hangup")), hangups);
    if (maxAttempts <= 1) QVERIFY(f.statuses.filter(QStringLiteral("Redialing")).isEmpty());
}

// Measures the pause between two attempts. Both dials answer at once, so the gap between their
// call times consists of the hang-up and the countdown alone.
void TestAutoConnect::redialCountdownTiming() {
    DialFixture f;
    f.dial.dialScript = {{676, 0}, {0, 0}};
    const int i = f.addItem(QStringLiteral("1001"), 600);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return f.dial.dialCount() == 2; }, 60'000));
    // dial, hangup, dial: 4 s of hang-up, 30 one-second ticks, then the dialling tick.
    QCOMPARE(f.dial.calls.size(), 3);
    // Index 0 is the first dial, 1 the hang-up and 2 the second dial. The expected gap is 4 + 30 +
    // 1 = 35 s, with half a second of tolerance on either side for the tick's phase.
    const qint64 gap = f.dial.callTimes[2] - f.dial.callTimes[0];
    QVERIFY2(gap >= 34'500 && gap <= 35'500, qPrintable(QString::number(gap)));
    const QStringList redial = f.statuses.filter(QStringLiteral("Redialing in "));
    QCOMPARE(redial.first(), QStringLiteral("Redialing in 29 seconds...."));
    // The first text already shows 29, and 0 is shown as well, so the values 29 down to 0 make 30
    // texts.
    QCOMPARE(redial.size(), 30);
    // The tick that reaches 0 shows the next dialling text instead.
    const qsizetype zero = f.statuses.indexOf(QStringLiteral("Redialing in 0 seconds...."));
    QCOMPARE(f.statuses.value(zero + 1), kDial2);
}

// Escape during the wait must end the run instead of merely skipping the wait. The second scripted
// answer would connect, so a redial that slipped through would show in the dial count and in
// DialConnected.
void TestAutoConnect::escDuringRedialCountdown() {
    DialFixture f;
    f.dial.dialScript = {{676, 0}, {0, 0}};
    const int i = f.addItem(QStringLiteral("1001"), 600);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return f.t.status.text() == QLatin1String("Redialing in 20 seconds...."); },
                       30'000));
    AutoConnect::EscapePressed(f.ctx());
    QVERIFY(f.c().DialCancel);
    QVERIFY(f.runUntil([&] { return !f.c().AutoDialBusy; }, 10'000));
    // The first four log lines are the dialling, user, item and busy lines. Only the cancel line
    // may follow them: a cancelled run writes no quitting text.
    QCOMPARE(f.log().mid(4), (QStringList{QStringLiteral("Auto Dial Cancelled By User !")}));
    QVERIFY(f.statuses.contains(QStringLiteral("Auto Dial Cancelled !")));
    QCOMPARE(f.dial.dialCount(), 1);
    // One hang-up follows the busy line and the other comes from the cancel itself.
    QCOMPARE(f.dial.calls.count(QStringLiteral("hangup")), 2);
    // The cancel request has to be cleared once it is served, or it would still be set when the
    // next dial starts.
    QVERIFY(!f.c().DialCancel);
    QVERIFY(!f.c().DialConnected);
    // A full minute is longer than the 20 s that were left on the countdown, so a timer left
    // running would have dialled by now.
    f.run(60'000);
    QCOMPARE(f.dial.dialCount(), 1);
}

// A dial in progress cannot be broken off: Escape at 6 s only leaves a request, which is served
// when the 20 s dial returns. The run then ends as cancelled instead of going on to the second,
// connecting answer.
void TestAutoConnect::escDuringSlowDialCancelsAfterIt() {
    DialFixture f;
    f.dial.dialScript = {{678, 20'000}, {0, 0}};
    const int i = f.addItem(QStringLiteral("1001"), 600);
    bool duringDial = false;
    // This timer fires from the pump while the dial is still waiting. Recording DialInProgress at
    // that moment proves that the key press really fell inside the dial.
    PumpTimer esc(f.t.pump, 6000, [&] {
        duringDial = f.c().DialInProgress;
        AutoConnect::EscapePressed(f.ctx());
    });
    esc.setSingleShot(true);
    esc.setEnabled(true);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return !f.c().AutoDialBusy; }, 60'000));
    QVERIFY(duringDial);
    QVERIFY(f.log().contains(QStringLiteral("Auto Dial Cancelled By User !")));
    QCOMPARE(f.dial.dialCount(), 1);
}

void TestAutoConnect::hangupCountdown_data() {
    QTest::addColumn<bool>("wasUp");
    QTest::addColumn<bool>("droppedMeanwhile");
    QTest::addColumn<int>("hangups");
    QTest::newRow("brought up by the dial") << false << false << 1;
    // The profile was up before: the line stays, and nothing announces a disconnect.
    QTest::newRow("already up") << true << false << 0;
    // Hung up by hand during the countdown: the hang-up finds nothing and says nothing.
    QTest::newRow("dropped meanwhile") << false << true << 1;
}

// Follows the countdown from the end of the dial to the moment DialConnected clears. The third
// field of the script entry tells whether the profile was up beforehand, which decides if the
// machine may take the line down.
void TestAutoConnect::hangupCountdown() {
    QFETCH(bool, wasUp);
    QFETCH(bool, droppedMeanwhile);
    QFETCH(int, hangups);
    DialFixture f;
    f.c().HangupMinutes = 2;
    f.dial.dialScript = {{0, 0, wasUp}};
    const int i = f.addItem(QStringLiteral("1001"), 300);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return !f.c().AutoDialBusy; }, 5000));
    QCOMPARE(f.dial.up, wasUp ? 0 : 1);
    // The countdown starts at about 300 s for the item plus 2 * 60 s, so 420 s. The deadline is
    // taken now because HangupSecs falls with each tick.
    const qint64 end = f.now() + qint64(f.c().HangupSecs) * 1000;
    if (droppedMeanwhile) {
        QVERIFY(f.runUntil([&] { return f.c().HangupSecs == 5; }, 600'000));
        f.dial.up = 0;
    }
    QVERIFY(f.runUntil([&] { return !f.c().DialConnected; }, 600'000));
    // DialConnected clears only after the hang-up, which takes 4 s. The row without a hang-up has
    // nothing to subtract.
    QVERIFY(qAbs(f.now() - 4000 * hangups - end) <= 1000);
    const bool announced = !wasUp && !droppedMeanwhile;
    QStringList warnings = f.statuses.filter(QStringLiteral("Warning! Auto Disconnect in "));
    if (!wasUp) {
        // The tick that reaches 0 shows "Disconnecting!" instead.
        QCOMPARE(warnings.takeLast(), QStringLiteral("Warning! Auto Disconnect in 0 Seconds!"));
        // The texts run from 15 to 0, which is 16; with the 0 taken off, 15 remain.
        QCOMPARE(warnings.size(), 15);
        QCOMPARE(warnings.first(), QStringLiteral("Warning! Auto Disconnect in 15 Seconds!"));
        QCOMPARE(warnings.last(), QStringLiteral("Warning! Auto Disconnect in 1 Seconds!"));
    } else {
        QVERIFY(warnings.isEmpty());
    }
    QCOMPARE(f.statuses.contains(QStringLiteral("Disconnecting!")), announced);
    QCOMPARE(f.log().contains(QStringLiteral("Auto Disconnected")), announced);
    if (announced) {
        QCOMPARE(f.statuses.last(), QStringLiteral("Disconnecting!"));
        QCOMPARE(f.log().last(), QStringLiteral("Auto Disconnected"));
    } else if (droppedMeanwhile) {
        QVERIFY(f.t.status.text().isEmpty());
    }
    QCOMPARE(f.dial.calls.count(QStringLiteral("hangup")), hangups);
    QVERIFY(!f.c().HangingUp);
    QVERIFY(!f.c().HangupTimer->isEnabled());
}

// Escape with 10 s left cancels the countdown for good. The line stays up, and a run of 60 s goes
// well past the old deadline to show that no hang-up follows.
void TestAutoConnect::escDuringHangupCountdown() {
    DialFixture f;
    f.dial.dialScript = {{0, 0}};
    const int i = f.addItem(QStringLiteral("1001"), 300);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return f.c().HangupSecs == 10; }, 600'000));
    AutoConnect::EscapePressed(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Auto Disconnect Cancelled!"));
    f.run(60'000);
    QVERIFY(f.c().DialConnected);
    QVERIFY(!f.log().contains(QStringLiteral("Auto Disconnected")));
    QVERIFY(!f.dial.calls.contains(QStringLiteral("hangup")));
}

// The item disappears 3 s into a 10 s dial, so its end can no longer be looked up when the line
// comes up. The countdown then holds just the 2 hang-up minutes, 120 s, where the item would have
// given about 2990 + 120 = 3110 s.
void TestAutoConnect::vanishedItemHangsUpFromNow() {
    DialFixture f;
    f.dial.dialScript = {{0, 10'000}};
    const int i = f.addItem(QStringLiteral("1001"), 3000);
    PumpTimer drop(f.t.pump, 3000, [&] {
        f.ctx().items.AucItems.removeLast();
        f.ctx().items.ItemCount = 0;
    });
    drop.setSingleShot(true);
    drop.setEnabled(true);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return !f.c().AutoDialBusy; }, 30'000));
    QCOMPARE(f.c().HangupSecs, qint16(120));
    QVERIFY(f.c().DialConnected);
}

// While the automatic dial is waiting, the pump still delivers menu clicks. A manual connect in
// that window must fail at once, without reaching the dialler and without disturbing the dial
// under way.
void TestAutoConnect::secondDialRefused() {
    DialFixture f;
    f.c().DialType = 1;
    f.dial.dialScript = {{0, 20'000}, {0, 0}};
    const int i = f.addItem(QStringLiteral("1001"), 600);
    QString manualStatus;
    PumpTimer manual(f.t.pump, 4000, [&] {
        MnuSubConnect_Click(f.ctx());
        // The status is copied here because the automatic dial overwrites it when it connects.
        manualStatus = f.t.status.text();
    });
    manual.setSingleShot(true);
    manual.setEnabled(true);
    f.startDial(i);
    QVERIFY(f.runUntil([&] { return !f.c().AutoDialBusy; }, 30'000));
    QCOMPARE(manualStatus, QStringLiteral("Manual Dial Failed to Connect...."));
    QCOMPARE(f.dial.dialCount(), 1);
    QCOMPARE(f.t.status.text(), QStringLiteral("Connection Established...."));
}

void TestAutoConnect::manualConnect_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("conName");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("calls");
    const QString attempting = QStringLiteral("Attempting to Connect....");
    const QString failed = QStringLiteral("Manual Dial Failed to Connect....");
    const QString est = QStringLiteral("Connection Established....");
    const QString init = QStringLiteral("Manual Dial Initiated");
    // A failure says why.
    QTest::newRow("type 1, no entry")
        << 1 << "" << 0 << failed
        << QStringList{init, QStringLiteral("Manual Dial Failed to Connect - Connection Setup Error")}
        << QStringList{};
    QTest::newRow("type 1 connects") << 1 << "Mobile" << 0 << est
                                     << QStringList{init, QStringLiteral("Connection Established")}
                                     << QStringList{QStringLiteral("dial Mobile user= password= phone=")};
    QTest::newRow("type 1 busy") << 1 << "Mobile" << 676 << failed
                                 << QStringList{init, QStringLiteral(
                                                          "Manual Dial Failed to Connect - Line is Busy")}
                                 << QStringList{QStringLiteral("dial Mobile user= password= phone=")};
    QTest::newRow("type 0 autodial") << 0 << "" << 0 << est
                                     << QStringList{init, QStringLiteral("Connection Established")}
                                     << QStringList{QStringLiteral("autodial")};
    QTest::newRow("type 0 fails") << 0 << "" << 678 << failed
                                  << QStringList{init,
                                                 QStringLiteral("Manual Dial Failed to Connect - No Answer")}
                                  << QStringList{QStringLiteral("autodial")};
    QTest::newRow("type 3 without macro") << 3 << "" << 0 << attempting << QStringList{init} << QStringList{};
    QTest::newRow("type 2 nothing") << 2 << "" << 0 << attempting << QStringList{init} << QStringList{};
}

// Goes through the menu command for each connection type. The command returns only when it has
// finished, so the results can be compared without running the clock.
void TestAutoConnect::manualConnect() {
    QFETCH(int, type);
    QFETCH(QString, conName);
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(QStringList, log);
    QFETCH(QStringList, calls);
    DialFixture f;
    f.dun(QStringLiteral("ConName"), conName);
    f.c().DialType = qint16(type);
    f.dial.dialScript = {{code, 1000}};
    // Both scripts get the same answer, so only the recorded calls tell which way was taken: type
    // 1 dials the named entry, type 0 uses autodial, and types 2 and 3 call neither.
    f.dial.autodialScript = {{code, 1000}};
    MnuSubConnect_Click(f.ctx());
    QCOMPARE(f.statuses.first(), QStringLiteral("Attempting to Connect...."));
    QCOMPARE(f.t.status.text(), status);
    QCOMPARE(f.log(), log);
    QCOMPARE(f.dial.calls, calls);
    // A manual connection starts no automatic hang-up.
    QVERIFY(!f.c().HangupTimer->isEnabled());
    QVERIFY(!f.c().DialConnected);
}

// The command blocks for 5 s of fake time whether or not there is a line, and it writes nothing to
// the log. The status history therefore holds the complete outcome.
void TestAutoConnect::manualHangupWaitsFiveSeconds() {
    DialFixture f;
    const qint64 start = f.t.clock.monotonicMs();
    MnuSubHangup_Click(f.ctx());
    // Nothing was up: the command says so when it ends.
    QCOMPARE(f.statuses, (QStringList{"Hanging up....", "No Connection to Hang Up...."}));
    QCOMPARE(f.dial.calls, QStringList{QStringLiteral("hangup")});
    QVERIFY(qAbs(f.t.clock.monotonicMs() - start - 5000) <= 20);
    QVERIFY(f.log().isEmpty());
    // A line that was up goes down, and the status is left as it was.
    f.dial.up = 1;
    f.statuses.clear();
    MnuSubHangup_Click(f.ctx());
    QCOMPARE(f.statuses, QStringList{"Hanging up...."});
    QCOMPARE(f.dial.up, 0);
}

QTEST_GUILESS_MAIN(TestAutoConnect)
#include "tst_autoconnect.moc"
