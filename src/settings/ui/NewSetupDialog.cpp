/*
 * Runs the first-start wizard as five stacked pages: introduction, user, connection, locale and
 * completion. The constructor builds them from the state that NewSetup::Form_Load filled in.
 * Afterwards a click runs in a fixed order: take() copies the typed fields into st_ where the
 * handler may need them, the NewSetup handler changes st_, and show_() brings the widgets into
 * line with it or closes the dialog. The page logic stays in the handlers, so a widget changed
 * here without st_ is overwritten at the next show_() if it is one that show_() sets.
 */
#include "settings/ui/NewSetupDialog.h"

#include "Context.h"
#include "ui/EscapeKey.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Shared by the page stack and its texts, so that both change together.
constexpr int kPageWidth = 560;

// "Step" and its number in a large bold font on a coloured circle.
class StepCircle : public QWidget {
public:
    // The number must be 1 to 3, because paintEvent uses number - 1 as the index into its three
    // colours.
    StepCircle(int number, QWidget* parent) : QWidget(parent), number_(number) {
        setObjectName(QStringLiteral("StepCircle%1").arg(number));
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        static const QColor fills[3] = {QColor(0, 160, 0), QColor(255, 220, 0), QColor(210, 0, 0)};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fills[number_ - 1]);
        // Drawn one pixel in from each side, 94 by 94 in the 96 by 96 widget, so that the smoothed
        // edge isn't cut off.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(22);
        p.setFont(f);
        // White would be hard to read on the yellow of circle 2.
        p.setPen(number_ == 2 ? Qt::black : Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Step\n%1").arg(number_));
    }

private:
    int number_;
};

QLabel* pageText(const QString& text, QWidget* parent) {
    // The texts keep their CR LF pairs; a label breaks lines on the LF alone.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    auto* l = new QLabel(shown, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // A wrapped label needs a known width to work out its height; 560 - 24 = 536 leaves room for
    // the page's margins.
    l->setFixedWidth(kPageWidth - 24);
    return l;
}

QLabel* bigLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(true);
    // Scaled from the label's own font, so it follows the user's setting: 10 points become 16.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    l->setFont(f);
    return l;
}

// A stretch stands before the first circle and after each one, so a single circle is centred and
// three are spread evenly over the row. The numbers go on to StepCircle and share its range.
QWidget* circleRow(QWidget* parent, std::initializer_list<int> numbers) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    for (int n : numbers) {
        h->addWidget(new StepCircle(n, row));
        h->addStretch();
    }
    return row;
}

} // namespace

