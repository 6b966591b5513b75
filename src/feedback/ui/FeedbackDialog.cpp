/*
 * Builds the Leave Feedback window out of fixed twip positions and ties its widgets to the
 * handlers in the Feedback namespace. User input goes from a widget's signal to a handler, which
 * changes the shared state st_; the window then shows that state again. Status texts and the title
 * come back through changed signals, while the comment list, the options and the grid are
 * refreshed by run after a handler returns. The constructor connects everything before it calls
 * Form_Load, and Form_Unload must follow before the state goes away, which both done and the
 * destructor see to.
 */
#include "feedback/ui/FeedbackDialog.h"

#include "Context.h"
#include "ui/DialogLook.h"
#include "ui/EscapeKey.h"
#include "ui/GridView.h"
#include "ui/TextFit.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

using DialogLook::button;
using DialogLook::frame;
using DialogLook::twips;

namespace {

// A cell's text margins and grid line.
constexpr int kCellPaddingPx = 10;

// Radio buttons under one parent exclude each other by Qt's default, so the parent passed here
// decides which choice an option belongs to.
QRadioButton* option(QWidget* parent, const QString& text, const QRect& geometry, const QString& name) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    r->setGeometry(geometry);
    return r;
}

} // namespace

FeedbackDialog::FeedbackDialog(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    // Width 9230 with its borders; the height is the status bar's bottom plus 170 below the caption.
    DialogLook::setUp(this, 9230 - 90, 4275 + 300 + 170 - 45);
    // Modal to the main window only, and not kept on top: the negative path opens the site's
    // page in a browser window, where the user types the comment by hand.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(Feedback::kCaption);

    QGroupBox* ctFrame = frame(this, QStringLiteral("Comment Type"), twips(75, 75, 3840, 735), "CTFrame");
    fbType_[0] =
        option(ctFrame, QStringLiteral("Positive"), twips(225, 315, 1050, 240), QStringLiteral("FBType0"));
    fbType_[1] =
        option(ctFrame, QStringLiteral("Negative"), twips(1380, 315, 1140, 240), QStringLiteral("FBType1"));
    fbType_[2] =
        option(ctFrame, QStringLiteral("Neutral"), twips(2610, 315, 990, 240), QStringLiteral("FBType2"));

    QGroupBox* comFrame =
        frame(this, QStringLiteral("Comment Category"), twips(4620, 75, 4440, 735), "ComFrame");
    buySell_[0] =
        option(comFrame, QStringLiteral("Buyer"), twips(240, 315, 870, 240), QStringLiteral("BuySell0"));
    buySell_[1] =
        option(comFrame, QStringLiteral("Seller"), twips(1200, 315, 870, 240), QStringLiteral("BuySell1"));
    // The two lists are one choice, the feedback types another: separate groups of exclusive options.
    QPushButton* add = button(comFrame, QStringLiteral("Add"), twips(2370, 255, 840, 360), "AddFBCom");
    QPushButton* del = button(comFrame, QStringLiteral("Delete"), twips(3360, 255, 840, 360), "DelFBCom");

    QLabel* label1 = DialogLook::label(this, QStringLiteral("Select Comment to Leave"),
                                       twips(3457, 990, 2190, 195), "Label1");
    label1->adjustSize();

    fbComments_ = new QComboBox(this);
    fbComments_->setObjectName(QStringLiteral("FBComments"));
    fbComments_->setEditable(false);
    fbComments_->setGeometry(twips(75, 1215, 8985, 315));
    fbComments_->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; }")
                                   .arg(DialogLook::cssColor(ctx_.settings.GridColor)));

    fbItems_ = new GridView(st_.FBItems, this);
    fbItems_->setObjectName(QStringLiteral("FBItems"));
    fbItems_->setGeometry(twips(75, 1215 + 315 + 175, 8985, 1770));
    const int widths[] = {250, 800, 1800, 1200};
    int used = 0;
    for (int c = 0; c < 4; ++c) {
        fbItems_->setColWidth(c, widths[c]);
        fbItems_->setColAlignment(c, Qt::AlignHCenter | Qt::AlignTop);
        // Sums the four fixed columns, 250 + 800 + 1800 + 1200 = 4050 twips, so that the title
        // column can take the rest.
        used += widths[c];
    }
    // The desktop's face is wider than the original's: a column whose header or longest value
    // ("NONE", a 12-digit item number) would be cut takes what it needs from the title column.
    {
        const QFontMetrics cells(fbItems_->font());
        const QFontMetrics header(fbItems_->horizontalHeader()->font());
        const QString heads[] = {QString(), QStringLiteral("Buy/Sell"), QStringLiteral("User ID"),
                                 QStringLiteral("Item Number")};
        const QString longest[] = {QString(), QStringLiteral("NONE"), QString(),
                                   QStringLiteral("000000000000")};
        for (int c = 1; c < 4; ++c) {
            const int needPx = qMax(header.horizontalAdvance(heads[c]), cells.horizontalAdvance(longest[c])) +
                               kCellPaddingPx;
            // Text is measured in pixels but columns are set in twips, and rounding up keeps the
            // last pixel from being cut. At 15 twips per pixel, for example, a need of 60 px gives
            // 900: column 1 grows from 800 to 900 and used rises by 100.
            const int need = int(std::ceil(needPx * fbItems_->twipsPerPixel()));
            if (need <= widths[c]) continue;
            fbItems_->setColWidth(c, need);
            used += need - widths[c];
        }
    }
    // With no column widened this is 8985 - 4050 - 330 = 4605 twips; each twip added above comes
    // off here, so the total width stays the same.
    fbItems_->setColWidth(4, 8985 - used - 330);
    fbItems_->setColAlignment(4, Qt::AlignLeft | Qt::AlignTop);

    QPushButton* getTrans =
        button(this, QStringLiteral("Find All Transactions"), twips(566, 3690, 2340, 360), "GetTrans");
    QPushButton* leaveCom =
        button(this, QStringLiteral("Leave Feedback"), twips(3382, 3690, 2340, 360), "LeaveCom");
    QPushButton* exitButton = button(this, QStringLiteral("Exit"), twips(6198, 3690, 2340, 360), "Exit");

    auto* statusBar = new QFrame(this);
    statusBar->setObjectName(QStringLiteral("FBStatusBar"));
    statusBar->setFrameShape(QFrame::Panel);
    statusBar->setFrameShadow(QFrame::Sunken);
    statusBar->setGeometry(twips(75, 4275, 8985, 300));
    fbMsgLab_ = DialogLook::label(statusBar, QString(), twips(60, 30, 4485, 255), "FBMsgLab");
    ttLab_ = DialogLook::label(statusBar, QString(), twips(6480, 30, 2355, 225), "TTLab");

    connect(&st_.FBMsgLab, &TextControl::changed, fbMsgLab_, &QLabel::setText);
    connect(&st_.TTLab, &TextControl::changed, ttLab_, &QLabel::setText);
    connect(&st_.Caption, &TextControl::changed, this, &QWidget::setWindowTitle);

    for (int i = 0; i < 3; ++i)
        connect(fbType_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // An exclusive change toggles two buttons, one off and one on, and only the one going
            // on counts as the choice. The syncing_ test keeps showComments, which checks buttons
            // itself, from calling the handler as if the user had clicked.
            if (on && !syncing_) Feedback::FBType_Click(st_, i);
        });
    for (int i = 0; i < 2; ++i)
        connect(buySell_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && !syncing_) run([this, i] { Feedback::BuySell_Click(ctx_, st_, i); });
        });
    connect(fbComments_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing and refilling the list also emits this signal, hence the syncing_ test. The
        // handler is called without run, so the list is not rebuilt from within its own selection
        // signal.
        if (!syncing_) Feedback::FBComments_Click(ctx_, st_, index);
    });
    connect(fbItems_, &GridView::mouseDown, this,
            [this](int button, int shift) { Feedback::FBItems_MouseDown(ctx_, button, shift); });
    connect(fbItems_, &GridView::clicked, this,
            [this] { run([this] { Feedback::FBItems_Click(ctx_, st_); }); });
    connect(add, &QPushButton::clicked, this,
            [this] { run([this] { Feedback::AddFBCom_Click(ctx_, st_); }); });
    connect(del, &QPushButton::clicked, this,
            [this] { run([this] { Feedback::DelFBCom_Click(ctx_, st_); }); });
    connect(getTrans, &QPushButton::clicked, this,
            [this] { run([this] { Feedback::GetTrans_Click(ctx_, st_); }); });
    connect(leaveCom, &QPushButton::clicked, this,
            [this] { run([this] { Feedback::LeaveCom_Click(ctx_, st_); }); });
    connect(exitButton, &QPushButton::clicked, this, [this] {
        // Calls the base class directly, since Exit_Click has already decided that closing is
        // allowed. The destructor still calls Form_Unload, which may be repeated.
        if (Feedback::Exit_Click(ctx_, st_)) QDialog::done(QDialog::Accepted);
    });
    EscapeKey::makeCancel(ctx_, this, exitButton);

    Feedback::Form_Load(ctx_, st_);
    // Copies the texts once by hand, so the labels and title match the state even for a text that
    // was set without a changed signal.
    fbMsgLab_->setText(st_.FBMsgLab.text());
    ttLab_->setText(st_.TTLab.text());
    setWindowTitle(st_.Caption.text());
    showComments();
    TextFit::fitAll(this);
    DialogLook::centreOnScreen(this);
}

