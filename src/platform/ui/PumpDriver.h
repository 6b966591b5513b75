#pragma once

#include <QObject>
#include <QTimer>

class EventPump;

// Fires the EventPump's due timers from the Qt event loop, so the program's own timers run
// between waits too, and inside modal dialogs' loops. A precise single-shot QTimer is armed for
// the next due timer and re-armed whenever the pump's schedule changes, so an idle program
// sleeps until then instead of polling.
class PumpDriver : public QObject {
    Q_OBJECT
public:
    // Longest single sleep; only a backstop, the schedule hook re-arms earlier.
    static constexpr int kMaxSleepMs = 60'000;

    explicit PumpDriver(EventPump& pump, QObject* parent = nullptr);
    ~PumpDriver() override;
    void start();
    void stop();
    bool isActive() const { return running_; }

private:
    void onTimeout();
    void arm(qint64 nextMs);

    EventPump& pump_;
    QTimer timer_;
    bool running_ = false;
};
