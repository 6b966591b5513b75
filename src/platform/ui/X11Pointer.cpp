/*
 * Moves the pointer near the top left corner through Qt's own X connection. It gives up with false
 * unless Qt runs on xcb and the server has XTest.
 */
#include "platform/ui/X11Pointer.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace X11Pointer {

int toPixels(int normalised, int pixels) {
    // Multiplied in 64 bits against overflow, then cut to a whole pixel: 1000 on a side of 1920
    // gives 1920000 / 65535 = 29.
    return int((qint64(normalised) * pixels) / 65535);
}

bool moveNearTopLeft() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return false;
    const int screen = DefaultScreen(display);
    const int x = toPixels(1000, DisplayWidth(display, screen));
    const int y = toPixels(1000, DisplayHeight(display, screen));
    XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
    // Sends the queued motion at once, without waiting for the server.
    XFlush(display);
    return true;
}

} // namespace X11Pointer
