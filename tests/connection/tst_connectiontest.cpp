// The connection test's transcripts on the fake clock, with a scripted dialer; leaving a test
// while it waits or dials; the macro playback.
#include "DialFixture.h"
#include "FakeInputPlayer.h"
#include "connection/ConnectionTab.h"
#include "connection/ConnectionTest.h"
#include "connection/SysHook.h"
#include "settings/SetupForm.h"

#include <QTest>

namespace {
const QString kHead = QStringLiteral("Testing Connection: Mobile\r\n\r\n");
const QString kDialing = QStringLiteral("Dialing: Mobile\r\nPlease wait............\r\n\r\n");
// Starts with its own line break, so it follows text that ends in one or two breaks. It is
// expected both when an entry value is missing and when a complete entry has its defaults switched
// on, hence its "or".
const QString kMissingInfo =
    QStringLiteral("\r\nMissing Dialing Information for this \r\nConnection or Defaults are "
                   "Enabled! \r\nWill Try Defaults............\r\n\r\n");
const QString kConnected =
    QStringLiteral("Connection Established!\r\n\r\nDisconnecting in 10 Seconds!\r\n\r\n"
                   "End Test.........\r\n");
const QString kDefaultHead = QStringLiteral("Testing Default Internet Explorer Connection.... \r\n"
                                            "Dialing Connection.... \r\n");

// A machine whose dial-up service is not there.
class NoDialUpService : public FakeDialUp {
public:
    using FakeDialUp::FakeDialUp;
    // Only the reason text changes. Dialing still runs from the inherited script, so a test can
    // combine a missing service with any scripted result.
    QString unavailableReason() override { return QStringLiteral("NetworkManager not running"); }
};

// Adds the setup dialog's state to the dial fixture, so a test can press the page's own buttons
// and the dialog's Done or Cancel against the same page.
struct TestFixture : DialFixture {
    SetupState st;
    // A reference into st, so st has to be declared before it. What the handlers change through
    // the dialog state is then visible here as well.
    ConnectionPage& page = st.Conn;
    // doneDuringTheDial checks that this tab is still selected after Done was refused.
    TestFixture() { st.Tab = 2; }
    // Runs f at a moment of the fake clock, from inside the test's waits.
    std::unique_ptr<PumpTimer> at(qint64 ms, std::function<void()> f) {
        // The timer hangs on the same pump that the test's waits run on, which is how f gets
        // called while play() has not yet returned. The caller owns the timer and must keep the
        // pointer until play() is over. That is why the tests hold it in a local they otherwise
        // never use.
        auto timer = std::make_unique<PumpTimer>(t.pump, ms, std::move(f));
        timer->setSingleShot(true);
        timer->setEnabled(true);
        return timer;
    }
    // Returns only when the whole run is over, waits and dial included, so callers compare the
    // transcript on the next line. The types used here are 0 for the default connection, 1 for a
    // dial-up entry and 3 for the macro.
    void play(int type) {
        page.ADType = type;
        ConnectionTest::Play_Click(t.ctx, page);
    }
};
} // namespace

class TestConnectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryTranscripts_data();
    void entryTranscripts();
    void exitWhileWaitingBeforePhone();
    void doneDuringTheDial();
    void defaultTranscripts_data();
    void defaultTranscripts();
    void doneDuringTheDefaultTest();
    void exitDuringTheDefaultTest_data();
    void exitDuringTheDefaultTest();
    void defaultTestWithoutDialUpSaysWhy();
    void playbackReplaysTheMacro();
};

