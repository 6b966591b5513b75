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
    void lockedTicksNeverComeEarlyOrTwice_data();
    void lockedTicksNeverComeEarlyOrTwice();
    void aClockSetBackInsideATickDoesNotRepeatIt();
};

namespace {
// The program clock and the monotonic count as the machine gives them: two readings a fraction
// of a millisecond apart, each cut to whole milliseconds, and waits that wake a little before
// their time, so a wait ends anywhere inside a millisecond. The pump's own handling of the two
// time bases is under test, so this one keeps microseconds of its own.
class SplitClock : public FakeClock {
public:
    SplitClock(qint64 utcFracUs, qint64 monoFracUs)
        : utcUs_(1'700'000'000'000'000 + utcFracUs), monoUs_(monoFracUs) {}
    qint64 monotonicMs() const override { return monoUs_ / 1000; }
    void sleepMs(qint64 ms) override { advanceUs(ms * 1000); }
    void idleFor(qint64 ms) override { advanceUs(std::max<qint64>(ms * 1000 - 300, 100)); }
    void advanceUs(qint64 us) {
        utcUs_ += us;
        monoUs_ += us;
    }
    qint64 utcUs() const { return utcUs_ + offsetMs() * 1000; }

protected:
    qint64 baseUtcMs() const override { return utcUs_ / 1000; }

private:
    qint64 utcUs_;
    qint64 monoUs_;
};
} // namespace

void TestEventPump::timersFireOnTheirInterval() {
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

void TestEventPump::aWaitInsideATickStillFiresTicks() {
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

void TestEventPump::singleShotFiresOnce() {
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

void TestEventPump::waitEndsAtTimeoutOrCondition() {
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

void TestEventPump::aSlowHandlerKeepsThePhase() {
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
        if (at.size() == 1) clock.sleepMs(260);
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

void TestEventPump::lockedTicksFollowTheClockOffset_data() {
    QTest::addColumn<qint64>("startUtcMs");
    QTest::addColumn<qint64>("offsetMs");
    // The program clock's seconds, seen from a system clock 0.4 s and 0.77 s off them.
    QTest::newRow("on the second, offset +400") << qint64(1'700'000'000'000) << qint64(400);
    QTest::newRow("mid-second, offset -770") << qint64(1'700'000'000'613) << qint64(-770);
    QTest::newRow("just past a quarter, offset +1") << qint64(1'700'000'000'251) << qint64(1);
}

void TestEventPump::lockedTicksFollowTheClockOffset() {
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

void TestEventPump::scheduleChangesAreAnnounced() {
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

void TestEventPump::lockedTicksNeverComeEarlyOrTwice_data() {
    QTest::addColumn<qint64>("utcFracUs");
    QTest::addColumn<qint64>("monoFracUs");
    QTest::newRow("monotonic reading ahead") << qint64(200) << qint64(900);
    QTest::newRow("program clock reading ahead") << qint64(900) << qint64(200);
    QTest::newRow("both on the millisecond") << qint64(0) << qint64(0);
}

void TestEventPump::lockedTicksNeverComeEarlyOrTwice() {
    QFETCH(qint64, utcFracUs);
    QFETCH(qint64, monoFracUs);
    SplitClock clock(utcFracUs, monoFracUs);
    EventPump pump(clock);
    std::vector<qint64> firedUs;
    int deepest = 0;
    PumpTimer* self = nullptr;
    PumpTimer scan(pump, 250, [&] {
        firedUs.push_back(clock.utcUs());
        deepest = std::max(deepest, self->running());
        pump.pauseMs(40); // a tick that waits for a page, letting further ticks in
    });
    self = &scan;
    scan.lockToClock(3);
    scan.setEnabled(true);
    pump.pauseMs(3000);
    // Twelve quarters, each ticked once, on or just after its moment, never inside itself.
    QCOMPARE(firedUs.size(), size_t(12));
    for (size_t i = 0; i < firedUs.size(); ++i) {
        const qint64 sinceMomentUs = (firedUs[i] - 3000) % 250'000;
        QVERIFY2(sinceMomentUs >= 0 && sinceMomentUs < 2000, qPrintable(QString::number(sinceMomentUs)));
        if (i > 0) QVERIFY(firedUs[i] - firedUs[i - 1] > 240'000);
    }
    QCOMPARE(deepest, 1);
}

void TestEventPump::aClockSetBackInsideATickDoesNotRepeatIt() {
    FakeClock clock(1'700'000'000'000);
    EventPump pump(clock);
    std::vector<qint64> fired;
    int deepest = 0;
    PumpTimer* self = nullptr;
    PumpTimer scan(pump, 250, [&] {
        fired.push_back(clock.nowUtcMs());
        deepest = std::max(deepest, self->running());
        // The clock synchronisation inside the first tick finds the clock 300 ms fast.
        if (fired.size() == 1) {
            clock.setOffsetMs(-300);
            pump.pauseMs(100);
        }
    });
    self = &scan;
    scan.lockToClock(3);
    scan.setEnabled(true);
    pump.pauseMs(1000);
    QVERIFY(fired.size() >= 2);
    QCOMPARE(deepest, 1);
    // The quarter that ticked is not ticked again when the clock comes back to it.
    QCOMPARE(std::count(fired.begin(), fired.end(), fired.front()), 1);
    for (size_t i = 1; i < fired.size(); ++i)
        QVERIFY(fired[i] > fired.front());
}

QTEST_GUILESS_MAIN(TestEventPump)
#include "tst_eventpump.moc"
