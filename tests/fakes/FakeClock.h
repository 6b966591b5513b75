#pragma once

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <functional>

// The tests' one clock. Its time moves when the test says so (advance, setUtc) and by the time
// a wait or a sleep lets pass, which passes at once. For real sockets it has two options:
// - onTheWire: while it holds, a wait takes the real events it waits for (a reply's bytes, a
//   D-Bus answer) and the time stands still, so a reply arrives at the instant it was asked for
//   however long the machine takes; the real-time transfer time-outs bound such a wait.
// - Time::Real: the time also runs with the machine's, and waits and sleeps really pass, for the
//   end-to-end tests whose peers keep real time (the site's time page, the daytime server). The
//   test may still advance it, and passAtOnce lets a deliberate pause pass at once.
// Header only: the updater's and the uninstaller's tests use it without the other fakes.
class FakeClock : public Clock {
public:
    enum class Time { Fake, Real };
    static constexpr qint64 kStartUtcMs = 1'700'000'000'000;

    explicit FakeClock(qint64 startUtcMs = kStartUtcMs) : utcMs_(startUtcMs) {}
    explicit FakeClock(Time time) : real_(time == Time::Real), utcMs_(real_ ? 0 : kStartUtcMs) {}

    void advance(qint64 ms) {
        utcMs_ += ms;
        monoMs_ += ms;
    }
    void setUtc(const QDateTime& utc) { utcMs_ = utc.toMSecsSinceEpoch() - realUtcMs(); }

    qint64 monotonicMs() const override { return monoMs_ + (real_ ? realClock_.monotonicMs() : 0); }
    void sleepMs(qint64 ms) override {
        if (real_ && !passAtOnce)
            realClock_.sleepMs(ms);
        else if (ms > 0)
            advance(ms);
    }
    void idleFor(qint64 ms) override {
        if (real_ && !passAtOnce) {
            realClock_.idleFor(ms);
            return;
        }
        const bool events = QCoreApplication::instance() != nullptr;
        if (onTheWire && onTheWire() && events) {
            // Takes what arrived and looks again shortly; a test whose predicate lets time pass
            // on each look (ticks nested in a slow exchange) relies on looking this often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
            return;
        }
        // Let real events in (a local server's reply), then let the fake time pass.
        if (events) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (ms > 0) advance(ms);
    }

    std::function<bool()> onTheWire;
    bool passAtOnce = false;

protected:
    qint64 baseUtcMs() const override { return utcMs_ + realUtcMs(); }

private:
    qint64 realUtcMs() const { return real_ ? QDateTime::currentMSecsSinceEpoch() : 0; }

    bool real_ = false;
    SystemClock realClock_;
    qint64 utcMs_;
    qint64 monoMs_ = 0;
};
