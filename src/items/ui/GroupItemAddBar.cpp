/*
 * Turns clicks, keys, drops and drags on the Auto List bar into calls on GroupItemAdd, which holds
 * the state and makes the decisions. The way back is its changed signal, on which mirror copies
 * the number, the two labels and the enable colour into the widgets. Positions are given in twips
 * and converted by px. Since an add can still be running when the bar is told to close, hiding and
 * deleting are separate steps, and handlers that may have run an add end with closeWhenIdle.
 */
#include "items/ui/GroupItemAddBar.h"

#include "Context.h"
#include "items/GroupItemAdd.h"
#include "platform/ui/QtWindowPort.h"
#include "ui/DialogLook.h"
#include "ui/ImageList.h"
#include "ui/TextFit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <optional>

using namespace AutoList;
using DialogLook::px;

namespace {

QLabel* square(QWidget* parent, int left, int top, const QString& tip) {
    auto* l = new QLabel(parent);
    l->setGeometry(px(left), px(top), px(120), px(120));
    l->setFrameShape(QFrame::Box);
    l->setLineWidth(1);
    l->setToolTip(tip);
    return l;
}

QLabel* label(QWidget* parent, int left, int top, const QString& text, std::optional<QColor> colour) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->move(px(left), px(top));
    if (colour) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, *colour);
        l->setPalette(p);
    }
    // Mouse events pass through to the bar beneath, so moving over a text still reaches
    // mouseMoveEvent.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Room left between the number and the label beside it.
constexpr int kLabelGap = 4;

} // namespace

GroupItemAddBar::GroupItemAddBar(Context& ctx, std::function<AddOutcome(Context&, const QString&)> add)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), ctx_(ctx),
      core_(std::make_unique<GroupItemAdd>(ctx, std::move(add))) {
    setWindowTitle(kCaption);
    setAcceptDrops(true);
    // Without tracking, mouseMoveEvent would come only while a button is held down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(px(kWidthTwips), px(kHeightTwips));
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(8.25);
    setFont(bold);

    auto* shape = new QFrame(this);
    shape->setGeometry(px(15), px(15), px(3420), px(375));
    shape->setFrameShape(QFrame::Box);
    shape->setLineWidth(2);
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);

    labMove_ = square(this, 60, 60, kMoveTip);
    labMove_->setCursor(Qt::SizeAllCursor);
    labMove_->installEventFilter(this);
    labEnable_ = square(this, 60, 210, kEnableTip);
    labEnable_->setAutoFillBackground(true);
    labEnable_->installEventFilter(this);

    labNum_ = label(this, 255, 105, QStringLiteral("0") + kItemsSuffix, std::nullopt);
    labItemListed_ = label(this, 1365, 105, kItemListed, QColor(255, 0, 0));
    labNotListed_ = label(this, 1365, 105, kNotListed, QColor(0, 0, 255));
    // Up to the toolbar: the desktop's bold face is wider than the original's.
    for (QLabel* l : {labItemListed_, labNotListed_}) {
        // Both labels share one place, from 1365 to the toolbar at 2340, which leaves 975 twips
        // for the text.
        l->setFixedSize(px(2340 - 1365), l->sizeHint().height());
        TextFit::fit(l);
        l->hide();
    }

    const QString keys[3] = {kAddAll, kRemoveAll, kExit};
    const QString tips[3] = {kAddAllTip, kRemoveAllTip, kExitTip};
    const QIcon icons[3] = {ImageList::Icon(7), ImageList::Icon(8),
                            style()->standardIcon(QStyle::SP_DialogCloseButton)};
    // Divided after the conversion, so the three buttons are equally wide in whole pixels; if 1050
    // twips come to 70 pixels, each gets 23 and one is left over.
    const int w = px(1050) / 3;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(keys[i]);
        b->setIcon(icons[i]);
        b->setToolTip(tips[i]);
        b->setAutoRaise(true);
        // A click on a button must not take the keyboard from the bar, which listens for the
        // numeric-pad keys.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(px(2340) + i * w, px(30), w, px(330));
        // A copy for the lambda to keep, as the keys array is gone once the constructor returns.
        const QString key = keys[i];
        connect(b, &QToolButton::clicked, this, [this, key] { click(key); });
        buttons_[i] = b;
    }
    // Below the visible height: it holds the keyboard focus during a drag.
    dummy_ = new QPushButton(this);
    dummy_->move(px(1185), px(870));
    dummy_->installEventFilter(this);

    // Without a parent the rubber band is a window of its own and can be drawn outside the bar.
    // For the same reason no parent deletes it, and the destructor has to.
    outline_ = new QRubberBand(QRubberBand::Rectangle);

    connect(core_.get(), &GroupItemAdd::changed, this, &GroupItemAddBar::mirror);
    connect(core_.get(), &GroupItemAdd::closeRequested, this, [this] {
        hide();
        outline_->hide();
        closeWhenIdle();
    });
}

GroupItemAddBar::~GroupItemAddBar() {
    delete outline_;
    // Cleared only while it still names this bar, so a handle stored for another bar stays.
    if (ctx_.items.GroupAddHwnd == QtWindowPort::handleOf(this)) ctx_.items.GroupAddHwnd = 0;
}

