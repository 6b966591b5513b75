#pragma once

#include <QSize>
#include <QtGlobal>

// Synthesised keyboard and mouse input for the connect macro, with a watch on the Esc key.
class InputPlayer {
public:
    virtual ~InputPlayer() = default;

    // Whether input can be synthesised at all (no X server with XTest, or a Wayland session: no).
    virtual bool available() = 0;
    virtual QSize screenPixels() = 0;
    // A key press or release of a Windows virtual-key code, in the current keyboard layout.
    virtual void key(int virtualKey, bool down) = 0;
    // An absolute move in the 0-65535 units of the recorded screen, scaled by fx and fy.
    virtual void moveAbsolute(qint64 x, qint64 y, qint64 fx, qint64 fy) = 0;
    // A button change with a Windows mouse-event flag (2/4 left, 8/16 right, 32/64 middle).
    virtual void button(int flag) = 0;
    // An Esc pressed by the user (not sent by the player) since the last query or clearing.
    virtual bool escapePressed() = 0;
    // Forgets every key press seen so far; the Esc watch runs from here until finish().
    virtual void clearKeyStates() = 0;
    // The playback is over: the Esc watch stops.
    virtual void finish() {}
};
