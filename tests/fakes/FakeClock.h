#pragma once

#include "platform/Clock.h"

// A clock that moves only when told to (and by the time a wait lets pass).
class FakeClock : public Clock {
public:
    explicit FakeClock(qint64 startUtcMs = 1'700'000'000'000) : utcMs_(startUtcMs) {}

    void advance(qint64 ms)
    {
        utcMs_ += ms;
        monoMs_ += ms;
    }
    void setUtc(const QDateTime& utc) { utcMs_ = utc.toMSecsSinceEpoch(); }

    qint64 monotonicMs() const override { return monoMs_; }
    void sleepMs(qint64 ms) override
    {
        if (ms > 0)
            advance(ms);
    }
    void idleFor(qint64 ms) override;

protected:
    qint64 baseUtcMs() const override { return utcMs_; }

private:
    qint64 utcMs_;
    qint64 monoMs_ = 0;
};