QToolButton* GroupItemAddBar::button(const QString& key) const {
    for (QToolButton* b : buttons_)
        if (b->objectName() == key) return b;
    return nullptr;
}

bool GroupItemAddBar::closed() const {
    return core_->closed();
}

void GroupItemAddBar::showBar() {
    if (core_->closed()) return;
    if (!loaded_) {
        // Set before the loading steps, so a showBar that comes in while they run does not load a
        // second time.
        loaded_ = true;
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        move(screen ? core_->Place(size(), screen->size()) : core_->Place());
        // The core is given the window handle before Form_Load runs, and the bar has its place
        // before it is first shown.
        core_->setWindow(QtWindowPort::handleOf(this));
        core_->Form_Load();
        mirror();
    }
    show();
    raise();
    activateWindow();
}

void GroupItemAddBar::mirror() {
    // Up to "Item Listed" while that shows, else up to the toolbar; a long number's face gives
    // way rather than run into the label beside it.
    const bool listed = core_->itemListedVisible || core_->notListedVisible;
    // Starts again from the bar's own face; otherwise the smaller one fitted to a long number
    // would stay on for a short one.
    labNum_->setFont(font());
    labNum_->setText(core_->labNum);
    labNum_->adjustSize();
    // The number starts at 255, so it has 1365 - 255 = 1110 twips beside a visible label and 2340
    // - 255 = 2085 without one, less the gap in pixels.
    labNum_->resize(px((listed ? 1365 : 2340) - 255) - kLabelGap, labNum_->height());
    TextFit::fit(labNum_);
    labItemListed_->setVisible(core_->itemListedVisible);
    labNotListed_->setVisible(core_->notListedVisible);
    QPalette p = labEnable_->palette();
    p.setColor(QPalette::Window, core_->enableOn ? QColor(0, 255, 0) : QColor(255, 0, 0));
    labEnable_->setPalette(p);
}

void GroupItemAddBar::click(const QString& key) {
    core_->Toolbar1_ButtonClick(key);
    closeWhenIdle();
}

// Asks for deletion only when the core is closed and no add is running. deleteLater leaves the
// object alive until control is back in the event loop, so the handler that called this can still
// finish; asking twice still deletes once.
void GroupItemAddBar::closeWhenIdle() {
    // An add of the bar's own is still on the stack below us: the outermost handler comes back
    // here when it returns.
    if (core_->closed() && !core_->running()) deleteLater();
}

void GroupItemAddBar::keyPressEvent(QKeyEvent* event) {
    // Only keys of the numeric pad count: the plus of the main keyboard goes to the default
    // handling.
    if (!event->modifiers().testFlag(Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Asterisk:
        core_->Form_KeyDown(GroupItemAdd::PadKey::Star);
        break;
    case Qt::Key_Plus:
        core_->Form_KeyDown(GroupItemAdd::PadKey::Plus);
        break;
    case Qt::Key_Minus:
        core_->Form_KeyDown(GroupItemAdd::PadKey::Minus);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // "Exit" may have been pressed while the key's own work was running, and its closeWhenIdle
    // then found the bar busy.
    closeWhenIdle();
}

void GroupItemAddBar::mouseMoveEvent(QMouseEvent* event) {
    core_->Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

void GroupItemAddBar::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) event->acceptProposedAction();
}

void GroupItemAddBar::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    QString text;
    // Addresses win over plain text, and only the first of several is taken.
    if (data->hasUrls() && !data->urls().isEmpty())
        text = data->urls().first().toString();
    else if (data->hasText())
        text = data->text();
    event->acceptProposedAction();
    core_->Form_OLEDragDrop(text);
}

bool GroupItemAddBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dummy_ && event->type() == QEvent::KeyPress) {
        // The bar sees the keys before its controls.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (watched == labEnable_ && event->type() == QEvent::MouseButtonPress) {
        core_->labEnable_Click();
        return true;
    }
    // Everything below concerns the move square; events of the other watched widgets go on as
    // usual.
    if (watched != labMove_) return QWidget::eventFilter(watched, event);
    // The cast holds only for mouse events, so me is used in the three mouse cases alone.
    auto* me = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton) break;
        dragging_ = true;
        core_->DragStart(me->globalPosition().toPoint(), frameGeometry());
        // During the drag only the outline moves; the bar stays where it is until the button is
        // released.
        outline_->setGeometry(frameGeometry());
        outline_->show();
        return true;
    case QEvent::MouseMove:
        if (!dragging_ || !(me->buttons() & Qt::LeftButton)) break;
        outline_->setGeometry(core_->DragMove(me->globalPosition().toPoint()));
        // Key presses during the drag then go to dummy_, whose filter above hands them to
        // keyPressEvent.
        dummy_->setFocus();
        return true;
    case QEvent::MouseButtonRelease: {
        if (!dragging_) break;
        dragging_ = false;
        outline_->hide();
        const QScreen* s = screen();
        // Without a screen the core is given an invalid size in place of the screen's.
        const QSize whole = s ? s->geometry().size() : QSize();
        move(core_->DragEnd(me->globalPosition().toPoint(), whole));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
