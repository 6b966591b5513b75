/*
 * Lays the bid set-up window over BidForm's handlers and keeps its controls in step with two
 * stores: state_, which the dialog owns, and ctx_.bidding, which is shared with the rest of the
 * program. Edits go straight into one of the stores, while button clicks and the minimum-bid label
 * go through run(), which calls a BidForm handler and then refresh() to copy the stores back into
 * the controls. A timer calls refresh() as well, so values written elsewhere appear without a
 * signal. Form_Load in the constructor is matched by one Form_Unload, made by done() or else by
 * the destructor, with unloaded_ recording that it has happened.
 */
#include "bidding/ui/BidFormDialog.h"

#include "Context.h"
#include "ui/DialogLook.h"
#include "ui/EscapeKey.h"
#include "ui/TextFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using DialogLook::button;
using DialogLook::px;
using DialogLook::twips;

namespace {

// The longest a plain value written into the context normally waits before the dialog shows it.
constexpr int kRefreshMs = 100;
const QString kLightGreen = QStringLiteral("#80ff80"); // (128, 255, 128)

// A label that reports clicks: the minimum-bid label is a control the user clicks.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // May be left empty: the release handler tests it before calling.
    std::function<void()> onClick;

protected:
    // The click counts on release and only inside the label, so a press that is dragged off before
    // letting go does nothing, as with a button.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

QCheckBox* check(QWidget* parent, const QString& text, const QRect& geometry, const char* name) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(geometry);
    return c;
}

// A maxLength of 0 keeps Qt's own limit; the lead-time box passes it because nobody types there.
QLineEdit* box(QWidget* parent, const QRect& geometry, int maxLength, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignCenter);
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setGeometry(geometry);
    return e;
}

// font() gives a read-only reference, so the size is changed on a copy that is then set back,
// keeping face and weight.
void setPointSize(QWidget* w, double points) {
    QFont f = w->font();
    f.setPointSizeF(points);
    w->setFont(f);
}

