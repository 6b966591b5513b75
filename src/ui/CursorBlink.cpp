/*
 * Stops the blinking of text cursors once input has been quiet for a while and restores it at the
 * next input. The filter on the application calls wake and restarts quiet_, whose time-out calls
 * rest. resting_ lets each of the two act only after the other.
 */
#include "ui/CursorBlink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

// The flash time is read before rest can set it to 0, as wake restores this value.
CursorBlinkRest::CursorBlinkRest(QObject* parent, int restAfterMs)
    : QObject(parent), flashTime_(QGuiApplication::styleHints()->cursorFlashTime()) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(restAfterMs);
    connect(&quiet_, &QTimer::timeout, this, &CursorBlinkRest::rest);
    qApp->installEventFilter(this);
    quiet_.start();
}

CursorBlinkRest::~CursorBlinkRest() {
    qApp->removeEventFilter(this);
    wake();
}

bool CursorBlinkRest::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
        wake();
        // A timer restarted per key: only the spell after the last one counts.
        quiet_.start();
        break;
    default:
        break;
    }
    return false;
}

void CursorBlinkRest::rest() {
    if (resting_) return;
    resting_ = true;
    // A flash time of 0 shows the cursor without blinking.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CursorBlinkRest::wake() {
    if (!resting_) return;
    resting_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
}
