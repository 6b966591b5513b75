#pragma once

#include "platform/WindowPort.h"

class QWidget;

// Keep-on-top for the windows the program owns. A WindowHandle names a top-level QWidget by its
// native window id (QWidget::winId()); handleOf() gives it and setOnTop() finds the widget again
// with QWidget::find(), so a handle of a window that is gone names nothing and is ignored.
// Handles of windows of other programs are ignored too.
class QtWindowPort : public WindowPort {
public:
    static WindowHandle handleOf(QWidget* window);
    static QWidget* windowOf(WindowHandle handle);

    void setOnTop(WindowHandle window, int mode) override;
    bool isOnTop(WindowHandle window) const override;
};
