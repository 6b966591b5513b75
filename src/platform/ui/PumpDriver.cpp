#include "platform/ui/PumpDriver.h"

#include "platform/EventPump.h"

#include <algorithm>

PumpDriver::PumpDriver(EventPump& pump, QObject* parent) : QObject(parent), pump_(pump) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PumpDriver::onTimeout);
    pump_.setScheduleChanged([this] {
        if (running_) arm(pump_.msToNextDue());
    });
}

PumpDriver::~PumpDriver() {
    pump_.setScheduleChanged({});
}

void PumpDriver::start() {
    running_ = true;
    timer_.start(0);
}

void PumpDriver::stop() {
    running_ = false;
    timer_.stop();
}

void PumpDriver::arm(qint64 nextMs) {
    // No enabled timer: nothing to wake for until one is enabled (the hook arms then).
    if (nextMs < 0) {
        timer_.stop();
        return;
    }
    timer_.start(int(std::min<qint64>(nextMs, kMaxSleepMs)));
}

void PumpDriver::onTimeout() {
    const qint64 next = pump_.fireDueAndNext();
    // A handler may have stopped the driver (the program is ending).
    if (running_) arm(next);
}