// Packs the modifiers into one number for Form_KeyDown: Shift adds 1, Ctrl 2 and Alt 4, so
// Ctrl+Shift gives 3.
int shiftBits(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) +
           (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

// The order matters: state_ is loaded before the controls read it, both frames are built before
// the code that colours, filters or fits their children, and the timer and first refresh come last
// because refresh() uses nearly every control pointer.
BidFormDialog::BidFormDialog(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    DialogLook::setUp(this, 5820, 4800);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(BidForm::kCaption);
    // Without tracking, mouseMoveEvent would arrive only while a button is held, and the cursor
    // clean-up there would not run on a plain move.
    setMouseTracking(true);
    state_ = BidForm::Form_Load(ctx_);
    BiddingState& b = ctx_.bidding;

    itemInfoLab_ = DialogLook::label(this, state_.ItemInfoLab, twips(165, 135, 5490, 600), "ItemInfoLab");
    itemInfoLab_->setWordWrap(true);
    itemInfoLab_->setAutoFillBackground(true);
    itemInfoLab_->setStyleSheet(QStringLiteral("background-color: #ff0000;"));
    setPointSize(itemInfoLab_, 12);

    aucEndsLab_ = DialogLook::label(this, state_.AucEndsLab, twips(165, 870, 5490, 240), "AucEndsLab");
    timeRemainLab_ =
        DialogLook::label(this, b.BidFormTimeRemainLab.text(), twips(165, 1110, 5490, 240), "TimeRemainLab");
    for (QLabel* l : {aucEndsLab_, timeRemainLab_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("background-color: %1;").arg(kLightGreen));
        setPointSize(l, 9.75);
    }
    // The label is the connection's receiver, so Qt drops the connection when the label is
    // destroyed; the shared TextControl may live on after the dialog. The text is fitted again
    // after each change because the label's rectangle stays fixed.
    connect(&b.BidFormTimeRemainLab, &TextControl::changed, timeRemainLab_,
            [l = timeRemainLab_](const QString& t) {
                l->setText(t);
                TextFit::fit(l);
            });

    hibidLab_ = DialogLook::label(this, b.HibidLab.text(), twips(180, 1590, 2580, 255), "HibidLab");
    connect(&b.HibidLab, &TextControl::changed, hibidLab_, [l = hibidLab_](const QString& t) {
        l->setText(t);
        TextFit::fit(l);
    });
    DialogLook::label(this, QStringLiteral("Your Maximum Bid:"), twips(2805, 1590, 1620, 255), "Label3");
    maxBidAmt_ = box(this, twips(4455, 1515, 1185, 360), 10, "MaxBidAmt");
    maxBidAmt_->setText(b.BidForm.MaxBidAmt);
    // textEdited fires for typing only, not for setText, so refresh() can update the box without
    // the value being written back.
    connect(maxBidAmt_, &QLineEdit::textEdited, this,
            [this](const QString& t) { ctx_.bidding.BidForm.MaxBidAmt = t; });

    auto* minBid = new ClickLabel(this);
    minBid->setTextFormat(Qt::PlainText);
    minBid->setObjectName(QStringLiteral("MinBidLab"));
    minBid->setGeometry(twips(180, 2040, 3000, 255));
    minBid->setToolTip(QStringLiteral("Click Me to Enter Minimum Bid Amount"));
    minBid->setText(b.MinBidLab.text());
    minBid->onClick = [this] { run([this] { BidForm::MinBidLab_Click(ctx_, state_); }); };
    minBidLab_ = minBid;
    connect(&b.MinBidLab, &TextControl::changed, minBidLab_, [l = minBidLab_](const QString& t) {
        l->setText(t);
        TextFit::fit(l);
    });
    DialogLook::label(this, QStringLiteral("Item Quantity:"), twips(3225, 2040, 1200, 255), "Label1");
    itemQtyBox_ = box(this, twips(4455, 1980, 390, 360), 2, "ItemQtyBox");
    itemQtyBox_->setText(state_.ItemQtyBox);
    // Unlike the maximum bid, the quantity lives in the dialog's own state_, so the handlers see
    // it through that argument.
    connect(itemQtyBox_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.ItemQtyBox = t; });

    buildTimedFrame();
    buildManualFrame();

    const QString boxColor =
        QStringLiteral("background-color: %1;").arg(DialogLook::cssColor(state_.BoxColor));
    // Has to follow buildTimedFrame(), which creates bidTime_.
    for (QLineEdit* e : {maxBidAmt_, itemQtyBox_, bidTime_})
        e->setStyleSheet(boxColor);

    manBid_ = button(this, state_.ManBid, twips(525, 4245, 1455, 375), "ManBid");
    connect(manBid_, &QPushButton::clicked, this,
            [this] { run([this] { BidForm::ManBid_Click(ctx_, state_); }); });
    auto* cancel = button(this, QStringLiteral("Cancel Bid"), twips(2265, 4260, 1455, 375), "CancelBid");
    // accept() runs inside the handler and ends in done(), which sets unloaded_; run() then skips
    // its closing refresh.
    connect(cancel, &QPushButton::clicked, this, [this] {
        run([this] {
            BidForm::CancelBid_Click(ctx_, state_);
            accept();
        });
    });
    auto* exitButton = button(this, QStringLiteral("Exit"), twips(4035, 4260, 1455, 375), "Exit");
    connect(exitButton, &QPushButton::clicked, this, [this] {
        run([this] {
            BidForm::Exit_Click(ctx_);
            accept();
        });
    });
    // Esc leaves as Exit does, storing nothing (Cancel Bid would clear the bid).
    EscapeKey::makeCancel(ctx_, this, exitButton);

    // The dialog sees every key before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // findChildren reaches down into both frames but leaves out the dialog itself, hence this
    // extra call. A control created after this point would need its own filter.
    installEventFilter(this);

    TextFit::fitAll(this);
    // The three unit names read as one row: all in the face the widest needed.
    {
        QList<QLabel*> units;
        for (const char* name : {"Label2", "Label6", "Label7"})
            if (auto* l = findChild<QLabel*>(QString::fromLatin1(name))) units << l;
        // Only a starting value for the minimum: labels fitted to 9, 8.25 and 9 points would all
        // end at 8.25. It runs after fitAll, which would otherwise size each one separately again.
        double points = 100;
        for (QLabel* l : units)
            points = qMin(points, l->font().pointSizeF());
        for (QLabel* l : units) {
            QFont f = l->font();
            f.setPointSizeF(points);
            l->setFont(f);
        }
    }

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &BidFormDialog::refresh);
    refreshTimer_->start();
    // Fills the window at once instead of after the first interval, and settles which frame and
    // which status labels are visible.
    refresh();
}

