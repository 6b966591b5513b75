/*
 * Runs macro recording from the first input event to the saved file. The Recording fixture puts a
 * fake player and a fake recorder into the context's ports; start() begins a recording, feed()
 * hands over events one by one, and an ending key makes the recording write its file and run the
 * callback that the fixture counts. The tests then compare the file, the log and the events in
 * memory. Failures are brought about by a refusing recorder or a file size limit, and a replaced
 * sync function shows the order in which things are synced.
 */
#include "FakeInputPlayer.h"
#include "FakeInputRecorder.h"
#include "OperationLog.h"
#include "TestContext.h"
#include "connection/SysHook.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Records = QList<QList<qint32>>;
using Inputs = QList<RecordedInput>;
// The data tables carry these lists through QVariant, which has to know them as metatypes.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(Inputs)

// The connect macro's recording rules over a fake recorder: what goes into "Connect.mac",
// what ends it, and what becomes of the hidden windows.
class TestMacroRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recorded_data();
    void recorded();
    void cannotStart_data();
    void cannotStart();
    void writeFailureKeepsOldFile();
    void macroAndItsFolderReachTheDisk();
};

namespace {

// The values of a record stand in the order message, two parameters, delay, window, and each takes
// four bytes with the lowest first.
QByteArray records(const Records& recs) {
    QByteArray out;
    for (const auto& r : recs)
        for (qint32 v : r) {
            char b[4];
            qToLittleEndian<qint32>(v, b);
            out.append(b, 4);
        }
    return out;
}

// A key event as the recorder gives it: virtual key with the X keycode above it.
RecordedInput key(int message, int vk, int keycode, quint32 time) {
    // For A with keycode 38 this gives 0x41 | (30 << 8) = 0x1E41, the value expected in the file.
    return RecordedInput{message, vk | ((keycode - 8) << 8), 0, time, 0};
}

RecordedInput mouse(int message, int x, int y, quint32 time) {
    return RecordedInput{message, x, y, time, 0};
}

QString macroPath(const TestContext& t) {
    return t.programDir() + QStringLiteral("/Connect.mac");
}

QByteArray logText(TestContext& t) {
    // The log is closed before it is read. A file that cannot be opened gives an empty result, so
    // a log that was never created and an empty one look the same to the tests.
    OpLog::Close(t.ctx);
    QFile f(OpLog::FilePath(t.ctx));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The context comes first because the player is built from its clock, and members are initialised
// in the order they are declared.
struct Recording {
    TestContext t;
    FakeInputPlayer input{t.clock};
    FakeInputRecorder recorder;
    int shown = 0;

    Recording() {
        t.ctx.ports.input = &input;
        t.ctx.ports.recorder = &recorder;
        OpLog::Open(t.ctx);
    }
    void start() {
        // The callback holds a pointer to this object, so the object has to outlive the recording
        // and must not be moved meanwhile.
        SysHook::StartMacroRecord(t.ctx, [this] { ++shown; });
    }
};

} // namespace

void TestMacroRecord::recorded_data() {
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<Records>("file");
    const int esc = 9, a = 38, b = 56, c = 54, alt = 64, superR = 134;
    // A delay is the time to the next event: 1080 - 1000 = 80, then 1200 - 1080 = 120. The last
    // kept event gets 0, although Esc comes 105 ms after it, because the ending key leaves no
    // trace in the file.
    QTest::newRow("three keys, then Esc")
        << Inputs{key(256, 'A', a, 1000), key(257, 'A', a, 1080), key(256, 'B', b, 1200),
                  key(257, 'B', b, 1290), key(256, 'C', c, 1400), key(257, 'C', c, 1495),
                  key(256, 27, esc, 1600)}
        << Records{{6, 0, 0, 0, 0},         {256, 0x1E41, 0, 80, 0},  {257, 0x1E41, 0, 120, 0},
                   {256, 0x3042, 0, 90, 0}, {257, 0x3042, 0, 110, 0}, {256, 0x2E43, 0, 95, 0},
                   {257, 0x2E43, 0, 0, 0}};
    QTest::newRow("right Super ends, unrecorded")
        << Inputs{key(256, 'A', a, 10), key(257, 'A', a, 30), key(256, 92, superR, 50)}
        << Records{{2, 0, 0, 0, 0}, {256, 0x1E41, 0, 20, 0}, {257, 0x1E41, 0, 0, 0}};
    // Both Super keys end a recording, 91 as well as 92. Here the press of A is the last event
    // kept, so its delay is 0 and not 40.
    QTest::newRow("left Super ends") << Inputs{key(256, 'A', a, 10), key(256, 91, 133, 50)}
                                     << Records{{1, 0, 0, 0, 0}, {256, 0x1E41, 0, 0, 0}};
    // With Alt held the key messages are 260 and 261, and Esc ends the recording only as a plain
    // 256. The Alt-Esc pair is therefore kept, with Esc as 0x011B from keycode 9 - 8 = 1.
    QTest::newRow("Alt-Esc is recorded and goes on")
        << Inputs{key(260, 0x12, alt, 100), key(260, 27, esc, 110), key(261, 27, esc, 130),
                  key(261, 0x12, alt, 160), key(256, 'B', b, 200),  key(256, 27, esc, 300)}
        << Records{{5, 0, 0, 0, 0},         {260, 0x3812, 0, 10, 0}, {260, 0x011B, 0, 20, 0},
                   {261, 0x011B, 0, 30, 0}, {261, 0x3812, 0, 40, 0}, {256, 0x3042, 0, 0, 0}};
    // For mouse events the two parameters are the plain x and y, with no keycode mixed in.
    QTest::newRow("motion, clicks and wheel")
        << Inputs{mouse(512, 100, 50, 0),  mouse(513, 100, 50, 5),  mouse(514, 100, 50, 10),
                  mouse(516, 101, 51, 15), mouse(517, 101, 51, 20), mouse(519, 102, 52, 25),
                  mouse(520, 102, 52, 30), mouse(522, 102, 52, 35), key(256, 27, esc, 40)}
        << Records{{8, 0, 0, 0, 0},      {512, 100, 50, 5, 0}, {513, 100, 50, 5, 0},
                   {514, 100, 50, 5, 0}, {516, 101, 51, 5, 0}, {517, 101, 51, 5, 0},
                   {519, 102, 52, 5, 0}, {520, 102, 52, 5, 0}, {522, 102, 52, 0, 0}};
    // The difference is taken in unsigned 32 bits: 0x10 - 0xFFFFFFF0 gives 0x20, a delay of 32 ms
    // and not a huge or negative one.
    QTest::newRow("server time wraps")
        << Inputs{key(256, 'A', a, 0xFFFFFFF0u), key(257, 'A', a, 0x10), key(256, 27, esc, 0x20)}
        << Records{{2, 0, 0, 0, 0}, {256, 0x1E41, 0, 32, 0}, {257, 0x1E41, 0, 0, 0}};
    // Ending at once still writes a file, of record 0 alone with the count 0.
    QTest::newRow("nothing before Esc") << Inputs{key(256, 27, esc, 5)} << Records{{0, 0, 0, 0, 0}};
}

void TestMacroRecord::recorded() {
    QFETCH(Inputs, inputs);
    QFETCH(Records, file);
    Recording r;
    // An older, longer macro is replaced whole.
    {
        QFile old(macroPath(r.t));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The longest row makes nine records, 180 bytes, so anything left of these 400 would show
        // in the comparison.
        old.write(QByteArray(400, '\x7f'));
    }
    r.start();
    QCOMPARE(r.recorder.starts, 1);
    QCOMPARE(r.t.ctx.connection.ScreenPixelsX, 1024);
    // The callback must not run before the ending key, or the hidden windows would come back in
    // the middle of the recording.
    QCOMPARE(r.shown, 0);
    for (const RecordedInput& e : inputs)
        r.recorder.feed(e);
    // The ending key's release and anything after it are not recorded.
    r.recorder.feed(key(257, 27, 9, 9000));
    r.recorder.feed(key(256, 'Z', 52, 9001));

    QCOMPARE(r.recorder.stops, 1);
    QCOMPARE(r.shown, 1);
    QFile f(macroPath(r.t));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), records(file));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(macroPath(r.t)).constData(), &st), 0);
    // Read and write for the owner alone, since the file holds whatever was typed.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // The events in memory match what parsing the new file gives, record 0 included.
    QCOMPARE(r.t.ctx.connection.MacroEvents, SysHook::ParseMacro(records(file)));
    // Cleared at the start and at the end, and no Esc watch of the player left running.
    QCOMPARE(r.input.clears, 2);
    // The typed keys are nobody's business: nothing goes to the log.
    QCOMPARE(logText(r.t), QByteArray());
    // A second recording starts afresh.
    r.start();
    r.recorder.feed(key(256, 27, 9, 10));
    QCOMPARE(r.shown, 2);
    // Opened again by name, because the handle would still show the old content if saving put a
    // new file in place of the old one.
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), records({{0, 0, 0, 0, 0}}));
}

