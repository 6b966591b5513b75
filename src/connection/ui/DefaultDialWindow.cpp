/*
 * Builds a small dialog whose values travel through form_: openDialog has DefaultDial fill it and
 * copies it into the boxes, and Ok copies the boxes back and hands it to cmdOK_Click. Ok, once
 * accepted, and Cancel both end in closeDialog, which wipes the values, hides the window and runs
 * the owner's callback. The widgets live as long as the window, so it can be opened again and
 * again.
 */
#include "connection/ui/DefaultDialWindow.h"

#include "Context.h"
#include "Sounds.h"
#include "platform/ui/QtWindowPort.h"
#include "ui/DialogLook.h"
#include "ui/EscapeKey.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using DialogLook::control;
using DialogLook::px;

DefaultDialWindow::DefaultDialWindow(Context& ctx, std::function<void()> closed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      ctx_(ctx), closed_(std::move(closed)) {
    setModal(false);
    setObjectName(QStringLiteral("DefaultDial"));
    setWindowTitle(QStringLiteral("Default Dial-Up Settings"));
    setFixedSize(px(5580), px(2295));

    const char* const captions[3] = {"User name:", "Password:", "Phone #:"};
    const char* const labels[3] = {"Label1", "Label2", "Label3"};
    const char* const boxes[3] = {"txtUsername", "txtPassword", "txtPhone"};
    // Addresses of the members, so the loop can set them; the four arrays must keep the same
    // order.
    QLineEdit** fields[3] = {&user_, &password_, &phone_};
    // Rows lie 420 units apart: the labels at 180, 600 and 1020, the boxes 30 higher.
    for (int i = 0; i < 3; ++i) {
        auto* l = control<QLabel>(this, labels[i], 150, 180 + 420 * i, 1200, 285);
        l->setText(QString::fromLatin1(captions[i]));
        l->setTextFormat(Qt::PlainText);
        *fields[i] = control<QLineEdit>(this, boxes[i], 1380, 150 + 420 * i, 3990, 315);
        l->setBuddy(*fields[i]);
    }
    password_->setEchoMode(QLineEdit::Password);
    alwaysUse_ = control<QCheckBox>(this, "AlwaysUse", 150, 1440, 5250, 285);
    alwaysUse_->setText(QStringLiteral("Always Use Default Dial-Up Settings"));
    ok_ = control<QPushButton>(this, "cmdOK", 2700, 1830, 1215, 345);
    ok_->setText(QStringLiteral("Ok"));
    cancel_ = control<QPushButton>(this, "cmdCancel", 4155, 1830, 1215, 345);
    cancel_->setText(QStringLiteral("Cancel"));
    // Buttons in a QDialog are auto-default in Qt, so without this Enter in a box could click one
    // of them.
    for (QPushButton* b : {ok_, cancel_})
        b->setAutoDefault(false);

    connect(ok_, &QPushButton::clicked, this, [this] {
        form_.txtUsername = user_->text();
        form_.txtPassword = password_->text();
        form_.txtPhone = phone_->text();
        form_.AlwaysUse = alwaysUse_->isChecked();
        // When the click is not accepted the dialog stays open with what was typed.
        if (DefaultDial::cmdOK_Click(ctx_, form_)) closeDialog();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { closeDialog(); });
    EscapeKey::makeCancel(ctx_, this, cancel_);
}

void DefaultDialWindow::openDialog() {
    // A blank form first, so nothing from an earlier opening shows through.
    form_ = DefaultDialForm();
    DefaultDial::Form_Load(ctx_, form_);
    user_->setText(form_.txtUsername);
    password_->setText(form_.txtPassword);
    phone_->setText(form_.txtPhone);
    alwaysUse_->setChecked(form_.AlwaysUse);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect screen = s->geometry();
        move(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
    }
    show();
    raise();
    activateWindow();
}

void DefaultDialWindow::closeDialog() {
    // The password stays in the box no longer than the dialog is open.
    password_->clear();
    form_ = DefaultDialForm();
    // Hidden before the callback, which may show another window.
    hide();
    if (closed_) closed_();
}

// Puts the dialog on top again each time it becomes the active window; losing activation does
// nothing.
void DefaultDialWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        General::SetOnTop(ctx_, QtWindowPort::handleOf(this), -1);
}
