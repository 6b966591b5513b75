/*
 * Checks the sound effects with their repeats, the toggle with its icon, and the window-mode and
 * pause helpers, on a fake clock, pump and settings store. The first tests play through t.sound,
 * whose onPlay hook runs inside a play, so a test can act in the middle of a series. The later
 * ones put a SoundQueue into ctx.ports.soundQueue, and the plays then run on the queue's own
 * thread. Both ways share ctx.items.SoundPlaying: it is up while a series runs, and clearing it
 * ends the repeats. With a queue the order counts: wait for the first play, act, release the
 * player, then wait for idle().
 */
#include "Sounds.h"
#include "TestContext.h"
#include "platform/AlsaSoundPlayer.h"
#include "platform/EventPump.h"
#include "platform/SoundQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QRegularExpression>
#include <QTest>

// QTest runs each slot ending in _data first and feeds its rows to the slot of the same name. Each
// test builds its own TestContext, so no settings, flags or recorded plays carry over from one row
// to the next.
class TestSounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aKeyPressStopsTheRepeats();
    void aNestedSoundEndsTheOuterRepeats();
    void noCountPlaysNothing_data();
    void noCountPlaysNothing();
    void toggle_data();
    void toggle();
    void toggleThatCannotBeSavedChangesNothing();
    void startupIcon_data();
    void startupIcon();
    void setOnTopPassesTheModeThrough_data();
    void setOnTopPassesTheModeThrough();
    void pauseAcrossMidnight();
    void playerWithoutDeviceIsSilent();
    void queuedSoundsPlayBesideTheProgram();
    void queuedRepeatsStopWhenTheFlagIsCleared();
    void aLaterQueuedSoundEndsTheRepeats();
};

namespace {
// The sound functions take a bare name and the player gets a full path: "Win" becomes
// <programDir>/Sounds/Win.wav. Comparing whole paths checks the folder and the extension too.
QString soundPath(const TestContext& t, const QString& name) {
    return t.programDir() + QStringLiteral("/Sounds/") + name + QStringLiteral(".wav");
}

// A player that takes its time on the queue's thread, as a sound device does: each play lasts
// until the test lets it end (or ten seconds), or playMs when the test lets every play go.
class SlowPlayer : public SoundPlayer {
public:
    // The path is noted before the wait, so a test can see that a play has begun while it is still
    // held. wait_for gives the mutex up while it waits, which lets plays() and release() in. Since
    // released is not set back, plays after the release pass the wait at once and last only
    // playMs.
    void playBlocking(const QString& wavPath) override {
        std::unique_lock lock(mutex);
        started << wavPath;
        ended.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
        // The sleep must not hold the mutex, or plays() would block the test's thread for the
        // length of each play.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(playMs));
    }
    // Hands out a copy made under the lock, because the queue's thread may append to the list at
    // the same moment.
    QStringList plays() {
        std::lock_guard lock(mutex);
        return started;
    }
    // Lets the held play and those after it go. The flag changes under the mutex, so a play that
    // has just tested it and is about to wait cannot miss the wake-up.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        ended.notify_all();
    }
    // Read without the lock, so change it only before the queue gets its first sound.
    int playMs = 20;
    std::mutex mutex;
    std::condition_variable ended;
    bool released = false;
    QStringList started;
};
} // namespace

void TestSounds::aKeyPressStopsTheRepeats() {
    TestContext t;
    bool playingSeen = true;
    // The hook clears the flag during the second of five plays. That play still counts and the
    // other three are dropped, which gives two paths. The size is already 2 inside the second play
    // because the fake lists a sound before it calls the hook.
    t.sound.onPlay = [&](const QString&) {
        playingSeen = playingSeen && t.ctx.items.SoundPlaying;
        if (t.sound.played.size() == 2)
            t.ctx.items.SoundPlaying = false; // what the window's key handler does
    };
    SoundEffects(t.ctx, QStringLiteral("ClockAlarm"), 5);
    const QString alarm = soundPath(t, QStringLiteral("ClockAlarm"));
    QCOMPARE(t.sound.played, QStringList({alarm, alarm}));
    QVERIFY(playingSeen);
    QVERIFY(!t.ctx.items.SoundPlaying);
}

void TestSounds::aNestedSoundEndsTheOuterRepeats() {
    // Events run between two repeats: a tick that plays its own sound ends the outer one.
    TestContext t;
    // Each play moves the clock by 300 ms, past the 250 ms of the timer, so the tick is due after
    // the first ClockAlarm. Its Alert then takes the place of the four repeats that were left.
    t.sound.onPlay = [&](const QString&) { t.clock.advance(300); };
    PumpTimer tick(t.pump, 250, [&] { SoundEffects(t.ctx, QStringLiteral("Alert"), 1); });
    // Alert's own play moves the clock another 300 ms; a repeating timer would be due again and
    // could add more sounds to the list.
    tick.setSingleShot(true);
    tick.setEnabled(true);
    SoundEffects(t.ctx, QStringLiteral("ClockAlarm"), 5);
    QCOMPARE(t.sound.played, QStringList({soundPath(t, QStringLiteral("ClockAlarm")),
                                          soundPath(t, QStringLiteral("Alert"))}));
}

