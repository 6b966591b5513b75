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

QTEST_GUILESS_MAIN(TestEventPump)
#include "tst_eventpump.moc"
