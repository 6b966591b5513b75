#include "ui/EscapeKey.h"

#include "Context.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

namespace {

class EscapeFilter : public QObject {
public:
    EscapeFilter(Context& ctx, QDialog* dialog, QAbstractButton* cancel)
        : QObject(dialog), ctx_(ctx), dialog_(dialog), cancel_(cancel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dialog_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        ConnectionState& c = ctx_.connection;
        if (c.AutoDialBusy)
            c.DialCancel = true;
        else if (cancel_ && cancel_->isVisible() && cancel_->isEnabled())
            cancel_->click();
        return true;
    }

private:
    Context& ctx_;
    QDialog* dialog_;
    QPointer<QAbstractButton> cancel_;
};

} // namespace

namespace EscapeKey {

void makeCancel(Context& ctx, QDialog* dialog, QAbstractButton* cancel) {
    dialog->installEventFilter(new EscapeFilter(ctx, dialog, cancel));
}

} // namespace EscapeKey