void TestSounds::noCountPlaysNothing_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
}

void TestSounds::noCountPlaysNothing() {
    QFETCH(int, count);
    TestContext t;
    // Raised beforehand, so the last check shows that a call with nothing to play clears the flag
    // and does not merely leave it alone.
    t.ctx.items.SoundPlaying = true;
    SoundEffects(t.ctx, QStringLiteral("Win"), count);
    QVERIFY(t.sound.played.isEmpty());
    QVERIFY(!t.ctx.items.SoundPlaying);
}

// "1" and "True" count as on; "0", "False" and a missing key count as off. Whatever form was
// stored, "1" or "0" is written back. Only switching on plays AddItem.
void TestSounds::toggle_data() {
    QTest::addColumn<QString>("stored"); // "<missing>": no key
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("plays");
    QTest::newRow("missing") << "<missing>"
                             << "1" << 15 << "Sound is On...." << true;
    QTest::newRow("off") << "0"
                         << "1" << 15 << "Sound is On...." << true;
    QTest::newRow("on") << "1"
                        << "0" << 16 << "Sound is Off...." << false;
    QTest::newRow("True") << "True"
                          << "0" << 16 << "Sound is Off...." << false;
    QTest::newRow("False") << "False"
                           << "1" << 15 << "Sound is On...." << true;
}

void TestSounds::toggle() {
    QFETCH(QString, stored);
    QFETCH(QString, written);
    QFETCH(int, image);
    QFETCH(QString, status);
    QFETCH(bool, plays);
    TestContext t;
    if (stored != QLatin1String("<missing>")) t.settings.setValue("TQRev12", "Options", "Sound", stored);
    Toggle_Sound_Click(t.ctx);
    // Compared as an optional, so a key that was not written at all fails as well as a wrong
    // value.
    QCOMPARE(t.settings.value("TQRev12", "Options", "Sound"), std::optional<QString>(written));
    QCOMPARE(t.ctx.main.SoundIconImage, image);
    QCOMPARE(t.status.text(), status);
    QCOMPARE(t.sound.played, plays ? QStringList({soundPath(t, QStringLiteral("AddItem"))}) : QStringList());
}

void TestSounds::toggleThatCannotBeSavedChangesNothing() {
    TestContext t;
    t.settings.setValue("TQRev12", "Options", "Sound", "1");
    t.ctx.main.SoundIconImage = 15;
    // Locked only after the starting value is in. The icon was set to 15 to match the stored "1",
    // so a toggle that changed the icon before a failed save would show 16.
    t.settings.setWritable(false);
    Toggle_Sound_Click(t.ctx);
    QCOMPARE(t.settings.value("TQRev12", "Options", "Sound"), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(t.ctx.main.SoundIconImage, 15);
    QVERIFY2(t.status.text().startsWith(QStringLiteral("Settings Not Saved - ")),
             qPrintable(t.status.text()));
}

void TestSounds::startupIcon_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("image");
    // As the toggle and the settings dialog read it.
    QTest::newRow("missing shows off") << "<missing>" << 16;
    QTest::newRow("off") << "0" << 16;
    QTest::newRow("on") << "1" << 15;
}

void TestSounds::startupIcon() {
    QFETCH(QString, stored);
    QFETCH(int, image);
    TestContext t;
    // 0 is neither icon number, so the second comparison shows that the call sets the field
    // besides returning the value.
    t.ctx.main.SoundIconImage = 0;
    if (stored != QLatin1String("<missing>")) t.settings.setValue("TQRev12", "Options", "Sound", stored);
    QCOMPARE(SoundIconAtStartup(t.ctx), image);
    QCOMPARE(t.ctx.main.SoundIconImage, image);
    if (stored == QLatin1String("<missing>"))
        QVERIFY(!t.settings.value("TQRev12", "Options", "Sound")); // reading writes nothing
}

void TestSounds::setOnTopPassesTheModeThrough_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("topmost") << -1;
    QTest::newRow("release") << 0;
    QTest::newRow("front only") << 1;
}

void TestSounds::setOnTopPassesTheModeThrough() {
    QFETCH(int, mode);
    TestContext t;
    General::SetOnTop(t.ctx, 4711, mode);
    // The whole list is compared: exactly one call, with the handle and the mode unchanged, -1
    // included.
    QCOMPARE(t.window.calls, (QList<QPair<WindowHandle, int>>{qMakePair(WindowHandle(4711), mode)}));
}

