/*
 * Translates between widgets and native window ids, and pins a window above the others or releases
 * it. Both calls act on the top-level window of the widget they find.
 */
#include "platform/ui/QtWindowPort.h"

#include <QWidget>

WindowHandle QtWindowPort::handleOf(QWidget* window) {
    return window ? WindowHandle(window->window()->winId()) : 0;
}

QWidget* QtWindowPort::windowOf(WindowHandle handle) {
    return handle ? QWidget::find(WId(handle)) : nullptr;
}

// Mode -1 pins and 0 unpins; another mode only shows and raises the window. The show() is also
// needed after a flag change, which leaves the window hidden.
void QtWindowPort::setOnTop(WindowHandle handle, int mode) {
    QWidget* w = windowOf(handle);
    if (!w) return;
    w = w->window();
    if (mode == -1 || mode == 0) {
        const bool top = mode == -1;
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
            // Changing the flags re-creates the native window hidden, where it stood.
            const QPoint at = w->pos();
            w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
            w->move(at);
        }
    }
    w->show();
    w->raise();
}

bool QtWindowPort::isOnTop(WindowHandle handle) const {
    const QWidget* w = windowOf(handle);
    return w && w->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
