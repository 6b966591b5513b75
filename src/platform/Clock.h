#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>

class QTimer;

// The one source of time. Every instant the program reads goes through it, so the clock
// synchronisation can set an offset instead of stepping the machine's clock.
class Clock {
public:
    virtual ~Clock() = default;

    // Current instant, UTC milliseconds since the epoch, offset included.
    qint64 nowUtcMs() const { return baseUtcMs() + offsetMs_; }
    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowUtcMs(), Qt::UTC); }

    // Milliseconds on a steady count that never jumps (not affected by the offset).
    virtual qint64 monotonicMs() const = 0;

    // Blocks the thread; processes no events.
    virtual void sleepMs(qint64 ms) = 0;

    // Lets up to ms pass while the event loop may take events (used by EventPump between passes).
    virtual void idleFor(qint64 ms) = 0;

    qint64 offsetMs() const { return offsetMs_; }
    // Tells every offset watcher when the offset changes, so timers locked to the program
    // clock's seconds follow it at once.
    void setOffsetMs(qint64 ms);

    // Called after each change of the offset; the id removes the watcher again.
    int watchOffset(std::function<void()> changed);
    void unwatchOffset(int id);

protected:
    virtual qint64 baseUtcMs() const = 0;

private:
    qint64 offsetMs_ = 0;
    int nextWatchId_ = 1;
    std::map<int, std::function<void()>> offsetWatchers_;
};

class SystemClock : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    qint64 monotonicMs() const override;
    void sleepMs(qint64 ms) override;
    void idleFor(qint64 ms) override;

protected:
    qint64 baseUtcMs() const override;

private:
    // Wakes an idle slice; one for all slices, made by the first thread that idles.
    std::unique_ptr<QTimer> wake_;
};