void TestSounds::pauseAcrossMidnight() {
    TestContext t;
    // Two seconds from 23:59:59 end at 00:00:01 the next day. A wait reckoned by the time of day
    // would see it jump back at midnight, so the length is measured on the monotonic clock. The
    // 1000 ms timer is due at 1000 and at 2000, and the tick that falls on the end of the pause
    // counts too.
    t.clock.setUtc(QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59), Qt::UTC));
    const qint64 start = t.clock.monotonicMs();
    int ticks = 0;
    PumpTimer tick(t.pump, 1000, [&] { ++ticks; });
    tick.setEnabled(true);
    General::Pause(t.ctx, 2);
    QCOMPARE(t.clock.monotonicMs() - start, 2000);
    QCOMPARE(t.clock.nowUtc(), QDateTime(QDate(2024, 3, 10), QTime(0, 0, 1), Qt::UTC));
    QCOMPARE(ticks, 2); // the program stayed responsive
}

void TestSounds::playerWithoutDeviceIsSilent() {
    // An ALSA name no configuration defines: nothing can reach a real device.
    AlsaSoundPlayer player(QStringLiteral("tq-no-such-device"));
    QTemporaryDir dir;
    // Said once, however often it is asked to play.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sound effects are silent")));
    // The ignored message covers one warning and must appear, or the test fails. This pattern
    // matches any other non-empty warning, so a second one from the three plays fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    player.playBlocking(dir.filePath(QStringLiteral("missing.wav")));
    player.playBlocking(QStringLiteral(TQ_RESOURCES "/Sounds/General.wav"));
    player.playBlocking(QStringLiteral(TQ_RESOURCES "/Sounds/General.wav"));
}

void TestSounds::queuedSoundsPlayBesideTheProgram() {
    // The device holds the first play until the test lets it go: the caller went on meanwhile.
    TestContext t;
    // Declared before the queue and so destroyed after it: the queue's thread plays through this
    // object until the queue is gone.
    SlowPlayer player;
    SoundQueue queue(player);
    t.ctx.ports.soundQueue = &queue;
    SoundEffects(t.ctx, QStringLiteral("Win"), 3);
    QVERIFY(t.ctx.items.SoundPlaying);
    // The thread may not have begun the first play yet, so 0 is allowed; 2 is not, as the first
    // play is still held.
    QVERIFY(player.plays().size() <= 1);
    QVERIFY(!queue.idle());
    player.release();
    QTRY_VERIFY_WITH_TIMEOUT(queue.idle(), 10000);
    const QString win = soundPath(t, QStringLiteral("Win"));
    QCOMPARE(player.plays(), QStringList({win, win, win}));
    QVERIFY(!t.ctx.items.SoundPlaying);
    // With a queue in place the context's direct player gets nothing.
    QVERIFY(t.sound.played.isEmpty());
}

void TestSounds::queuedRepeatsStopWhenTheFlagIsCleared() {
    TestContext t;
    SlowPlayer player;
    SoundQueue queue(player);
    t.ctx.ports.soundQueue = &queue;
    SoundEffects(t.ctx, QStringLiteral("ClockAlarm"), 5);
    // Waits until the first play is on, so the flag falls in the middle of it. The play already
    // begun stays in the list and the four repeats do not follow.
    QTRY_COMPARE(player.plays().size(), 1);
    t.ctx.items.SoundPlaying = false; // what the window's key handler does
    player.release();
    QTRY_VERIFY(queue.idle());
    QCOMPARE(player.plays().size(), 1);
    QVERIFY(!t.ctx.items.SoundPlaying);
}

void TestSounds::aLaterQueuedSoundEndsTheRepeats() {
    // As a sound nested between two repeats ended them: played in the order asked, the later
    // one after the play that was on.
    TestContext t;
    SlowPlayer player;
    SoundQueue queue(player);
    t.ctx.ports.soundQueue = &queue;
    SoundEffects(t.ctx, QStringLiteral("ClockAlarm"), 5);
    // Alert must be asked for while the first ClockAlarm is held; the expected list then shows
    // that the running play is kept and its four repeats are dropped.
    QTRY_COMPARE(player.plays().size(), 1);
    SoundEffects(t.ctx, QStringLiteral("Alert"), 1);
    player.release();
    QTRY_VERIFY(queue.idle());
    QCOMPARE(player.plays(), QStringList({soundPath(t, QStringLiteral("ClockAlarm")),
                                          soundPath(t, QStringLiteral("Alert"))}));
    QVERIFY(!t.ctx.items.SoundPlaying);
}

QTEST_GUILESS_MAIN(TestSounds)
#include "tst_sounds.moc"
