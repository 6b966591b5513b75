#include "items/ui/PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PaintPacer::PaintPacer(QWidget& window, std::function<bool()> busy, int intervalMs)
    : QObject(&window), window_(window), busy_(std::move(busy)), intervalMs_(intervalMs) {
    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, &PaintPacer::resend);
    window_.installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
    // Qt paints a window's dirty widgets when its posted update request arrives; it posts no
    // other request until that one is handled, so holding it back holds back the paint, and
    // what is marked dirty meanwhile waits for it.
    if (watched != &window_ || event->type() != QEvent::UpdateRequest) return false;
    if (later_.isActive()) return true;
    const qint64 since = last_.isValid() ? last_.elapsed() : intervalMs_;
    if (since < intervalMs_ && busy_ && busy_()) {
        ++deferred_;
        later_.start(int(intervalMs_ - since));
        return true;
    }
    ++painted_;
    last_.start();
    return false;
}

void PaintPacer::resend() {
    QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
