#pragma once

#include <QtGlobal>

using WindowHandle = quintptr;

// What the core asks of windows it does not own.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    // mode true (-1): topmost; 0: not topmost; any other: bring to the top of the ordinary
    // windows. The window is shown, never moved or resized.
    virtual void setOnTop(WindowHandle window, int mode) = 0;
    // Whether the window is topmost now.
    virtual bool isOnTop(WindowHandle window) const = 0;
};
