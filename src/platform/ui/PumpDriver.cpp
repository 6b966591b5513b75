#include "platform/ui/PumpDriver.h"

#include "platform/EventPump.h"

#include <algorithm>

PumpDriver::PumpDriver(EventPump& pump, QObject* parent) : QObject(parent), pump_(pump) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PumpDriver::onTimeout);
}

void PumpDriver::start() {
    running_ = true;
    timer_.start(0);
}

void PumpDriver::stop() {
    running_ = false;
    timer_.stop();
}

void PumpDriver::onTimeout() {
    const qint64 next = pump_.fireDueAndNext();
    // A handler may have stopped the driver (the program is ending), or restarted it.
    if (running_ && !timer_.isActive())
        timer_.start(int(next < 0 ? kMaxSleepMs : std::min<qint64>(next, kMaxSleepMs)));
}
