#pragma once

#include "bidding/AlarmForm.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
struct Context;

// The Alarm dialog: the default alarm word's boxes and minutes. "Exit" is its only way out and
// closes only with valid minutes.
class AlarmDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlarmDialog(Context& ctx, QWidget* parent = nullptr);

    // Escape and the window manager's close do nothing: the dialog has no close box.
    void reject() override;

    // The state the controls show (for tests and the Exit button).
    Alarm::FormState formState() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void exitClicked();

    Context& ctx_;
    QCheckBox* chkBidCnt_;
    QCheckBox* chkHighBidAmt_;
    QCheckBox* chkAlarmOn_;
    QLineEdit* txtTime_;
    QPushButton* exit_;
};
