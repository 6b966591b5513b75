#pragma once

#include <QtGlobal>
#include <functional>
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

private:
    friend class PumpTimer;
    void add(PumpTimer* timer);
    void remove(PumpTimer* timer);
    void fireDueTimers();
    qint64 msToNextTimer() const;

    Clock& clock_;
    std::vector<PumpTimer*> timers_;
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
    bool isSingleShot() const { return singleShot_; }

    // Enabling (re)starts the interval from now, as the original's timers did.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Nesting depth of running handlers of this timer (0 when none runs).
    int running() const { return running_; }

private:
    friend class EventPump;
    void fire();

    EventPump& pump_;
    qint64 intervalMs_;
    std::function<void()> onTick_;
    bool enabled_ = false;
    bool singleShot_ = false;
    qint64 dueMs_ = 0;
    int running_ = 0;
};
