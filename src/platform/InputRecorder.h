#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

// One input event as the recorder saw it, already in the macro file's terms: the window message
// (256/257 keys, 260/261 with Alt, 512 motion, 513/514, 516/517, 519/520 buttons, 522 wheel),
// its two parameters, the server's time stamp in milliseconds and the receiving window (0 here).
struct RecordedInput {
    qint32 message = 0;
    qint32 paramL = 0;
    qint32 paramH = 0;
    quint32 timeMs = 0;
    qint32 window = 0;
};

// Records the user's keyboard and mouse input for the connect macro. The ending keys (Esc and
// the two Super keys) are delivered as key-downs like any other; the caller decides that they end it.
class InputRecorder {
public:
    virtual ~InputRecorder() = default;

    // Starts delivering events to onEvent; false, with the reason in why, when input cannot be
    // recorded here (no RECORD extension, a Wayland session).
    virtual bool start(std::function<void(const RecordedInput&)> onEvent, QString* why) = 0;
    // Stops delivering; safe to call when not recording.
    virtual void stop() = 0;
    virtual QSize screenPixels() = 0;
};