FeedbackDialog::~FeedbackDialog() {
    // Covers a dialog destroyed without passing through done, which would otherwise leave the main
    // window disabled.
    Feedback::Form_Unload(ctx_, st_);
}

// QDialog turns both Escape and a close request into reject, so an empty body keeps the window
// open.
void FeedbackDialog::reject() {}

void FeedbackDialog::done(int result) {
    // Only Exit closes the dialog, and never with its own wait on the stack.
    if (st_.Waiting) return;
    Feedback::Form_Unload(ctx_, st_);
    QDialog::done(result);
}

template <typename F> void FeedbackDialog::run(F&& handler) {
    // A handler may wait for a request before it returns; the list and options are brought up to
    // date only afterwards.
    handler();
    showComments();
    fbItems_->syncFromModel();
}

void FeedbackDialog::showComments() {
    // Held for the whole refill, because the calls below emit the same signals as user input and
    // would write half-filled values back into the state.
    syncing_ = true;
    fbComments_->clear();
    fbComments_->addItems(st_.FBComments);
    // Filling an empty combo box selects its first entry, so the index must be set afterwards; -1
    // shows no selection.
    fbComments_->setCurrentIndex(st_.FBCommentsIndex);
    for (int i = 0; i < 2; ++i)
        buySell_[i]->setChecked(st_.BuySell == i);
    // The order must match fbType_, as the index links each word to its button. A CommentType
    // outside these three leaves the buttons as they are.
    const QString types[] = {QStringLiteral("positive"), QStringLiteral("negative"),
                             QStringLiteral("neutral")};
    for (int i = 0; i < 3; ++i)
        if (st_.CommentType == types[i]) fbType_[i]->setChecked(true);
    syncing_ = false;
}
