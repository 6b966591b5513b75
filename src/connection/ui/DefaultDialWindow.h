#pragma once

#include "connection/DefaultDial.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
struct Context;

// The default dial-up settings: a small fixed modeless dialog, on top, without a close box or
// task-bar entry; Esc is its Cancel. Whenever it closes it runs closed (the settings dialog shows
// itself again).
class DefaultDialWindow : public QDialog {
    Q_OBJECT
public:
    DefaultDialWindow(Context& ctx, std::function<void()> closed, QWidget* parent = nullptr);

    // Loads the boxes afresh and shows the dialog centred on the screen.
    void openDialog();

    QLineEdit* usernameBox() const { return user_; }
    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* phoneBox() const { return phone_; }
    QCheckBox* alwaysUseBox() const { return alwaysUse_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;
    void reject() override {} // only its buttons close it

private:
    void closeDialog();

    Context& ctx_;
    std::function<void()> closed_;
    DefaultDialForm form_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* phone_;
    QCheckBox* alwaysUse_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