NewSetupDialog::NewSetupDialog(Context& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      ctx_(ctx) {
    setModal(true);
    setObjectName(QStringLiteral("NewSetup"));
    setWindowTitle(QLatin1String(NewSetup::kCaption));
    // Runs before any widget is made: the page texts, the country and the time zone are read from
    // st_ once, during construction, and show_() doesn't refresh them.
    NewSetup::Form_Load(ctx_, st_);

    pages_ = new QStackedWidget(this);
    pages_->setFixedWidth(kPageWidth);
    QVBoxLayout* page[5];
    // The order of the pages is their meaning: show_() uses st_.WizardStep directly as the index,
    // so step 2 must be the third page added.
    for (int i = 0; i < 5; ++i) {
        auto* w = new QWidget(pages_);
        w->setObjectName(QStringLiteral("Step%1").arg(i));
        page[i] = new QVBoxLayout(w);
        pages_->addWidget(w);
    }

    // 0, introduction.
    page[0]->addWidget(circleRow(pages_->widget(0), {1, 2, 3}));
    page[0]->addWidget(pageText(st_.Setup[0], pages_->widget(0)));

    // 1, user.
    QWidget* p1 = pages_->widget(1);
    page[1]->addWidget(circleRow(p1, {1}));
    page[1]->addWidget(pageText(st_.Setup[1], p1));
    id_ = new QLineEdit(p1);
    id_->setObjectName(QStringLiteral("UsersIDbox"));
    pass_ = new QLineEdit(p1);
    pass_->setObjectName(QStringLiteral("UsersPassBox"));
    pass_->setEchoMode(QLineEdit::Password);
    confirm_ = new QLineEdit(p1);
    confirm_->setObjectName(QStringLiteral("UsersConfirmBox"));
    confirm_->setEchoMode(QLineEdit::Password);
    reqPassword_ = new QCheckBox(QStringLiteral("Require User Login Password"), p1);
    reqPassword_->setObjectName(QStringLiteral("ReqPassword"));
    auto* form = new QGridLayout;
    const QString tabs[3] = {QStringLiteral("eBay User ID:"), QStringLiteral("eBay User Password:"),
                             QStringLiteral("Confirm Password:")};
    QLineEdit* boxes[3] = {id_, pass_, confirm_};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(tabs[i], p1);
        l->setTextFormat(Qt::PlainText);
        l->setBuddy(boxes[i]);
        form->addWidget(l, i, 0, Qt::AlignRight);
        form->addWidget(boxes[i], i, 1);
    }
    form->addWidget(reqPassword_, 3, 1);
    form->setColumnStretch(1, 1);
    page[1]->addLayout(form);

    // 2, connection.
    QWidget* p2 = pages_->widget(2);
    page[2]->addWidget(circleRow(p2, {2}));
    page[2]->addWidget(pageText(st_.Setup[2], p2));
    adType_ = new QButtonGroup(this);
    const QString options[3] = {
        QStringLiteral("I Use a High Speed DSL or Cable Type Connection"),
        QStringLiteral("I Use a Dial-Up Type Connection and Connect Using Internet Explorer"),
        QStringLiteral("I Use a Dial-Up Type Connection and Connect Using the Software Provided By My ISP")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(options[i], p2);
        r->setObjectName(QStringLiteral("ADType%1").arg(i));
        // The id is the index that ADType_Click receives and that connectionOption() looks up, so
        // it must follow the order of the options.
        adType_->addButton(r, i);
        page[2]->addWidget(r);
    }
    // One option is checked from the start, which gives firstField() a button to return on page 2.
    // The click signal isn't raised by this, so ADType_Click doesn't run.
    adType_->button(0)->setChecked(true);
    dunLab_ = new QLabel(QStringLiteral("Select ISP or Connection Name"), p2);
    dunLab_->setTextFormat(Qt::PlainText);
    dunBox_ = new QComboBox(p2);
    dunBox_->setObjectName(QStringLiteral("DUNConBox"));
    dunBox_->setMinimumWidth(300);
    auto* dunRow = new QHBoxLayout;
    dunRow->addSpacing(24);
    dunRow->addWidget(dunLab_);
    dunRow->addWidget(dunBox_, 1);
    page[2]->addLayout(dunRow);

    // 3, locale.
    QWidget* p3 = pages_->widget(3);
    page[3]->addWidget(circleRow(p3, {3}));
    page[3]->addWidget(pageText(st_.Setup[3], p3));
    auto* country = bigLabel(st_.labCountry, p3);
    country->setObjectName(QStringLiteral("labCountry"));
    auto* zone = bigLabel(st_.TZoneLab, p3);
    zone->setObjectName(QStringLiteral("TZoneLab"));
    page[3]->addWidget(country);
    page[3]->addWidget(zone);

    // 4, completion.
    page[4]->addWidget(pageText(st_.Setup[4], pages_->widget(4)));
    // Takes up the spare height at the bottom, keeping the contents of a short page at the top.
    for (auto* l : page)
        l->addStretch();

    back_ = new QPushButton(QStringLiteral("Back"), this);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    finish_ = new QPushButton(st_.FinishCaption, this);
    getStart_ = new QPushButton(QStringLiteral("Getting Started"), this);
    // A focused button would otherwise make itself the default; this leaves the choice for Enter
    // to show_().
    for (QPushButton* b : {back_, next_, finish_, getStart_})
        b->setAutoDefault(false);
    // The wizard's way out on every page: Finish (which asks before it leaves unfinished), then Exit.
    EscapeKey::makeCancel(ctx_, this, finish_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(getStart_);
    buttons->addWidget(finish_);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(pages_);
    outer->addLayout(buttons);
    // Ties the window to the size its layout asks for: the user can't resize it, and it adapts
    // when buttons are shown or hidden.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // take() has to come first, as the handler sees the typed values through st_ alone, and
    // show_() last, to display the outcome.
    connect(next_, &QPushButton::clicked, this, [this] {
        take();
        NewSetup::NextBtn_Click(ctx_, st_);
        show_();
    });
    connect(back_, &QPushButton::clicked, this, [this] {
        take();
        NewSetup::BackBtn_Click(ctx_, st_);
        show_();
    });
    connect(finish_, &QPushButton::clicked, this, [this] {
        take();
        NewSetup::Finish_Click(ctx_, st_);
        show_();
    });
    // Runs without take(), so the typed fields in st_ stay as the last Next, Back or Finish left
    // them.
    connect(getStart_, &QPushButton::clicked, this, [this] {
        NewSetup::GetStartBtn_Click(ctx_, st_);
        show_();
    });
    // idClicked comes from a click and not from setChecked in code; the index carries the whole
    // choice, so nothing else is collected.
    connect(adType_, &QButtonGroup::idClicked, this, [this](int index) {
        NewSetup::ADType_Click(ctx_, st_, index);
        show_();
    });
    connect(dunBox_, &QComboBox::activated, this, [this](int index) {
        // Stored before the handler runs; otherwise show_() would also put the box back to the old
        // entry.
        st_.DUNConBoxIndex = index;
        NewSetup::DUNConBox_Click(ctx_, st_);
        show_();
    });

    // Sets the page and the visible buttons before the window is measured and centred, since both
    // affect its size.
    show_();
    adjustSize();
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect screen = s->geometry();
        move(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
    }
}

QRadioButton* NewSetupDialog::connectionOption(int index) const {
    // Gives null for an index without a button, such as 3.
    return qobject_cast<QRadioButton*>(adType_->button(index));
}

// Reads the user page's fields whichever page is showing; hidden widgets keep their contents, so
// the values remain right on later pages.
void NewSetupDialog::take() {
    st_.UsersIDbox = id_->text();
    st_.UsersPassBox = pass_->text();
    st_.UsersConfirmBox = confirm_->text();
    st_.ReqPassword = reqPassword_->isChecked();
}

// Brings the widgets into line with st_, and may be called as often as needed: the list, the
// selection and the focus are touched just when they differ from what is wanted. Once Closed is
// set it accepts the dialog and leaves the widgets as they are.
void NewSetupDialog::show_() {
    if (st_.Closed) {
        accept();
        return;
    }
    pages_->setCurrentIndex(st_.WizardStep);
    back_->setEnabled(st_.BackEnabled);
    next_->setEnabled(st_.NextEnabled);
    back_->setVisible(st_.BackVisible);
    next_->setVisible(st_.NextVisible);
    getStart_->setVisible(st_.GetStartVisible);
    finish_->setText(st_.FinishCaption);
    // Enter goes on from every page: Next while it leads on, then Finish (Exit once finished).
    const bool nextGoesOn = st_.NextVisible && st_.NextEnabled;
    (nextGoesOn ? finish_ : next_)->setDefault(false);
    (nextGoesOn ? next_ : finish_)->setDefault(true);
    dunLab_->setEnabled(st_.DUNEnabled);
    dunBox_->setEnabled(st_.DUNEnabled);
    QStringList shown;
    for (int i = 0; i < dunBox_->count(); ++i)
        shown << dunBox_->itemText(i);
    // Comparing first avoids a rebuild on every click, which would drop the current selection.
    if (shown != st_.DUNConBox) {
        const QSignalBlocker block(dunBox_);
        dunBox_->clear();
        dunBox_->addItems(st_.DUNConBox);
    }
    // Comes after the list, because an index is valid only once its entry exists. Filling an empty
    // box selects entry 0, so with a stored index of 2 this step moves the selection from 0 to 2;
    // -1 clears it.
    if (dunBox_->currentIndex() != st_.DUNConBoxIndex) {
        const QSignalBlocker block(dunBox_);
        dunBox_->setCurrentIndex(st_.DUNConBoxIndex);
    }
    // A new page takes the typing at its first field; a page that stays keeps the focus where it is.
    if (focusedPage_ != st_.WizardStep) {
        focusedPage_ = st_.WizardStep;
        if (QWidget* w = firstField()) w->setFocus(Qt::OtherFocusReason);
    }
}

// Chooses the widget that gets the focus on a newly shown page: the ID box, the checked connection
// option, or else the button that leads on.
QWidget* NewSetupDialog::firstField() const {
    switch (st_.WizardStep) {
    case 1:
        return id_;
    case 2:
        return adType_->checkedButton();
    default:
        // isVisibleTo asks whether the button would show along with the dialog. The constructor
        // calls show_() before the window is on screen, when isVisible would be false even for a
        // button that isn't hidden.
        return next_->isVisibleTo(this) && next_->isEnabled() ? next_ : finish_;
    }
}

void NewSetupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Started from a launcher, the window manager may leave the keyboard with the desktop.
    raise();
    activateWindow();
}

void NewSetupDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Losing the activation raises the same event, so the window's present state is tested too.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Refreshed before the handler, so that st_ holds the current window handle when
        // Form_Activate runs.
        st_.Hwnd = quintptr(winId());
        NewSetup::Form_Activate(ctx_, st_);
    }
}