// Each row gives the stored settings, the dialer's result codes in order, the full expected
// transcript and the number of dials. Rows that expect 0 dials still script a code, so an unwanted
// dial would show up in the count.
void TestConnectionTest::entryTranscripts_data() {
    QTest::addColumn<QString>("conName");
    QTest::addColumn<QStringList>("entry");    // user, password, phone
    QTest::addColumn<QStringList>("defaults"); // status, user, password, phone; empty: none stored
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<int>("dials");
    const QStringList full{"web", "pw", "*99#"};
    const QString listed = kHead + "Username: web\r\nPassword: OK\r\nPhone: *99#\r\n\r\n";
    // The entry values are complete here and only the name is empty, which shows that the name is
    // checked first: not even the head line is written.
    QTest::newRow("no entry chosen") << "" << full << QStringList{} << QList<int>{0}
                                     << "Error! No Dialup Connection Found!\r\n"
                                     << 0;
    QTest::newRow("complete, no defaults")
        << "Mobile" << full << QStringList{} << QList<int>{0} << listed + kDialing + kConnected << 1;
    // Default values are stored, but status "0" keeps them out: the transcript is the same as with
    // no defaults at all.
    QTest::newRow("complete, defaults off") << "Mobile" << full << QStringList{"0", "du", "dp", "555"}
                                            << QList<int>{0} << listed + kDialing + kConnected << 1;
    QTest::newRow("missing password, no defaults")
        << "Mobile" << QStringList{"web", "", "*99#"} << QStringList{} << QList<int>{0}
        << kHead + "Username: web\r\nPassword: Missing\r\nPhone: *99#\r\n\r\n" + kMissingInfo +
               "Defaults Not Setup and/or Enabled!\r\n\r\nPlease exit test mode and setup defaults for this "
               "\r\nconnnection. Repeat test.\r\n\r\nEnd Test....."
        << 0;
    // Status "1" is not enough, because the default phone is empty and the defaults count as not
    // set up. A missing phone is followed by one line break, where a present one, as in the row
    // above, is followed by two.
    QTest::newRow("missing user and phone")
        << "Mobile" << QStringList{"", "pw", ""} << QStringList{"1", "du", "dp", ""} << QList<int>{0}
        << kHead + "Username: Missing\r\nPassword: OK\r\nPhone: Missing\r\n" + kMissingInfo +
               "Defaults Not Setup and/or Enabled!\r\n\r\nPlease exit test mode and setup defaults for this "
               "\r\nconnnection. Repeat test.\r\n\r\nEnd Test....."
        << 0;
    // Enabled defaults win even over a complete entry. The entry's values are listed first, then
    // the defaults, and the dial uses du, dp and 555.
    QTest::newRow("defaults enabled")
        << "Mobile" << full << QStringList{"1", "du", "dp", "555"} << QList<int>{0}
        << listed + kMissingInfo +
               "Default Username: du\r\nDefault Password: OK\r\nDefault Phone: 555\r\n\r\n" + kDialing +
               kConnected
        << 1;
    QTest::newRow("busy line") << "Mobile" << full << QStringList{} << QList<int>{676}
                               << listed + kDialing + "Disconnecting - Line is Busy!\r\nEnd Test.........\r\n"
                               << 1;
    QTest::newRow("phone book error")
        << "Mobile" << full << QStringList{} << QList<int>{621}
        << listed + kDialing + "Disconnecting - Phone Book Error!\r\nEnd Test.........\r\n"
        << 1;
    // 645 has no text of its own, so the message falls back to the unknown error with the number
    // added, unlike 676 and 621 above.
    QTest::newRow("authentication") << "Mobile" << full << QStringList{} << QList<int>{645}
                                    << listed + kDialing +
                                           "Disconnecting - Unknown Error! - 645\r\nEnd Test.........\r\n"
                                    << 1;
    // A 668 is tried once more without a word in the transcript: the codes 668, 0 make two dials,
    // yet the text equals that of a first-time success.
    QTest::newRow("dropped, then connected")
        << "Mobile" << full << QStringList{} << QList<int>{668, 0} << listed + kDialing + kConnected << 2;
    // The retry happens only once. The second 668 is reported, and the count stays at 2.
    QTest::newRow("dropped twice") << "Mobile" << full << QStringList{} << QList<int>{668, 668}
                                   << listed + kDialing +
                                          "Disconnecting - Connection Dropped\r\nEnd Test.........\r\n"
                                   << 2;
}

