#include "platform/EventPump.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

namespace {
constexpr qint64 kIdleSliceMs = 10;
}

EventPump::EventPump(Clock& clock) : clock_(clock) {
    offsetWatch_ = clock_.watchOffset([this] { relockTimers(); });
}

EventPump::~EventPump() {
    clock_.unwatchOffset(offsetWatch_);
    for (PumpTimer* t : timers_)
        t->enabled_ = false;
}

void EventPump::relockTimers() {
    for (PumpTimer* t : timers_)
        if (t->enabled_ && t->locked_) t->relock();
    notifyScheduleChanged();
}

void EventPump::notifyScheduleChanged() {
    if (scheduleChanged_) scheduleChanged_();
}

qint64 EventPump::msToNextDue() const {
    if (!idleJobs_.empty() && !engaged() && !ending_ && !inIdleJob_) return 0;
    const qint64 next = msToNextTimer();
    return next == std::numeric_limits<qint64>::max() ? -1 : next;
}

void EventPump::add(PumpTimer* timer) {
    timers_.push_back(timer);
}

void EventPump::remove(PumpTimer* timer) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void EventPump::processEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    fireDueTimers();
    runIdleJobs();
}

void EventPump::whenIdle(std::function<void()> job) {
    if (ending_) return;
    if (!engaged()) {
        job();
        return;
    }
    idleJobs_.push_back(std::move(job));
}

void EventPump::runIdleJobs() {
    // A job may open a window with a loop of its own (the first-run wizard): the ticks go on in
    // it, the jobs after it wait until it has returned.
    if (inIdleJob_) return;
    while (!idleJobs_.empty() && !engaged() && !ending_) {
        std::function<void()> job = std::move(idleJobs_.front());
        idleJobs_.erase(idleJobs_.begin());
        inIdleJob_ = true;
        notifyScheduleChanged();
        job();
        inIdleJob_ = false;
    }
}

void EventPump::end() {
    ending_ = true;
    for (PumpTimer* t : timers_)
        t->enabled_ = false;
}

void EventPump::fireDueTimers() {
    if (ending_) return;
    // A handler may enable, disable or destroy timers: take a snapshot and check each again.
    const std::vector<PumpTimer*> snapshot = timers_;
    for (PumpTimer* t : snapshot) {
        if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
        if (t->enabled_ && clock_.monotonicMs() >= t->dueMs_) t->fire();
    }
}

qint64 EventPump::msToNextTimer() const {
    qint64 best = std::numeric_limits<qint64>::max();
    const qint64 now = clock_.monotonicMs();
    for (const PumpTimer* t : timers_)
        if (t->enabled_) best = std::min(best, std::max<qint64>(0, t->dueMs_ - now));
    return best;
}

qint64 EventPump::fireDueAndNext() {
    fireDueTimers();
    runIdleJobs();
    return msToNextDue();
}

bool EventPump::waitUntil(const std::function<bool()>& condition, qint64 timeoutMs) {
    ++waitDepth_;
    const bool held = waitFor(condition, timeoutMs);
    --waitDepth_;
    // The jobs kept back by this wait may run now: wake the driver for them.
    if (!engaged() && !idleJobs_.empty()) notifyScheduleChanged();
    return held;
}

bool EventPump::waitFor(const std::function<bool()>& condition, qint64 timeoutMs) {
    const qint64 start = clock_.monotonicMs();
    for (;;) {
        if (ending_) return false;
        processEvents();
        if (ending_) return false;
        if (condition()) return true;
        const qint64 elapsed = clock_.monotonicMs() - start;
        if (timeoutMs >= 0 && elapsed >= timeoutMs) return false;
        qint64 slice = std::min(kIdleSliceMs, msToNextTimer());
        if (timeoutMs >= 0) slice = std::min(slice, timeoutMs - elapsed);
        clock_.idleFor(std::max<qint64>(1, slice));
    }
}

