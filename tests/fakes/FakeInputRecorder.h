#pragma once

#include "platform/InputRecorder.h"

// Hands the test's events to whoever started it; can refuse to start, as a session without
// RECORD does. Events fed after stop() still reach the sink, as a late X reply would.
class FakeInputRecorder : public InputRecorder {
public:
    bool refuse = false;
    QString reason;
    QSize screen{1024, 768};
    int starts = 0;
    int stops = 0;
    bool running = false;

    bool start(std::function<void(const RecordedInput&)> onEvent, QString* why) override {
        ++starts;
        if (refuse) {
            if (why) *why = reason;
            return false;
        }
        sink_ = std::move(onEvent);
        running = true;
        return true;
    }
    void stop() override {
        ++stops;
        running = false;
    }
    QSize screenPixels() override { return screen; }

    void feed(const RecordedInput& e) {
        if (sink_) sink_(e);
    }

private:
    std::function<void(const RecordedInput&)> sink_;
};