void TestConnectionTest::entryTranscripts() {
    QFETCH(QString, conName);
    QFETCH(QStringList, entry);
    QFETCH(QStringList, defaults);
    QFETCH(QList<int>, codes);
    QFETCH(QString, transcript);
    TestFixture f;
    f.dial.phoneBook["Mobile"] = {};
    f.dun("ConName", conName);
    f.dun("Username", entry[0]);
    // Stored protected, so the run has to unprotect it before dialing. The dial call checked below
    // must show the plain "pw".
    f.dun("Password", f.t.protector.protect(entry[1].toUtf8()));
    f.dun("Phone", entry[2]);
    // An empty list leaves the default settings unwritten, which is a different case from defaults
    // stored with status "0".
    if (!defaults.isEmpty()) {
        f.dun("DefaultStatus", defaults[0]);
        f.dun("DefaultUser", defaults[1]);
        f.dun("DefaultPassword", f.t.protector.protect(defaults[2].toUtf8()));
        f.dun("DefaultPhone", defaults[3]);
    }
    // Each scripted dial takes one second of fake time. The codes are used up in order, one per
    // dial.
    for (int code : codes)
        f.dial.dialScript.push_back({code, 1000});
    int shown = 0;
    // Counts the page's change notices. The exact number is left open; the run just has to
    // announce its text at least once.
    f.page.Changed = [&] { ++shown; };
    f.play(1);
    QCOMPARE(f.page.txtTestResults, transcript);
    QTEST(f.dial.dialCount(), "dials");
    QVERIFY(!f.page.RasTestmode);
    QVERIFY(f.page.TestFrameVisible && !f.page.TabFrameVisible);
    QVERIFY(shown > 0);
    // No password in the transcript, the status line or the log.
    for (const QString& secret : {QStringLiteral("pw"), QStringLiteral("dp")}) {
        QVERIFY(!f.page.txtTestResults.contains(secret));
        QVERIFY(!f.statuses.join('|').contains(secret));
        QVERIFY(!f.log().join('|').contains(secret));
    }
    // Rows that stop before dialing have no calls, and first() and last() on an empty list would
    // be invalid.
    if (f.dial.dialCount() > 0) {
        const bool viaDefaults = !defaults.isEmpty() && defaults[0] == "1";
        // With the entry's own values the phone is passed empty, although *99# is stored and
        // listed in the transcript. Only the defaults pass their number, 555, to the dial.
        QCOMPARE(f.dial.calls.first(), viaDefaults
                                           ? QStringLiteral("dial Mobile user=du password=dp phone=555")
                                           : QStringLiteral("dial Mobile user=web password=pw phone="));
        // The test ends hung up, and the caret at the end.
        QCOMPARE(f.dial.calls.last(), QStringLiteral("hangup"));
        QCOMPARE(f.page.txtTestResultsCaret, f.page.txtTestResults.size());
    }
}

void TestConnectionTest::exitWhileWaitingBeforePhone() {
    TestFixture f;
    f.dun("Username", "web");
    // Stored without protection, unlike in entryTranscripts. It still counts as present and reads
    // "OK".
    f.dun("Password", "plain");
    f.dun("Phone", "*99#");
    // The waits: 0-2 s after the head line, 2-4 s after the user name, 4-6 s before "Phone: ".
    auto exit = f.at(5000, [&] { ConnectionTab::cmdExitTest_Click(f.ctx(), f.page); });
    f.play(1);
    // The exit at 5 s falls into the third wait, so the phone line is never written, and no cancel
    // line is added either.
    QCOMPARE(f.page.txtTestResults, kHead + "Username: web\r\nPassword: OK\r\n");
    QVERIFY(!f.page.TestFrameVisible && f.page.TabFrameVisible);
    QVERIFY(!f.page.RasTestmode);
    QVERIFY(f.dial.calls.isEmpty());
}