// Builds the frame for a timed bid. It takes the same rectangle as the manual frame, and refresh()
// shows one or the other by ManualFrameVisible.
void BidFormDialog::buildTimedFrame() {
    regBidDisplay_ = new QFrame(this);
    regBidDisplay_->setObjectName(QStringLiteral("RegBidDisplay"));
    regBidDisplay_->setFrameShape(QFrame::Box);
    regBidDisplay_->setGeometry(twips(105, 2370, 5625, 1725));
    QFrame* f = regBidDisplay_;

    DialogLook::label(f, QStringLiteral("Place Bid "), twips(195, 600, 1455, 255), "Label4")
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Read-only because the lead time changes only through BidForm's handlers on state_;
    // showLeadTime() then puts the result here.
    bidTime_ = box(f, twips(1680, 555, 1230, 360), 0, "BidTime");
    bidTime_->setReadOnly(true);
    bidTime_->setText(QStringLiteral("00:00:00"));
    vScroll1_ = new QScrollBar(Qt::Vertical, f);
    vScroll1_->setObjectName(QStringLiteral("VScroll1"));
    vScroll1_->setGeometry(twips(2910, 555, 240, 360));
    vScroll1_->setRange(0, BidForm::kScrollMax);
    // Range and resting value are set before valueChanged is connected, so building the bar does
    // not count as a scroll step.
    vScroll1_->setValue(BidForm::kScrollRest);
    // A dragged thumb counts once, when it is let go.
    vScroll1_->setTracking(false);
    connect(vScroll1_, &QScrollBar::valueChanged, this, &BidFormDialog::scrolled);
    DialogLook::label(f, QStringLiteral("Before Auction Ends"), twips(3240, 600, 2250, 255), "Label5");

    // The three unit names above the box, each joined to its field by a short line; each name
    // keeps to its own field's width so that the three do not run into each other.
    const char* names[] = {"Label2", "Label6", "Label7"};
    const QString texts[] = {QStringLiteral("Hours"), QStringLiteral("Mins"), QStringLiteral("Secs")};
    for (int i = 0; i < 3; ++i) {
        // In twips, the box starts at 1680 and is 1230 wide, three fields of 410. The centres come
        // to 1885, 2295 and 2705, and the last name ends at 2910, where the scroll bar begins.
        const int centre = 1680 + 205 + i * 410;
        QLabel* l = DialogLook::label(f, texts[i], twips(centre - 205, 120, 410, 240), names[i]);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #0000ff;"));
        auto* line = new QFrame(f);
        line->setFrameShape(QFrame::VLine);
        // The name ends at 120 + 240 = 360 and the box starts at 555, so the joining line is 195
        // twips high and one pixel wide.
        line->setGeometry(px(centre), px(360), 1, px(555 - 360));
    }

    ibOpt_ = check(f, QStringLiteral("Use IntelliBid"), twips(300, 1020, 2400, 300), "IBOpt");
    ibOpt_->setChecked(state_.IBOpt);
    connect(ibOpt_, &QCheckBox::toggled, this, [this](bool on) { state_.IBOpt = on; });
    autoDial_ = check(f, QStringLiteral("Auto Dial Before Placing This Bid"), twips(300, 1320, 3600, 300),
                      "AutoDial");
    autoDial_->setChecked(state_.AutoDial);
    connect(autoDial_, &QCheckBox::toggled, this, [this](bool on) { state_.AutoDial = on; });
    auto* ok = button(f, QStringLiteral("Enter Bid"), twips(4020, 1080, 1455, 420), "OKBid");
    // Enter in any box stores the bid; with the manual frame shown the button is hidden, and
    // Enter neither validates nor places.
    ok->setDefault(true);
    // The dialog closes only when OKBid_Click returns true; otherwise it stays open with the
    // entries as the handler left them.
    connect(ok, &QPushButton::clicked, this, [this] {
        run([this] {
            if (BidForm::OKBid_Click(ctx_, state_)) accept();
        });
    });
    showLeadTime();
}

