#include "FakeClock.h"
#include "platform/EventPump.h"

#include <QTest>

class TestEventPump : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timersFireOnTheirInterval();
    void aWaitInsideATickStillFiresTicks();
    void singleShotFiresOnce();
    void waitEndsAtTimeoutOrCondition();
    void aSlowHandlerKeepsThePhase();
    void lockedTicksFollowTheClockOffset_data();
    void lockedTicksFollowTheClockOffset();
    void scheduleChangesAreAnnounced();
};

void TestEventPump::timersFireOnTheirInterval()
{
    FakeClock clock;
    EventPump pump(clock);
    int fast = 0, slow = 0;
    PumpTimer a(pump, 250, [&] { ++fast; });
    PumpTimer b(pump, 1000, [&] { ++slow; });
    a.setEnabled(true);
    b.setEnabled(true);
    pump.pauseMs(2000);
    QCOMPARE(fast, 8);
    QCOMPARE(slow, 2);
}

void TestEventPump::aWaitInsideATickStillFiresTicks()
{
    FakeClock clock;
    EventPump pump(clock);
    int outer = 0, nested = 0, depthSeen = 0;
    PumpTimer* self = nullptr;
    PumpTimer scan(pump, 250, [&] {
        ++outer;
        depthSeen = std::max(depthSeen, self->running());
        if (self->running() == 1) {
            // A long operation waiting for a reply: the same tick and others run inside it.
            pump.pauseMs(1000);
        }
    });
    self = &scan;
    PumpTimer display(pump, 1000, [&] { ++nested; });
    scan.setEnabled(true);
    display.setEnabled(true);
    pump.pauseMs(1300);
    QVERIFY(outer >= 4);
    QCOMPARE(depthSeen, 2);
    QVERIFY(nested >= 1);
}

void TestEventPump::singleShotFiresOnce()
{
    FakeClock clock;
    EventPump pump(clock);
    int n = 0;
    PumpTimer t(pump, 100, [&] { ++n; });
    t.setSingleShot(true);
    t.setEnabled(true);
    pump.pauseMs(1000);
    QCOMPARE(n, 1);
    QVERIFY(!t.isEnabled());
}

void TestEventPump::waitEndsAtTimeoutOrCondition()
{
    FakeClock clock;
    EventPump pump(clock);
    const qint64 start = clock.monotonicMs();
    QVERIFY(!pump.waitUntil([] { return false; }, 500));
    QCOMPARE(clock.monotonicMs() - start, 500);

    bool done = false;
    PumpTimer t(pump, 300, [&] { done = true; });
    t.setEnabled(true);
    QVERIFY(pump.waitUntil([&] { return done; }, 5000));
    QVERIFY(clock.monotonicMs() - start < 900);
}

void TestEventPump::aSlowHandlerKeepsThePhase()
{
    FakeClock clock;
    EventPump pump(clock);
    std::vector<qint64> at;
    PumpTimer t(pump, 250, [&] {
        at.push_back(clock.monotonicMs());
        clock.sleepMs(40); // the tick's own work
    });
    t.setEnabled(true);
    pump.pauseMs(1010);
    // Due at 250, 500, 750, 1000: the 40 ms of work do not push the later ticks back.
    QCOMPARE(at, (std::vector<qint64>{250, 500, 750, 1000}));

    // A handler busy for longer than two intervals: the tick due meanwhile comes once, late, and
    // the ones after keep the phase; the missed ones are not burst.
    at.clear();
    PumpTimer slow(pump, 100, [&] {
        at.push_back(clock.monotonicMs());
        if (at.size() == 1)
            clock.sleepMs(260);
    });
    t.setEnabled(false);
    const qint64 start = clock.monotonicMs();
    slow.setEnabled(true);
    pump.pauseMs(500);
    QCOMPARE(at.size(), size_t(4));
    QVERIFY(at[1] - start >= 360 && at[1] - start <= 362);
    QCOMPARE(at[2] - start, 400);
    QCOMPARE(at[3] - start, 500);
}

void TestEventPump::lockedTicksFollowTheClockOffset_data()
{
    QTest::addColumn<qint64>("startUtcMs");
    QTest::addColumn<qint64>("offsetMs");
    // The program clock's seconds, seen from a system clock 0.4 s and 0.77 s off them.
    QTest::newRow("on the second, offset +400") << qint64(1'700'000'000'000) << qint64(400);
    QTest::newRow("mid-second, offset -770") << qint64(1'700'000'000'613) << qint64(-770);
    QTest::newRow("just past a quarter, offset +1") << qint64(1'700'000'000'251) << qint64(1);
}

void TestEventPump::lockedTicksFollowTheClockOffset()
{
    QFETCH(qint64, startUtcMs);
    QFETCH(qint64, offsetMs);
    FakeClock clock(startUtcMs);
    EventPump pump(clock);
    std::vector<qint64> phases;
    PumpTimer t(pump, 250, [&] { phases.push_back(clock.nowUtcMs() % 250); });
    t.lockToClock(3);
    t.setEnabled(true);
    pump.pauseMs(600);
    QVERIFY(phases.size() >= 2);
    for (qint64 p : phases)
        QCOMPARE(p, qint64(3));

    // The offset moves the program clock's seconds: the very next tick is on the new ones.
    phases.clear();
    clock.setOffsetMs(offsetMs);
    pump.pauseMs(1000);
    QVERIFY(phases.size() >= 4);
    for (qint64 p : phases)
        QCOMPARE(p, qint64(3));
}

void TestEventPump::scheduleChangesAreAnnounced()
{
    FakeClock clock;
    EventPump pump(clock);
    int announced = 0;
    pump.setScheduleChanged([&] { ++announced; });
    PumpTimer t(pump, 1000, [] {});
    QCOMPARE(pump.msToNextDue(), qint64(-1));
    t.setEnabled(true);
    QCOMPARE(announced, 1);
    QCOMPARE(pump.msToNextDue(), qint64(1000));
    t.lockToClock(0);
    QCOMPARE(announced, 2);
    clock.setOffsetMs(300);
    QCOMPARE(announced, 3);
    // 1'700'000'000'000 + 300 is 300 ms past a second: the next locked one is 700 ms away.
    QCOMPARE(pump.msToNextDue(), qint64(700));
}

QTEST_GUILESS_MAIN(TestEventPump)
#include "tst_eventpump.moc"