void TestMacroRecord::cannotStart_data() {
    QTest::addColumn<bool>("withRecorder");
    QTest::addColumn<QString>("why");
    QTest::newRow("no RECORD") << true << QStringLiteral("the X server has no RECORD extension");
    QTest::newRow("Wayland") << true
                             << QStringLiteral("a Wayland session does not let a program record input");
    QTest::newRow("no recorder") << false << QStringLiteral("no input recorder");
}

void TestMacroRecord::cannotStart() {
    QFETCH(bool, withRecorder);
    QFETCH(QString, why);
    Recording r;
    r.recorder.refuse = true;
    r.recorder.reason = why;
    // In this row the reason set above comes from nowhere near the recorder: with the port null,
    // the recording code has to supply the text itself.
    if (!withRecorder) r.t.ctx.ports.recorder = nullptr;
    const QByteArray old = records({{1, 0, 0, 0, 0}, {256, 0x1E41, 0, 0, 0}});
    {
        QFile f(macroPath(r.t));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    r.start();
    // A recording that never began still has to run the callback, or the windows hidden for it
    // would stay hidden.
    QCOMPARE(r.shown, 1);
    QVERIFY(!r.t.ctx.connection.MacroRecording);
    const QList<QByteArray> lines = logText(r.t).split('\n');
    QCOMPARE(lines.size(), 2); // one line and the empty rest after its end
    QVERIFY2(lines[0].contains(" - Macro Recording Could Not Start: " + why.toUtf8()), lines[0].constData());
    QFile f(macroPath(r.t));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // A stray stop writes nothing either.
    SysHook::StopMacroRecord(r.t.ctx);
    QVERIFY(f.seek(0));
    QCOMPARE(f.readAll(), old);
}

void TestMacroRecord::writeFailureKeepsOldFile() {
    Recording r;
    const QByteArray old = records({{1, 0, 0, 0, 0}, {256, 0x1E41, 0, 0, 0}});
    {
        QFile f(macroPath(r.t));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    r.start();
    // Twenty presses and releases in turn, 10 ms apart. With record 0 that makes 21 records of 20
    // bytes, the 420 bytes that must not fit.
    for (int i = 0; i < 20; ++i)
        r.recorder.feed(key(i % 2 ? 257 : 256, 'A', 38, quint32(i * 10)));
    // Files may not grow past 200 bytes, so the new 420 cannot be written (root or not); the
    // log's one line still fits.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the saving code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Esc is what starts the saving, so the limit needs to hold just for this call. It is lifted
    // before the checks, which read files and may return early.
    r.recorder.feed(key(256, 27, 9, 500));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(r.shown, 1);
    QFile f(macroPath(r.t));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    const QByteArray log = logText(r.t);
    QCOMPARE(log.count('\n'), 1);
    QVERIFY2(log.contains(" - Connect Macro Could Not Be Saved"), log.constData());
}

namespace {
// Kept outside the fixture because the sync function is a plain function and cannot capture
// anything. The test empties the list before use.
QList<QByteArray> syncedPaths;
int recordSync(int fd, const QByteArray& path) {
    syncedPaths << path;
    // The real sync still happens, so the saving code sees a true result.
    return ::fsync(fd);
}
} // namespace

void TestMacroRecord::macroAndItsFolderReachTheDisk() {
    Recording r;
    syncedPaths.clear();
    WholeFile::setSyncer(recordSync);
    r.start();
    r.recorder.feed(key(256, 'A', 38, 10));
    r.recorder.feed(key(256, 27, 9, 20));
    // Put back before the first check, since a failing check returns at once and would leave the
    // replacement in place for later code.
    WholeFile::setSyncer(nullptr);
    QCOMPARE(r.shown, 1);
    // The file, whole, then the folder that names it.
    QCOMPARE(syncedPaths.size(), 2);
    // The content is synced while the file still has its temporary name; syncing the folder
    // afterwards makes the new name last. In the other order a crash could leave the final name on
    // incomplete content.
    QVERIFY2(syncedPaths[0].contains("/Connect.mac.tmp"), syncedPaths[0].constData());
    QCOMPARE(QString::fromLocal8Bit(syncedPaths[1]), QFileInfo(macroPath(r.t)).absolutePath());
    // Once saved, no temporary file may remain, hidden ones included.
    QVERIFY(QDir(r.t.programDir()).entryList({"Connect.mac.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestMacroRecord)
#include "tst_macrorecord.moc"
