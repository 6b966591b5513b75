#pragma once

#include "platform/InputRecorder.h"

#include <memory>

// Records the user's keyboard and mouse through XRecord, on two connections of its own to the X
// server, read as they arrive through a socket notifier. Esc and the Super keys are grabbed on the
// root window while it records, so they end the recording without reaching another program
// (Esc with Alt is not grabbed). Under Wayland, or without RECORD, it does not start.
class X11InputRecorder : public InputRecorder {
public:
    X11InputRecorder();
    ~X11InputRecorder() override;

    bool start(std::function<void(const RecordedInput&)> onEvent, QString* why) override;
    void stop() override;
    QSize screenPixels() override;

    // The Windows virtual-key code of an X keysym, by the player's table; 0 for none.
    static int virtualKeyFor(unsigned long keysym);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