void EventPump::pauseMs(qint64 ms) {
    waitUntil([] { return false; }, ms);
}

PumpTimer::PumpTimer(EventPump& pump, qint64 intervalMs, std::function<void()> onTick)
    : pump_(pump), intervalMs_(intervalMs), onTick_(std::move(onTick)) {
    pump_.add(this);
}

PumpTimer::~PumpTimer() {
    pump_.remove(this);
}

void PumpTimer::setInterval(qint64 ms) {
    intervalMs_ = ms;
    restart();
}

void PumpTimer::setEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void PumpTimer::restart() {
    if (!enabled_) return;
    if (locked_)
        relock();
    else
        dueMs_ = pump_.clock().monotonicMs() + intervalMs_;
    pump_.notifyScheduleChanged();
}

void PumpTimer::lockToClock(qint64 phaseMs) {
    locked_ = true;
    phaseMs_ = phaseMs;
    if (enabled_) {
        relock();
        pump_.notifyScheduleChanged();
    }
}

void PumpTimer::relock() {
    const Clock& clock = pump_.clock();
    if (intervalMs_ <= 0) {
        dueMs_ = clock.monotonicMs();
        return;
    }
    // Read the program clock afresh each time: an offset change or a step of the system clock
    // moves the next tick onto the new seconds.
    const qint64 utc = clock.nowUtcMs();
    const qint64 mono = clock.monotonicMs();
    qint64 ahead = (phaseMs_ - utc) % intervalMs_;
    if (ahead <= 0) ahead += intervalMs_;
    qint64 due = utc + ahead;
    // Set back by less than a second from inside this timer's own tick (the synchronisation), the
    // clock would bring back moments that have fired and start them inside that tick: the next
    // tick waits until the clock is past them.
    if (running_ > 0 && due <= firedUtcMs_ && firedUtcMs_ - due < 1000) due = firedUtcMs_ + intervalMs_;
    dueUtcMs_ = due;
    dueMs_ = mono + (due - utc);
}

void PumpTimer::fire() {
    // The next tick keeps the phase: a handler that waits longer than its interval sees the
    // next tick inside its wait, and a late pump skips the missed ticks instead of bursting.
    if (singleShot_) {
        enabled_ = false;
    } else if (locked_ && intervalMs_ > 0) {
        const qint64 utc = pump_.clock().nowUtcMs();
        const qint64 mono = pump_.clock().monotonicMs();
        if (utc < dueUtcMs_) {
            // The monotonic estimate ran ahead of the program clock by a fraction: not yet. When
            // the clock is more than an interval short, the machine's clock was set back: the
            // ticks follow it.
            if (dueUtcMs_ - utc > intervalMs_)
                relock();
            else
                dueMs_ = mono + (dueUtcMs_ - utc);
            return;
        }
        // This tick is for the latest moment reached; the next one is the moment after it.
        firedUtcMs_ = dueUtcMs_ + (utc - dueUtcMs_) / intervalMs_ * intervalMs_;
        dueUtcMs_ = firedUtcMs_ + intervalMs_;
        dueMs_ = mono + (dueUtcMs_ - utc);
    } else if (intervalMs_ <= 0) {
        dueMs_ = pump_.clock().monotonicMs();
    } else {
        const qint64 now = pump_.clock().monotonicMs();
        dueMs_ += intervalMs_;
        if (dueMs_ <= now) dueMs_ += ((now - dueMs_) / intervalMs_ + 1) * intervalMs_;
    }
    // The driver wakes for the next due timer while this handler runs, so a tick comes on time
    // in any event loop the handler enters, not only in a wait's.
    pump_.notifyScheduleChanged();
    ++running_;
    ++pump_.firing_;
    onTick_();
    --pump_.firing_;
    --running_;
    if (!pump_.engaged() && !pump_.idleJobs_.empty()) pump_.notifyScheduleChanged();
}
