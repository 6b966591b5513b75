/*
 * Shows the login window and hands the user's actions to the Login handlers, with st_ as the
 * record both sides share. Form_Load fills st_ first and the widgets are filled from it; from then
 * on a slot puts the input into st_, runs its handler and calls after(), which closes the window
 * or starts the timer as st_ asks. Whether a password is accepted is decided by the handlers.
 */
#include "settings/ui/LoginDialog.h"

#include "Context.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

LoginDialog::LoginDialog(Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      ctx_(ctx) {
    setModal(true);
    setWindowTitle(Login::Caption());
    auto* label1 = new QLabel(QStringLiteral("A Login Password is Required for this User!"), this);
    auto* label2 = new QLabel(QStringLiteral("User:"), this);
    auto* label3 = new QLabel(QStringLiteral("User Password:"), this);
    for (QLabel* l : {label1, label2, label3})
        l->setTextFormat(Qt::PlainText);
    userList_ = new QComboBox(this);
    userList_->setObjectName(QStringLiteral("UserListbox"));
    passBox_ = new QLineEdit(this);
    passBox_->setObjectName(QStringLiteral("UsersPassBox"));
    passBox_->setEchoMode(QLineEdit::Password);
    login_ = new QPushButton(QStringLiteral("Login"), this);
    login_->setDefault(true);
    exit_ = new QPushButton(QStringLiteral("Exit"), this);
    // Without this, Exit would become the default button on getting the focus, and Enter would
    // leave instead of logging in.
    exit_->setAutoDefault(false);
    timer1_ = new QTimer(this);
    timer1_->setSingleShot(true);
    timer1_->setInterval(Login::kTimer1Ms);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0, 1, 2);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(userList_, 1, 1);
    grid->addWidget(label3, 2, 0);
    grid->addWidget(passBox_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(login_);
    buttons->addWidget(exit_);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Must come before the two lines that copy the list and the selection out of st_.
    Login::Form_Load(ctx_, st_);
    userList_->addItems(st_.UserListbox);
    userList_->setCurrentIndex(st_.UserListIndex);
    adjustSize();
    setFixedSize(sizeHint());
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect screen = s->geometry();
        // Needs the size fixed just above: a 300 wide window on a 1920 wide screen goes to x = 960
        // - 150 = 810.
        move(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
    }

    // activated reports the user's choice alone, so the setCurrentIndex above runs no handler.
    connect(userList_, &QComboBox::activated, this, [this](int index) {
        st_.UserListIndex = index;
        Login::UserListbox_Click(ctx_, st_);
        after();
    });
    connect(passBox_, &QLineEdit::textEdited, this, [this](const QString& text) { st_.UsersPassBox = text; });
    connect(login_, &QPushButton::clicked, this, [this] {
        // Read again because textEdited stays silent when code sets the text.
        st_.UsersPassBox = passBox_->text();
        Login::LoginCmd_Click(ctx_, st_);
        after();
        // Refused: the password is typed again over the old one, in its box.
        if (!st_.Closed) {
            passBox_->selectAll();
            passBox_->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(exit_, &QPushButton::clicked, this, [this] {
        Login::ExitCmd_Click(ctx_, st_);
        after();
    });
    connect(timer1_, &QTimer::timeout, this, [this] {
        Login::Timer1_Timer(ctx_, st_);
        after();
    });
    // The selection made while loading may already have chosen a user without a password.
    QTimer::singleShot(0, this, [this] { after(); });
}

// Acts on what a handler left in st_; a slot that runs a handler must end with it, or a close
// request goes unnoticed.
void LoginDialog::after() {
    if (st_.Closed) {
        timer1_->stop();
        accept();
        return;
    }
    // A timer already running is left alone, so further events don't put off its timeout.
    if (st_.Timer1Enabled && !timer1_->isActive()) timer1_->start();
}

void LoginDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The event also comes when the window loses activation; that case is filtered out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Login::Form_Activate(ctx_, st_, quintptr(winId()));
}