// Builds the frame for a bid placed by hand. It starts hidden and appears once refresh() finds
// ManualFrameVisible set.
void BidFormDialog::buildManualFrame() {
    manualFrame_ = new QFrame(this);
    manualFrame_->setObjectName(QStringLiteral("ManualFrame"));
    manualFrame_->setFrameShape(QFrame::Box);
    manualFrame_->setGeometry(twips(105, 2370, 5625, 1725));
    manualFrame_->hide();
    QFrame* f = manualFrame_;

    const QString texts[] = {QStringLiteral("Bid Validation in Progress"), QStringLiteral("Bid Validated"),
                             QStringLiteral("Bid NOT Validated")};
    const QString colours[] = {
        QStringLiteral("background-color: #ffff00; color: palette(window-text);"),
        QStringLiteral("background-color: #00ff00; color: palette(window-text);"),
        QStringLiteral("background-color: #ff0000; color: palette(highlighted-text);")};
    // The three status labels lie on top of each other, and refresh() shows them by
    // ValStatusVisible. The index therefore has a fixed meaning: 0 in progress, 1 validated, 2 not
    // validated.
    for (int i = 0; i < 3; ++i) {
        QLabel* l = DialogLook::label(f, texts[i], twips(1215, 195, 3195, 350));
        l->setObjectName(QStringLiteral("ValStatusBox%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(colours[i] + QStringLiteral(" border: 1px solid black; border-radius: 8px;"));
        valStatus_[i] = l;
    }
    elaspedTime_ = DialogLook::label(f, QStringLiteral("Time:"), twips(4470, 240, 1100, 255), "ElaspedTime");
    autoInc_ =
        check(f, QStringLiteral("Auto Insert Minimum on Low Bid"), twips(300, 720, 3600, 300), "AutoInc");
    // refresh() sets this box from the same field, so the toggled signal that raises writes back
    // the value just read.
    connect(autoInc_, &QCheckBox::toggled, this, [this](bool on) { ctx_.bidding.BidForm.AutoInc = on; });
    auto* validate = button(f, QStringLiteral("Validate Bid"), twips(600, 1140, 1800, 420), "ValidateBid");
    connect(validate, &QPushButton::clicked, this,
            [this] { run([this] { BidForm::ValidateBid_Click(ctx_, state_); }); });
    auto* place = button(f, QStringLiteral("Place Bid"), twips(3150, 1140, 1800, 420), "PlaceBid");
    connect(place, &QPushButton::clicked, this, [this] {
        run([this] {
            BidForm::PlaceBid_Click(ctx_, state_);
            accept();
        });
    });
}

// Covers a dialog destroyed without being closed through done(), so Form_Unload still gets its one
// call.
BidFormDialog::~BidFormDialog() {
    if (!unloaded_) BidForm::Form_Unload(ctx_);
}

// accept() ends here too. unloaded_ is set before Form_Unload so that a refresh or click arriving
// during it returns at once. The flag is never cleared, which makes each dialog object good for
// one showing.
void BidFormDialog::done(int result) {
    if (!unloaded_) {
        unloaded_ = true;
        refreshTimer_->stop();
        BidForm::Form_Unload(ctx_);
    }
    QDialog::done(result);
}

void BidFormDialog::reject() {}

// A click that comes while another handler is waiting is dropped, not queued. The timer's
// refresh() does not test inHandler_, so progress still shows during a long handler. The dialog
// must outlive the handler, because members are read after it returns.
template <typename F> void BidFormDialog::run(F&& handler) {
    if (inHandler_ || unloaded_) return;
    inHandler_ = true;
    handler();
    inHandler_ = false;
    if (!unloaded_) refresh();
}

// Mirror is called before anything is copied out of state_, so whatever it changes there is shown
// in the same pass.
void BidFormDialog::refresh() {
    if (unloaded_) return;
    BidForm::Mirror(ctx_, state_);
    const BidFormLabels& form = ctx_.bidding.BidForm;
    // setText moves the caret to the end and drops the selection, so doing it on every tick would
    // disturb someone typing; it is called only when the text differs.
    if (maxBidAmt_->text() != form.MaxBidAmt) maxBidAmt_->setText(form.MaxBidAmt);
    if (itemQtyBox_->text() != state_.ItemQtyBox) itemQtyBox_->setText(state_.ItemQtyBox);
    regBidDisplay_->setVisible(!form.ManualFrameVisible);
    manualFrame_->setVisible(form.ManualFrameVisible);
    manBid_->setText(state_.ManBid);
    for (int i = 0; i < 3; ++i)
        valStatus_[i]->setVisible(form.ValStatusVisible[i]);
    elaspedTime_->setText(form.ElaspedTime);
    autoInc_->setChecked(form.AutoInc);
    ibOpt_->setChecked(state_.IBOpt);
    autoDial_->setChecked(state_.AutoDial);
    autoDial_->setEnabled(state_.AutoDialEnabled);
    showLeadTime();
}

// The early return keeps the caret where the user put it while the time is unchanged. After
// setText the caret would stand at the end, so it is set back to the position state_ holds.
void BidFormDialog::showLeadTime() {
    if (bidTime_->text() == state_.BidTime) return;
    bidTime_->setText(state_.BidTime);
    bidTime_->setCursorPosition(state_.TimeCaret);
}

// VScroll1_Change works out the new lead time from the bar's value, and the bar is then set to the
// position state_ gives.
void BidFormDialog::scrolled(int value) {
    BidForm::VScroll1_Change(state_, value);
    {
        // Without the blocker, setValue would raise valueChanged and enter this method again,
        // counting a second step. The inner braces end the blocking before the time is shown.
        const QSignalBlocker block(vScroll1_);
        vScroll1_->setValue(state_.VScroll1);
    }
    showLeadTime();
}

// Looks at events without consuming them: the base class's answer is returned, so keys still reach
// the control that has the focus.
bool BidFormDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        BidForm::Form_KeyDown(state_, key->key(), shiftBits(key->modifiers()));
        // Applied here so that the box follows the key at once and does not wait for the next
        // refresh.
        autoDial_->setEnabled(state_.AutoDialEnabled);
    } else if (watched == bidTime_ && event->type() == QEvent::MouseButtonRelease) {
        // The caret has moved to the click by now: it picks the unit the arrows change.
        BidForm::BidTime_Click(state_, bidTime_->cursorPosition());
    }
    return QDialog::eventFilter(watched, event);
}

// Runs on each show, after the base class has handled the event.
void BidFormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    DialogLook::centreOnScreen(this);
}

void BidFormDialog::mouseMoveEvent(QMouseEvent* event) {
    // Override cursors are a stack, so one restore would uncover the next; the loop empties it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::mouseMoveEvent(event);
}
