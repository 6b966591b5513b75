#pragma once

#include "settings/LoginGate.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
struct Context;

// The login gate: a thin modal window over the gate's handlers, centred and kept on top. It has
// no close box; Esc does nothing. It closes by Login, by Exit or by its 10 ms timer.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(Context& ctx, QWidget* parent = nullptr);

    QComboBox* userList() const { return userList_; }
    QLineEdit* passBox() const { return passBox_; }
    QPushButton* loginButton() const { return login_; }
    QPushButton* exitButton() const { return exit_; }
    const LoginState& state() const { return st_; }

protected:
    void changeEvent(QEvent* event) override;
    void reject() override {}

private:
    void after();

    Context& ctx_;
    LoginState st_;
    QComboBox* userList_;
    QLineEdit* passBox_;
    QPushButton* login_;
    QPushButton* exit_;
    QTimer* timer1_;
};