void TestConnectionTest::doneDuringTheDial() {
    TestFixture f;
    f.dun("Username", "web");
    f.dun("Password", "plain");
    f.dun("Phone", "*99#");
    f.dial.dialScript.push_back({0, 6000});
    // Starts true so that the check below also fails if the timer never fires and OK_Click is not
    // called.
    bool closes = true;
    // The dial starts at 9 s and takes 6 s: Done at 11 s ends the test, the dialog stays.
    auto done = f.at(11000, [&] { closes = Setup::OK_Click(f.ctx(), f.st); });
    f.play(1);
    QVERIFY(!closes);
    QCOMPARE(f.page.txtTestResults, kHead + "Username: web\r\nPassword: OK\r\nPhone: *99#\r\n\r\n" +
                                        kDialing + "Test Cancelled..............\r\n");
    QVERIFY(!f.page.RasTestmode && !f.page.TestFrameVisible && f.page.TabFrameVisible);
    QCOMPARE(f.st.Tab, 2);
    // Done hung up during the dial; the line the dial brought up after it goes down as well.
    QCOMPARE(f.dial.calls, (QStringList{"dial Mobile user=web password=plain phone=", "hangup", "hangup"}));
    // A hangup made only while the dial was running would leave this at 1, because the line comes
    // up when the dial ends at 15 s.
    QCOMPARE(f.dial.up, 0);
    // A second Done closes the dialog.
    QVERIFY(Setup::OK_Click(f.ctx(), f.st));
}

void TestConnectionTest::defaultTranscripts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QStringList>("calls");
    // The dial has to take measurable time to count. Result 0 after 3 s is a connection, while
    // result 0 after 0 ms in the next row is a failure.
    QTest::newRow("connected") << 0 << qint64(3000)
                               << kDefaultHead +
                                      "Connection Established....\r\nTest Completed! Disconnecting in 10 "
                                      "Seconds!\r\n"
                               << QStringList{"autodial", "hangup"};
    // Back within the same reading of the time of day: no dial happened, whatever it said.
    QTest::newRow("same reading") << 0 << qint64(0) << kDefaultHead + "Failed to Connect, End Test\r\n"
                                  << QStringList{"autodial"};
    QTest::newRow("failed") << 678 << qint64(2000) << kDefaultHead + "Failed to Connect, End Test\r\n"
                            << QStringList{"autodial"};
}

void TestConnectionTest::defaultTranscripts() {
    QFETCH(int, code);
    QFETCH(qint64, duration);
    TestFixture f;
    f.dial.autodialScript.push_back({code, duration});
    // Read before the run, because callTimes are moments on the fake clock and not offsets from
    // the start.
    const qint64 start = f.t.clock.monotonicMs();
    f.play(0);
    QTEST(f.page.txtTestResults, "transcript");
    QTEST(f.dial.calls, "calls");
    QVERIFY(!f.page.RasTestmode);
    QVERIFY(f.page.TestFrameVisible);
    // Only the connected row makes two calls. The hangup comes after the dial plus the 5-second
    // and the 10-second wait: 3000 + 15000 = 18000 ms.
    if (f.dial.calls.size() == 2) QCOMPARE(f.dial.callTimes.last() - start, duration + 15000);
}

void TestConnectionTest::doneDuringTheDefaultTest() {
    TestFixture f;
    f.dial.autodialScript.push_back({0, 3000});
    bool closes = true;
    // Done in the 5-second wait after the connection: the dialog stays, the test ends silently.
    auto done = f.at(5000, [&] { closes = Setup::Cancel_Click(f.ctx(), f.st); });
    f.play(0);
    QVERIFY(!closes);
    QCOMPARE(f.page.txtTestResults,
             kDefaultHead + "Connection Established....\r\nTest Cancelled..............\r\n");
    // One hangup is enough here, since the dial had already returned when the test was cancelled.
    QCOMPARE(f.dial.calls, (QStringList{"autodial", "hangup"}));
    QVERIFY(!f.page.RasTestmode && !f.page.TestFrameVisible);
}

void TestConnectionTest::exitDuringTheDefaultTest_data() {
    QTest::addColumn<qint64>("exitAt");
    QTest::addColumn<bool>("wasUp");
    QTest::addColumn<QString>("transcript");
    const QString established = kDefaultHead + "Connection Established....\r\n";
    const QString announced = established + "Test Completed! Disconnecting in 10 Seconds!\r\n";
    // The dial takes 3 s; then the 5-second wait, then the 10-second one.
    QTest::newRow("in the 5-second wait") << qint64(5000) << false << established;
    QTest::newRow("in the 10-second wait") << qint64(12000) << false << announced;
    QTest::newRow("in the 10-second wait, line up before") << qint64(12000) << true << announced;
}

