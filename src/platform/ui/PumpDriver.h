#pragma once

#include <QObject>
#include <QTimer>

class EventPump;

// Fires the EventPump's due timers from the Qt event loop, so the program's own timers run
// between waits too, and inside modal dialogs' loops. A precise single-shot QTimer is re-armed
// for the next due timer, at most kMaxSleepMs ahead so that a timer enabled meanwhile is seen.
class PumpDriver : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSleepMs = 20;

    explicit PumpDriver(EventPump& pump, QObject* parent = nullptr);
    void start();
    void stop();
    bool isActive() const { return running_; }

private:
    void onTimeout();

    EventPump& pump_;
    QTimer timer_;
    bool running_ = false;
};
