#pragma once

#include <QtGlobal>
#include <functional>
#include <limits>
#include <vector>

class Clock;
class PumpTimer;

// The one wait primitive: waits process window and network events and fire the program's
// own timers, so ticks run nested inside every wait, as they did in the original.
class EventPump {
public:
    explicit EventPump(Clock& clock);
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // Processes events until condition() holds or timeoutMs passed (negative: no limit).
    // Returns whether the condition held; false at once when the program is ending.
    bool waitUntil(const std::function<bool()>& condition, qint64 timeoutMs);

    // One pass: pending events, then every due timer.
    void processEvents();

    // Waits for a number of milliseconds, processing events throughout.
    void pauseMs(qint64 ms);

    Clock& clock() const { return clock_; }

    // The program is ending: every wait, the running ones too, returns false from now on and
    // no timer fires again. There is no way back.
    void end();
    bool isEnding() const { return ending_; }

    // For a driver in the application's event loop (outside any wait): fires the due timers and
    // returns the milliseconds to the next due one (negative: none is enabled).
    qint64 fireDueAndNext();

    // Milliseconds to the next due timer (negative: none is enabled); 0 while a job waits for
    // the event loop and nothing holds it back.
    qint64 msToNextDue() const;

    // A wait or a timer's handler is on the stack: a window opened now would nest its loop above
    // it, and the wait could not return until the window closed.
    bool engaged() const { return waitDepth_ > 0 || firing_ > 0; }
    // Runs job where no wait and no handler is below it: at once when none is, else from the
    // event loop once they have returned (in order, each job once).
    void whenIdle(std::function<void()> job);
    // Runs the jobs queued by whenIdle, when nothing is engaged.
    void runIdleJobs();

    // Called whenever a timer's next due moment changes other than by its own firing (enabled,
    // interval changed, locked again after a clock offset change), so a driver sleeping until
    // the next due timer can wake earlier.
    void setScheduleChanged(std::function<void()> changed) { scheduleChanged_ = std::move(changed); }

private:
    friend class PumpTimer;
    void add(PumpTimer* timer);
    void remove(PumpTimer* timer);
    void fireDueTimers();
    bool waitFor(const std::function<bool()>& condition, qint64 timeoutMs);
    qint64 msToNextTimer() const;
    void relockTimers();
    void notifyScheduleChanged();

    Clock& clock_;
    std::vector<PumpTimer*> timers_;
    std::function<void()> scheduleChanged_;
    std::vector<std::function<void()>> idleJobs_;
    int waitDepth_ = 0;
    int firing_ = 0;
    bool inIdleJob_ = false;
    int offsetWatch_ = 0;
    bool ending_ = false;
};

// A timer fired by the EventPump. Unlike QTimer it also fires inside a wait that its own
// handler (or another timer's) is making.
class PumpTimer {
public:
    PumpTimer(EventPump& pump, qint64 intervalMs, std::function<void()> onTick);
    ~PumpTimer();
    PumpTimer(const PumpTimer&) = delete;
    PumpTimer& operator=(const PumpTimer&) = delete;

    void setInterval(qint64 ms);
    qint64 interval() const { return intervalMs_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }

    // Enabling (re)starts the interval from now, as the original's timers did. A timer keeps its
    // phase from then on: each tick is due one interval after the previous one was due, and ticks
    // missed while the thread was busy are skipped, not caught up.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Locks the ticks to the program clock (offset included): each tick is due when the clock
    // reads phaseMs past a multiple of the interval, e.g. 3 ms after every whole second and
    // quarter. The lock follows every change of the clock's offset at once.
    void lockToClock(qint64 phaseMs);
    bool isLocked() const { return locked_; }

    // Nesting depth of running handlers of this timer (0 when none runs).
    int running() const { return running_; }

private:
    friend class EventPump;
    void fire();
    // An enabled timer's interval starts again from now (or from the clock, when locked).
    void restart();
    // Sets the next locked moment to the first one strictly after now (inside its own tick, after
    // the one that fired, when the clock was set back less than a second).
    void relock();

    EventPump& pump_;
    qint64 intervalMs_;
    std::function<void()> onTick_;
    bool enabled_ = false;
    bool singleShot_ = false;
    qint64 dueMs_ = 0;
    int running_ = 0;
    bool locked_ = false;
    qint64 phaseMs_ = 0;
    // A locked timer's next and last moments on the program clock. The monotonic count and the
    // program clock are read apart and cut to milliseconds each, so dueMs_ is only an estimate of
    // dueUtcMs_: the program clock decides.
    qint64 dueUtcMs_ = 0;
    qint64 firedUtcMs_ = std::numeric_limits<qint64>::min();
};