// "Exit Test Mode" hangs nothing up itself: the test takes down the line it brought up.
void TestConnectionTest::exitDuringTheDefaultTest() {
    QFETCH(qint64, exitAt);
    QFETCH(bool, wasUp);
    TestFixture f;
    // The third value tells the dialer that the line was up before the dial. The counter is set to
    // match on the next line.
    f.dial.autodialScript.push_back({0, 3000, wasUp});
    if (wasUp) f.dial.up = 1;
    auto exit = f.at(exitAt, [&] { ConnectionTab::cmdExitTest_Click(f.ctx(), f.page); });
    f.play(0);
    QTEST(f.page.txtTestResults, "transcript");
    QVERIFY(!f.page.RasTestmode && !f.page.TestFrameVisible);
    // A line that was up beforehand is not the test's to take down: no hangup, and the count stays
    // at 1.
    if (wasUp) {
        QCOMPARE(f.dial.calls, QStringList{"autodial"});
        QCOMPARE(f.dial.up, 1);
    } else {
        QCOMPARE(f.dial.calls, (QStringList{"autodial", "hangup"}));
        QCOMPARE(f.dial.up, 0);
    }
}

// Without the dial-up service the machine may still be on line: the test fails as before, and
// the log says why.
void TestConnectionTest::defaultTestWithoutDialUpSaysWhy() {
    TestFixture f;
    NoDialUpService dial(f.t.pump);
    // Replaces the fixture's dialer, so the script and the calls belong to this local object,
    // which must live until play() returns.
    f.ctx().ports.dialUp = &dial;
    // Result 0 with the line already up, but in no time at all. The unchanged clock makes the test
    // report a failure.
    dial.autodialScript.push_back({0, 0, true});
    f.play(0);
    QCOMPARE(f.page.txtTestResults, kDefaultHead + "Failed to Connect, End Test\r\n");
    QVERIFY(f.log().contains(QStringLiteral("Dial-up Not Available: NetworkManager not running")));
}

void TestConnectionTest::playbackReplaysTheMacro() {
    TestFixture f;
    FakeInputPlayer input(f.t.clock);
    f.ctx().ports.input = &input;
    f.t.mainWindow.visible = true;
    QStringList setup;
    f.page.SetSetupVisible = [&](bool v) { setup << (v ? "show" : "hide"); };

    // No macro: nothing happens.
    f.play(3);
    QVERIFY(setup.isEmpty() && input.sent.isEmpty());

    // The list starts with one default event, which gets its Message below, followed by the two
    // events that are expected to arrive as keys. Three are written, two key entries are sent.
    QVector<MacroEvent> events(1);
    events.append(MacroEvent{256, 65, 0, 0, 0});
    events.append(MacroEvent{257, 65, 0, 50, 0});
    events[0].Message = 2;
    QFile mac(f.t.programDir() + "/Connect.mac");
    QVERIFY(mac.open(QIODevice::WriteOnly));
    mac.write(SysHook::MacroBytes(events));
    // Closing flushes the buffered bytes, so the playback that follows reads the complete macro.
    mac.close();
    f.play(3);
    QCOMPARE(setup, (QStringList{"hide", "show"}));
    QCOMPARE(input.sent.filter("key").size(), 2);
    // Looks only at the calls from the first "hide" on, so earlier calls on the window don't
    // matter. The window must come back after the playback.
    QCOMPARE(f.t.mainWindow.calls.mid(f.t.mainWindow.calls.indexOf("hide")),
             (QStringList{"hide", "showNormal"}));
    // Playback is no connection test: it writes no transcript and never switches to the test
    // frame.
    QVERIFY(f.page.txtTestResults.isEmpty() && !f.page.TestFrameVisible);
}

// Runs on a core application without a GUI. The page is plain state here, so no widgets are
// needed.
QTEST_GUILESS_MAIN(TestConnectionTest)
#include "tst_connectiontest.moc"
