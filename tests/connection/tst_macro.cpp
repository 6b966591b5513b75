/*
 * Checks how the bytes of a connect macro become events and how these are played. The helpers
 * build a file, writeMacro() puts it into the test's program folder, LoadMacro reads it into the
 * context's MacroEvents, and PlayMacro sends those through the context's input port. The fake
 * player notes what was sent and when, on the clock it shares with the context, so pauses can be
 * compared exactly. LoadMacro has to come before PlayMacro unless a test fills MacroEvents itself.
 */
#include "FakeInputPlayer.h"
#include "TestContext.h"
#include "connection/SysHook.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

// "Connect.mac" read byte for byte, and the player's events, pauses and Esc on the fake clock.
class TestMacro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeKeysFile();
    void damagedCounts_data();
    void damagedCounts();
    void missingFile();
    void playback();
    void mouseFactors_data();
    void mouseFactors();
    void escStopsBeforeNextEvent();
    void nothingWithoutPlayer();
};

namespace {

// Each value becomes four bytes, lowest first, whatever the byte order of the machine. Five values
// make a record of 20 bytes; a first value of 6 starts it with 06 00 00 00.
QByteArray records(const QList<QList<qint32>>& recs) {
    QByteArray out;
    for (const auto& r : recs)
        for (qint32 v : r) {
            char b[4];
            qToLittleEndian<qint32>(v, b);
            out.append(b, 4);
        }
    return out;
}

// Three key presses (A, B, C) as the recorder writes them: 7 records, 140 bytes.
QByteArray threeKeys() {
    // Record 0 carries the number of events after it. In the key records the low byte of the
    // second value is the key, 0x41 being 65 for A, and the fourth value is the pause after the
    // event, so the last one is 0.
    return records({{6, 0, 0, 0, 0},
                    {256, 0x1E41, 1, 80, 7},
                    {257, 0x1E41, 1, 120, 7},
                    {256, 0x3042, 1, 90, 7},
                    {257, 0x3042, 1, 110, 7},
                    {256, 0x2E43, 1, 95, 7},
                    {257, 0x2E43, 1, 0, 7}});
}

void writeMacro(TestContext& t, const QByteArray& bytes) {
    QFile f(t.programDir() + QStringLiteral("/Connect.mac"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

void TestMacro::threeKeysFile() {
    const QByteArray bytes = threeKeys();
    QCOMPARE(bytes.size(), 140);
    const QVector<MacroEvent> events = SysHook::ParseMacro(bytes);
    // Record 0 stays in the list, so the six events sit at 1 to 6 and writing the list out again
    // gives the same bytes.
    QCOMPARE(events.size(), 7);
    QCOMPARE(events[0], (MacroEvent{6, 0, 0, 0, 0}));
    QCOMPARE(events[3], (MacroEvent{256, 0x3042, 1, 90, 7}));
    QCOMPARE(events[6].DelayMs, 0);
    QCOMPARE(SysHook::MacroBytes(events), bytes);
}

void TestMacro::damagedCounts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    // Without the 20 bytes of record 0, the six whole event records remain for a new count to be
    // put in front.
    const QByteArray body = threeKeys().mid(20);
    auto withCount = [&](qint32 n) { return records({{n, 0, 0, 0, 0}}) + body; };
    QTest::newRow("count 0") << withCount(0) << 0;
    // The smaller of the stated count and the records present wins: 9 stated with 6 present gives
    // 6, while 2 stated gives 2 further down. A negative count gives 0.
    QTest::newRow("count too high") << withCount(9) << 6;
    QTest::newRow("count huge") << withCount(0x7fffffff) << 6;
    QTest::newRow("count negative") << withCount(-3) << 0;
    QTest::newRow("trailing bytes") << threeKeys() + QByteArray("junkjunk") << 6;
    QTest::newRow("count below the file") << withCount(2) << 2;
    // Of 140 bytes 130 are left: record 0, five whole events and 10 bytes of the sixth, which is
    // dropped.
    QTest::newRow("half a record") << withCount(6).left(130) << 5;
    QTest::newRow("shorter than a record") << QByteArray("abc") << 0;
    // The other four fields of record 0 are kept as they stand in the file.
    QTest::newRow("record 0 with fields") << records({{6, 11, 12, 13, 14}}) + body << 6;
}

void TestMacro::damagedCounts() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    TestContext t;
    writeMacro(t, bytes);
    QCOMPARE(SysHook::LoadMacro(t.ctx), count);
    // One more than the count because of record 0, whose Message is set to the corrected count and
    // not left at the damaged one.
    QCOMPARE(t.ctx.connection.MacroEvents.size(), count + 1);
    QCOMPARE(t.ctx.connection.MacroEvents[0].Message, count);
    // A file shorter than one record has no fields to compare. Otherwise the four values after the
    // count start at bytes 4, 8, 12 and 16.
    if (bytes.size() >= 20) {
        const MacroEvent& first = t.ctx.connection.MacroEvents[0];
        QCOMPARE(QList<qint32>({first.ParamL, first.ParamH, first.DelayMs, first.Hwnd}),
                 QList<qint32>({qFromLittleEndian<qint32>(bytes.constData() + 4),
                                qFromLittleEndian<qint32>(bytes.constData() + 8),
                                qFromLittleEndian<qint32>(bytes.constData() + 12),
                                qFromLittleEndian<qint32>(bytes.constData() + 16)}));
    }
}

void TestMacro::missingFile() {
    TestContext t;
    QFile::remove(t.programDir() + QStringLiteral("/Connect.mac"));
    QCOMPARE(SysHook::LoadMacro(t.ctx), 0);
    // Even without a file record 0 is there, so code that reads the count from the first element
    // finds one.
    QCOMPARE(t.ctx.connection.MacroEvents.size(), 1);
}

void TestMacro::playback() {
    TestContext t;
    FakeInputPlayer input(t.clock);
    t.ctx.ports.input = &input;
    writeMacro(t, threeKeys());
    QCOMPARE(SysHook::LoadMacro(t.ctx), 6);
    const qint64 start = t.clock.monotonicMs();
    SysHook::PlayMacro(t.ctx);
    QCOMPARE(input.sent, (QStringList{"key 65 down", "key 65 up", "key 66 down", "key 66 up", "key 67 down",
                                      "key 67 up"}));
    QList<qint64> offsets;
    for (qint64 a : input.at)
        offsets << a - start;
    // Each pause follows its own event: 0, then 80, then 80 + 120 = 200, then 290, 400 and 495.
    QCOMPARE(offsets, (QList<qint64>{0, 80, 200, 290, 400, 495}));
    // Cleared before the first event; the normal end leaves them alone.
    QCOMPARE(input.clears, 1);
}

void TestMacro::mouseFactors_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("sent");
    // The factors are rounded before they are multiplied: 65535 / 1024 gives 64 and 65535 / 768
    // gives 85, so 1023 * 64 = 65472 and 767 * 85 = 65195.
    QTest::newRow("1024 wide") << QSize(1024, 768) << 1023 << 767 << "move 65472 65195 /64 /85";
    // 65535 / 1280 = 51.2 -> 51; 65535 / 1024 = 63.99 -> 64.
    QTest::newRow("1280x1024") << QSize(1280, 1024) << 640 << 512 << "move 32640 32768 /51 /64";
}

void TestMacro::mouseFactors() {
    QFETCH(QSize, screen);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, sent);
    TestContext t;
    FakeInputPlayer input(t.clock);
    input.screen = screen;
    t.ctx.ports.input = &input;
    // Filled by hand, so record 0 has to state the three events itself. The two button events have
    // the position 0, 0 and must not cause a move.
    t.ctx.connection.MacroEvents = {{3, 0, 0, 0, 0}, {512, x, y, 0, 0}, {513, 0, 0, 0, 0}, {514, 0, 0, 0, 0}};
    SysHook::PlayMacro(t.ctx);
    QCOMPARE(input.sent, (QStringList{sent, "button 2", "button 4"}));
}

void TestMacro::escStopsBeforeNextEvent() {
    TestContext t;
    FakeInputPlayer input(t.clock);
    t.ctx.ports.input = &input;
    // Esc counts as pressed once three events are out, so the player has to look for it between
    // events: the fourth is not sent, and a second clear follows the one at the start.
    input.userEsc = [&] { return input.sent.size() == 3; };
    writeMacro(t, threeKeys());
    SysHook::LoadMacro(t.ctx);
    SysHook::PlayMacro(t.ctx);
    QCOMPARE(input.sent.size(), 3);
    QCOMPARE(input.clears, 2);
}

void TestMacro::nothingWithoutPlayer() {
    TestContext t;
    FakeInputPlayer input(t.clock);
    input.isAvailable = false;
    t.ctx.ports.input = &input;
    writeMacro(t, threeKeys());
    SysHook::LoadMacro(t.ctx);
    SysHook::PlayMacro(t.ctx);
    QVERIFY(input.sent.isEmpty());
    // A context without a player has to be accepted as well; the test passes if this second call
    // simply returns.
    t.ctx.ports.input = nullptr;
    SysHook::PlayMacro(t.ctx);
}

QTEST_GUILESS_MAIN(TestMacro)
#include "tst_macro.moc"
