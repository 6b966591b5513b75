#pragma once

#include "platform/Clock.h"

#include <QCoreApplication>

// A clock whose waits let their time pass at once, for programs whose pauses are part of the
// work (the updater's, the uninstaller's) but need not hold a test up.
class PassingClock : public Clock {
public:
    qint64 monotonicMs() const override { return ms_; }
    void sleepMs(qint64 ms) override { ms_ += qMax<qint64>(0, ms); }
    void idleFor(qint64 ms) override {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ms_ += qMax<qint64>(0, ms);
    }
    qint64 waitedMs() const { return ms_; }

protected:
    qint64 baseUtcMs() const override { return 1'700'000'000'000 + ms_; }

private:
    qint64 ms_ = 0;
};
