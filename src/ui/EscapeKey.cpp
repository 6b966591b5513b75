/*
 * Makes a plain Esc in a window click its cancel button, or cancel an automatic dial-up while one
 * runs. makeCancel hangs the filter on the window as its child, so it goes with the window; ctx
 * must outlive both.
 */
#include "ui/EscapeKey.h"

#include "Context.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

class EscapeFilter : public QObject {
public:
    EscapeFilter(Context& ctx, QWidget* window, QAbstractButton* cancel)
        : QObject(window), ctx_(ctx), window_(window), cancel_(cancel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        ConnectionState& c = ctx_.connection;
        if (c.AutoDialBusy)
            c.DialCancel = true;
        else if (cancel_ && cancel_->isVisible() && cancel_->isEnabled())
            cancel_->click();
        // Esc is taken even when nothing was clicked, so a dialog's own handling does not close
        // it.
        return true;
    }

private:
    Context& ctx_;
    QWidget* window_;
    // Becomes null if the button is deleted before the window.
    QPointer<QAbstractButton> cancel_;
};

} // namespace

namespace EscapeKey {

void makeCancel(Context& ctx, QWidget* window, QAbstractButton* cancel) {
    window->installEventFilter(new EscapeFilter(ctx, window, cancel));
}

} // namespace EscapeKey
