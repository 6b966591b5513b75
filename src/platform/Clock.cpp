/*
 * Supplies wall time, a steady count and two ways of waiting. Only wall time carries the
 * adjustable offset, whose changes are passed on to registered watchers.
 */
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {
QElapsedTimer& steady() {
    // A function-local static is initialised once, even with several threads, so all SystemClock
    // objects share one starting point.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

void Clock::setOffsetMs(qint64 ms) {
    if (ms == offsetMs_) return;
    offsetMs_ = ms;
    // A watcher may remove itself (or another) while being told: work on a copy.
    const auto watchers = offsetWatchers_;
    // The id is looked up again before each call, so a watcher removed by an earlier one is not
    // called. Ids count upwards and are not reused.
    for (const auto& [id, changed] : watchers)
        if (offsetWatchers_.count(id)) changed();
}

int Clock::watchOffset(std::function<void()> changed) {
    const int id = nextWatchId_++;
    offsetWatchers_.emplace(id, std::move(changed));
    return id;
}

void Clock::unwatchOffset(int id) {
    offsetWatchers_.erase(id);
}

SystemClock::SystemClock() {
    steady();
}

SystemClock::~SystemClock() = default;

qint64 SystemClock::baseUtcMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const {
    return steady().elapsed();
}

void SystemClock::sleepMs(qint64 ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void SystemClock::idleFor(qint64 ms) {
    // Without an application object there are no events to wait for, so this plainly sleeps.
    if (ms <= 0 || !QCoreApplication::instance()) {
        sleepMs(ms);
        return;
    }
    // Wait for the next event, but no longer than ms.
    if (!wake_) {
        wake_ = std::make_unique<QTimer>();
        wake_->setTimerType(Qt::PreciseTimer);
        wake_->setSingleShot(true);
    }
    // A QTimer may only be started from its own thread, so other threads use a temporary one.
    if (wake_->thread() != QThread::currentThread()) {
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        wake.setSingleShot(true);
        wake.start(static_cast<int>(ms));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    wake_->start(static_cast<int>(ms));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // An event may end the wait early; the timer must not fire into a later slice.
    wake_->stop();
}
