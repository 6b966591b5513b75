/*
 * Builds the alarm settings dialog and leaves the rules behind it to the Alarm functions.
 * Form_Load supplies one FormState that fills the caption, check boxes and minutes box. On Exit
 * the widgets are read back into a new FormState, and Exit_Click decides whether the dialog may
 * close.
 */
#include "bidding/ui/AlarmDialog.h"

#include "ui/DialogLook.h"
#include "ui/TextFit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

using DialogLook::twips;

namespace {
QGroupBox* frame(QWidget* parent, const QString& caption, const QRect& geometry) {
    QGroupBox* g = DialogLook::frame(parent, caption, geometry);
    DialogLook::setBold(g, true);
    return g;
}
} // namespace

AlarmDialog::AlarmDialog(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    DialogLook::setUp(this, 3630, 2505);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const Alarm::FormState s = Alarm::Form_Load(ctx_);
    setWindowTitle(s.Caption);

    // Children of a frame are placed relative to that frame, not the dialog. The frames stack with
    // a gap: this one ends at 60 + 840 = 900 and the next starts at 960.
    QGroupBox* upper = frame(this, QStringLiteral("Alert On Change"), twips(120, 60, 3390, 840));
    chkBidCnt_ = new QCheckBox(QStringLiteral("Bid Count"), upper);
    chkBidCnt_->setObjectName(QStringLiteral("chkBidCnt"));
    chkBidCnt_->setGeometry(twips(150, 330, 1260, 330));
    chkHighBidAmt_ = new QCheckBox(QStringLiteral("High Bid Amount"), upper);
    chkHighBidAmt_->setObjectName(QStringLiteral("chkHighBidAmt"));
    chkHighBidAmt_->setGeometry(twips(1470, 330, 1860, 330));

    QGroupBox* lower = frame(this, QStringLiteral("End of Auction Alarm"), twips(120, 960, 3390, 930));
    chkAlarmOn_ = new QCheckBox(QStringLiteral("On"), lower);
    chkAlarmOn_->setObjectName(QStringLiteral("chkAlarmOn"));
    chkAlarmOn_->setGeometry(twips(150, 390, 600, 330));
    DialogLook::label(lower, QStringLiteral("Alert"), twips(780, 420, 480, 270));
    txtTime_ = new QLineEdit(lower);
    txtTime_->setObjectName(QStringLiteral("txtTime"));
    txtTime_->setAlignment(Qt::AlignCenter);
    // Limits the length only, so two letters still get through to Exit_Click as text.
    txtTime_->setMaxLength(2);
    txtTime_->setGeometry(twips(1260, 360, 375, 330));
    DialogLook::label(lower, QStringLiteral("minutes before end"), twips(1680, 420, 1680, 270));

    exit_ = new QPushButton(QStringLiteral("Exit"), this);
    exit_->setObjectName(QStringLiteral("Exit"));
    // Otherwise QDialog could make this the default button, and Enter in the minutes box would
    // click it.
    exit_->setAutoDefault(false);
    exit_->setGeometry(twips(1260, 2010, 1110, 390));
    connect(exit_, &QPushButton::clicked, this, &AlarmDialog::exitClicked);

    chkBidCnt_->setChecked(s.chkBidCnt);
    chkHighBidAmt_->setChecked(s.chkHighBidAmt);
    chkAlarmOn_->setChecked(s.chkAlarmOn);
    txtTime_->setText(s.txtTime);
    TextFit::fitAll(this);
}

// Escape and the title bar's close button both arrive here in QDialog; doing nothing keeps the
// dialog open, so leaving goes through exitClicked.
void AlarmDialog::reject() {}

Alarm::FormState AlarmDialog::formState() const {
    Alarm::FormState s;
    s.Caption = windowTitle();
    s.txtTime = txtTime_->text();
    s.chkBidCnt = chkBidCnt_->isChecked();
    s.chkHighBidAmt = chkHighBidAmt_->isChecked();
    s.chkAlarmOn = chkAlarmOn_->isChecked();
    return s;
}

void AlarmDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    DialogLook::centreOnScreen(this);
}

// A false result leaves the dialog open with the entries as typed.
void AlarmDialog::exitClicked() {
    if (Alarm::Exit_Click(ctx_, formState())) accept();
}
