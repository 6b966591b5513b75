#pragma once

#include "settings/NewSetupForm.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
struct Context;

// The first-run wizard: a thin modal window over the wizard's handlers, centred and kept on
// top. It takes the keyboard when shown, the focus in each page's first field. It has no close
// box; it closes by "Getting Started" or "Exit" (Esc acts as Finish, then Exit). Enter presses
// the page's default button: Next, then Finish.
class NewSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewSetupDialog(Context& ctx, QWidget* parent = nullptr);

    const NewSetupState& state() const { return st_; }
    QStackedWidget* pages() const { return pages_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* finishButton() const { return finish_; }
    QPushButton* gettingStartedButton() const { return getStart_; }
    QLineEdit* userBox() const { return id_; }
    QLineEdit* passBox() const { return pass_; }
    QLineEdit* confirmBox() const { return confirm_; }
    QCheckBox* reqPassword() const { return reqPassword_; }
    QRadioButton* connectionOption(int index) const;
    QComboBox* entryList() const { return dunBox_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override {}

private:
    void take();
    void show_();
    // The page's first field; on a page without one, the button that goes on.
    QWidget* firstField() const;

    Context& ctx_;
    NewSetupState st_;
    QStackedWidget* pages_;
    QLineEdit* id_;
    QLineEdit* pass_;
    QLineEdit* confirm_;
    QCheckBox* reqPassword_;
    QButtonGroup* adType_;
    QLabel* dunLab_;
    QComboBox* dunBox_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* finish_;
    QPushButton* getStart_;
    int focusedPage_ = -1;
};
