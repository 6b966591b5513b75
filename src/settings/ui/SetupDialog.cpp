/*
 * Shows the settings core's state in a window and hands the user's actions back to it. The
 * constructor builds the widgets once; their signals store the new value in st_ and, where the
 * core has a handler for it, call that through run(), which ends in sync() to copy st_ back to the
 * widgets. openDialog() starts from a fresh state, and unload() hides the window and tells the
 * core. Two flags guard the events in between: loaded_ keeps handlers from running on a closed
 * dialog, and checking_ keeps one focus check from starting inside another.
 */
#include "settings/ui/SetupDialog.h"

#include "Context.h"
#include "platform/ui/QtWindowPort.h"
#include "ui/DialogLook.h"
#include "ui/EscapeKey.h"
#include "ui/WindowsColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>

using DialogLook::choose;
using DialogLook::control;
using DialogLook::place;
using DialogLook::px;
using DialogLook::setChecked;
using DialogLook::setText;
using DialogLook::twips;

namespace {

// Sizes and positions are in twips relative to the parent; the default 1800 by 255 is 120 by 17
// pixels.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width = 1800, int height = 255) {
    return DialogLook::label(parent, text, twips(left, top, width, height));
}

// Children of the returned box are placed from its own corner, not from the page's.
QGroupBox* frame(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
    return DialogLook::frame(parent, caption, twips(left, top, width, height));
}

// Undoes the bold face that a widget inherits from the dialog's font.
void setNormalFont(QWidget* w) {
    DialogLook::setBold(w, false);
}

} // namespace

// Builds and connects everything but loads no settings: the widgets stay without real values until
// openDialog() runs Form_Load and sync().
SetupDialog::SetupDialog(Context& ctx)
    // On top from the start: each activation asks for it, and changing the flag re-creates the window.
    : QDialog(nullptr, Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      ctx_(ctx) {
    setModal(false);
    setObjectName(QStringLiteral("Setup"));
    setWindowTitle(QStringLiteral("Tessaly Quillon II Setup"));
    // Child widgets inherit this font, so bold is the rule on the pages and the exceptions are set
    // back one by one.
    QFont f = font();
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);
    // 6255 by 6240 twips come to 417 by 416 pixels.
    setFixedSize(px(6255), px(6240));

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    for (const char* t : {"Users", "Connections", "Auto Update", "Options"})
        tabs_->addTab(QString::fromLatin1(t));
    // A bare tab bar has no pages of its own; sync() shows the page that belongs to the tab.
    tabs_->move(px(105), px(90));
    auto* strip = new QFrame(this);
    strip->setFrameShape(QFrame::StyledPanel);
    place(strip, 105, 90 + 330, 6030, 5610 - 330);
    // Put behind its siblings, because the pages lie inside its area and must be drawn in front of
    // it.
    strip->lower();
    // The four pages share one rectangle, so just one may be visible at a time; the first is shown
    // until sync() follows st_.Tab.
    for (int i = 0; i < 4; ++i) {
        pages_[i] = new QFrame(this);
        // Names count from 1, like st_.Tab, while the array counts from 0: pages_[1] is TabFrame2.
        pages_[i]->setObjectName(QStringLiteral("TabFrame%1").arg(i + 1));
        place(pages_[i], 360, 510, 5500, 5000);
        pages_[i]->setVisible(i == 0);
    }
    buildUsersPage(pages_[0]);
    buildConnectionsPage(pages_[1]);
    buildAutoUpdatePage(pages_[2]);
    buildOptionsPage(pages_[3]);

    help_ = control<QPushButton>(this, "SetupHelp", 105, 5805, 1050, 345);
    help_->setText(QStringLiteral("Help"));
    ok_ = control<QPushButton>(this, "OK", 3825, 5805, 1050, 345);
    ok_->setText(QStringLiteral("Done"));
    cancel_ = control<QPushButton>(this, "Cancel", 5070, 5805, 1050, 345);
    cancel_->setText(QStringLiteral("Cancel"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box would
    // then press one of them.
    for (QPushButton* b : {help_, ok_, cancel_})
        b->setAutoDefault(false);
    EscapeKey::makeCancel(ctx_, this, cancel_);

    // Qt reports -1 when the click hits no tab. The core counts tabs from 1, so a click on
    // "Connections", index 1, is passed on as 2.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        run([&] { Setup::TabStrip1_Click(ctx_, st_, index + 1); });
    });
    connect(help_, &QPushButton::clicked, this, [this] { run([&] { Setup::SetupHelp_Click(ctx_, st_); }); });
    // The handler's answer decides whether the dialog closes. It goes into a local because run()
    // takes a function without a result, and unload() waits until run() has finished its sync().
    connect(ok_, &QPushButton::clicked, this, [this] {
        bool close = false;
        run([&] { close = Setup::OK_Click(ctx_, st_); });
        if (close) unload();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        bool close = false;
        run([&] { close = Setup::Cancel_Click(ctx_, st_); });
        if (close) unload();
    });
}

// A dialog destroyed while open still owes the core its Form_Unload. It is called from here
// because st_ is still alive in the destructor's body.
SetupDialog::~SetupDialog() {
    if (loaded_) unload();
}

// The ID and password boxes just store their text for a later button press; the other inputs call
// a handler at once.
void SetupDialog::buildUsersPage(QFrame* p) {
    label(p, QStringLiteral("Select User:"), 240, 240, 2100);
    userList_ = control<QComboBox>(p, "UserListbox", 2400, 180, 2850, 315);
    label(p, QStringLiteral("eBay User ID:"), 240, 660, 2100);
    idBox_ = control<QLineEdit>(p, "UsersIDbox", 2400, 600, 2850, 315);
    label(p, QStringLiteral("eBay User Password:"), 240, 1080, 2100);
    passBox_ = control<QLineEdit>(p, "UsersPassBox", 2400, 1020, 2850, 315);
    // The mask affects the display alone; st_.UsersPassBox receives the characters as typed.
    passBox_->setEchoMode(QLineEdit::Password);
    confirmLab_ = label(p, QStringLiteral("Confirm Password:"), 240, 1500, 2100);
    confirmLab_->setObjectName(QStringLiteral("LabConfirmPass"));
    confirmBox_ = control<QLineEdit>(p, "UsersConfirmBox", 2400, 1440, 2850, 315);
    confirmBox_->setEchoMode(QLineEdit::Password);
    reqPassword_ = control<QCheckBox>(p, "ReqPassword", 2400, 1860, 3000, 255);
    reqPassword_->setText(QStringLiteral("Require User Login Password"));
    auto* save = control<QPushButton>(p, "SaveUser", 300, 2280, 1400, 345);
    save->setText(QStringLiteral("Add User"));
    auto* del = control<QPushButton>(p, "DeleteUser", 2000, 2280, 1400, 345);
    del->setText(QStringLiteral("Delete User"));
    auto* clear = control<QPushButton>(p, "ClearCmd", 3700, 2280, 1400, 345);
    clear->setText(QStringLiteral("Clear"));
    for (QPushButton* b : {save, del, clear})
        b->setAutoDefault(false);
    QGroupBox* sitesFrame = frame(p, QStringLiteral("eBay Site"), 945, 2850, 3645, 900);
    sitesFrame->setObjectName(QStringLiteral("frameSites"));
    sites_ = control<QComboBox>(sitesFrame, "cbSites", 210, 390, 3225, 315);
    // A longer list scrolls after 13 entries.
    sites_->setMaxVisibleItems(13);
    QGroupBox* formatFrame = frame(p, QStringLiteral("Time Display Format"), 945, 4020, 3645, 840);
    formatFrame->setObjectName(QStringLiteral("frameTimeformat"));
    const char* const formats[3] = {"Auto Select", "12 Hour", "24 Hour"};
    // Left edge and width of each button; all three stand in one row at 390.
    const int formatGeo[3][2] = {{150, 1400}, {1600, 960}, {2600, 960}};
    for (int i = 0; i < 3; ++i) {
        timeFormat_[i] =
            control<QRadioButton>(formatFrame, "optTimeFormat", formatGeo[i][0], 390, formatGeo[i][1], 255);
        // The three share a base name, so the index is added to tell them apart.
        timeFormat_[i]->setObjectName(QStringLiteral("optTimeFormat%1").arg(i));
        timeFormat_[i]->setText(QString::fromLatin1(formats[i]));
        setNormalFont(timeFormat_[i]);
        // Qt raises clicked for the user's action but not for setChecked(), so showing the state
        // in sync() does not call the handler back.
        connect(timeFormat_[i], &QRadioButton::clicked, this,
                [this, i] { run([&] { Setup::optTimeFormat_Click(ctx_, st_, i); }); });
    }

    // activated comes from the user's choice and not from setCurrentIndex(). The index must be
    // stored before run(), since the handler reads its input from st_ and sync() then sets the
    // list to st_.UserListIndex.
    connect(userList_, &QComboBox::activated, this, [this](int index) {
        st_.UserListIndex = index;
        run([&] { Setup::UserListbox_Click(ctx_, st_); });
    });
    // textEdited is not raised by setText(), so sync() can fill the box without the text coming
    // back here.
    connect(idBox_, &QLineEdit::textEdited, this, [this](const QString& t) { st_.UsersIDbox = t; });
    connect(passBox_, &QLineEdit::textEdited, this, [this](const QString& t) { st_.UsersPassBox = t; });
    // The text is stored first because run() ends by writing st_.UsersConfirmBox into the box;
    // with the old text still there, the last keystroke would be undone.
    connect(confirmBox_, &QLineEdit::textEdited, this, [this](const QString& t) {
        st_.UsersConfirmBox = t;
        run([&] { Setup::UsersConfirmBox_Change(ctx_, st_); });
    });
    // Stored before the handler for the same reason: sync() would otherwise set the check mark
    // back.
    connect(reqPassword_, &QCheckBox::clicked, this, [this](bool on) {
        st_.ReqPassword = on;
        run([&] { Setup::ReqPassword_Click(ctx_, st_); });
    });
    connect(save, &QPushButton::clicked, this, [this] { run([&] { Setup::SaveUser_Click(ctx_, st_); }); });
    connect(del, &QPushButton::clicked, this, [this] { run([&] { Setup::DeleteUser_Click(ctx_, st_); }); });
    connect(clear, &QPushButton::clicked, this, [this] { run([&] { Setup::ClearCmd_Click(ctx_, st_); }); });
    connect(sites_, &QComboBox::activated, this, [this](int index) {
        st_.cbSitesIndex = index;
        run([&] { Setup::cbSites_Click(ctx_, st_); });
    });
}

// The period boxes are stored while typing but checked on leaving, by way of eventFilter() and
// periodLeft().
void SetupDialog::buildAutoUpdatePage(QFrame* p) {
    QGroupBox* period = frame(p, QStringLiteral("Auto Update Period"), 750, 195, 3945, 1260);
    // The labels in the ordinary face, so they fit beside the boxes.
    setNormalFont(label(period, QStringLiteral("Update Items every"), 150, 465, 1720));
    hourBox_ = control<QLineEdit>(period, "AUOTimeHourbox", 1890, 420, 360, 300);
    setNormalFont(label(period, QStringLiteral("Hour(s)"), 2295, 465, 690));
    minBox_ = control<QLineEdit>(period, "AUOTimeMinbox", 2985, 420, 360, 300);
    setNormalFont(label(period, QStringLiteral("Min."), 3405, 465, 500));
    // The length limit bounds the input to two characters but says nothing about their value. The
    // event filter is what notices the focus leaving.
    for (QLineEdit* box : {hourBox_, minBox_}) {
        box->setMaxLength(2);
        box->installEventFilter(this);
    }
    auoas_ = control<QCheckBox>(period, "AUOAS", 810, 885, 2220, 255);
    auoas_->setText(QStringLiteral("Enable on Startup"));

    QGroupBox* scope = frame(p, QStringLiteral("Auto Update Options"), 750, 1585, 3945, 1245);
    const char* const scopes[3] = {"All Items", "Current Category Items", "Selected Item"};
    // Top edge and caption width; 300 twips are added to the width, so "All Items" gets 1125 + 300
    // = 1425 twips, or 95 pixels.
    const int scopeGeo[3][2] = {{330, 1125}, {622, 2325}, {915, 1680}};
    for (int i = 0; i < 3; ++i) {
        auo_[i] = control<QRadioButton>(scope, "AUO", 810, scopeGeo[i][0], scopeGeo[i][1] + 300, 255);
        auo_[i]->setObjectName(QStringLiteral("AUO%1").arg(i));
        auo_[i]->setText(QString::fromLatin1(scopes[i]));
        connect(auo_[i], &QRadioButton::clicked, this,
                [this, i] { run([&] { Setup::AUO_Click(ctx_, st_, i); }); });
    }
    // Radio buttons exclude each other within one parent, so this frame keeps the two choices
    // independent of the three above.
    QGroupBox* manual = frame(p, QStringLiteral("Manual Update"), 750, 2960, 3945, 945);
    const char* const manuals[2] = {"All Items", "Follow Options Setting"};
    const int manualGeo[2][2] = {{330, 1125}, {622, 2325}};
    for (int i = 0; i < 2; ++i) {
        aumo_[i] = control<QRadioButton>(manual, "AUMO", 810, manualGeo[i][0], manualGeo[i][1] + 300, 255);
        aumo_[i]->setObjectName(QStringLiteral("AUMO%1").arg(i));
        aumo_[i]->setText(QString::fromLatin1(manuals[i]));
        connect(aumo_[i], &QRadioButton::clicked, this,
                [this, i] { run([&] { Setup::AUMO_Click(ctx_, st_, i); }); });
    }
    QGroupBox* each = frame(p, QStringLiteral("On Each Auto Update"), 750, 4035, 3945, 840);
    auosc_ = control<QCheckBox>(each, "AUOSC", 810, 300, 2220, 390);
    auosc_->setText(QStringLiteral("Synchronize Clock"));

    connect(auoas_, &QCheckBox::clicked, this, [this](bool on) {
        st_.AUOAS = on;
        run([&] { Setup::AUOAS_Click(ctx_, st_); });
    });
    connect(auosc_, &QCheckBox::clicked, this, [this](bool on) {
        st_.AUOSC = on;
        run([&] { Setup::AUOSC_Click(ctx_, st_); });
    });
    connect(hourBox_, &QLineEdit::textEdited, this, [this](const QString& t) { st_.AUOTimeHourbox = t; });
    connect(minBox_, &QLineEdit::textEdited, this, [this](const QString& t) { st_.AUOTimeMinbox = t; });
}

// The five check boxes differ in data alone, so a table drives one loop; the rest of the page is
// built by hand.
void SetupDialog::buildOptionsPage(QFrame* p) {
    // box points at the dialog's own member, which the loop fills in; value and handler name the
    // field of the state and the core function that belong to it.
    struct Box {
        QCheckBox** box;
        const char* name;
        const char* text;
        int left, top, width;
        bool SetupState::*value;
        void (*handler)(Context&, SetupState&);
    };
    const Box boxes[5] = {
        {&autoAdd_, "AutoAdd", "Auto Add On", 375, 315, 1635, &SetupState::AutoAdd, &Setup::AutoAdd_Click},
        {&soundOpt_, "SoundOpt", "Sound Effects On", 2460, 315, 1920, &SetupState::SoundOpt,
         &Setup::SoundOpt_Click},
        {&clockSet_, "AutoClockSet", "Clock Set On", 375, 720, 2115, &SetupState::AutoClockSet,
         &Setup::AutoClockSet_Click},
        {&adultOpt_, "AdultOpt", "Adult Auctions On", 2460, 720, 2250, &SetupState::AdultOpt,
         &Setup::AdultOpt_Click},
        {&autoList_, "AutoListSet", "Auto List On", 375, 1125, 1605, &SetupState::AutoListSet,
         &Setup::AutoListSet_Click},
    };
    for (const Box& b : boxes) {
        *b.box = control<QCheckBox>(p, b.name, b.left, b.top, b.width, 240);
        (*b.box)->setText(QString::fromLatin1(b.text));
        // Copied out of the row because the connection outlives the table; a lambda holding a
        // reference to b would dangle after this method returns.
        const auto value = b.value;
        const auto handler = b.handler;
        // For the first row, a click sets st_.AutoAdd and then calls Setup::AutoAdd_Click.
        connect(*b.box, &QCheckBox::clicked, this, [this, value, handler](bool on) {
            st_.*value = on;
            run([&] { handler(ctx_, st_); });
        });
    }
    sndDemo_ = control<QPushButton>(p, "SndDemo", 4485, 285, 705, 300);
    sndDemo_->setAutoDefault(false);
    connect(sndDemo_, &QPushButton::clicked, this, [this] { run([&] { Setup::SndDemo_Click(ctx_, st_); }); });

    QGroupBox* sync = frame(p, QStringLiteral("Time Sync Source"), 210, 1680, 5055, 855);
    const char* const sources[2] = {"NIST Time", "eBay Time"};
    for (int i = 0; i < 2; ++i) {
        timeSync_[i] = control<QRadioButton>(sync, "TimeSync", i == 0 ? 1140 : 2835, 360, 1350, 315);
        timeSync_[i]->setObjectName(QStringLiteral("TimeSync%1").arg(i));
        timeSync_[i]->setText(QString::fromLatin1(sources[i]));
        connect(timeSync_[i], &QRadioButton::clicked, this,
                [this, i] { run([&] { Setup::TimeSync_Click(ctx_, st_, i); }); });
    }

    QGroupBox* colors = frame(p, QStringLiteral("Colors"), 210, 2685, 5055, 2055);
    label(colors, QStringLiteral("Click Box to Select"), 1740, 180, 1800);
    const char* const names[6] = {"Bid Set",     "InteliBid Set", "Bid Validated",
                                  "High Bidder", "OutBid",        "Grid & Text Box"};
    // Two columns of three: 0 to 2 on the left, 3 to 5 on the right. The same index selects
    // s.ColorSample[i] and is passed to ColorSample_Click, so the order must match the core's.
    const int geo[6][2] = {{375, 435}, {375, 780}, {375, 1125}, {2775, 435}, {2775, 780}, {2775, 1125}};
    for (int i = 0; i < 6; ++i) {
        samples_[i] = control<QLineEdit>(colors, "ColorSample", geo[i][0], geo[i][1], 1860, 285);
        samples_[i]->setObjectName(QStringLiteral("ColorSample%1").arg(i));
        samples_[i]->setText(QString::fromLatin1(names[i]));
        // A read-only line edit serves as a colour swatch: its base colour is the sample, and it
        // takes neither typing nor focus.
        samples_[i]->setReadOnly(true);
        samples_[i]->setAlignment(Qt::AlignCenter);
        samples_[i]->setFocusPolicy(Qt::NoFocus);
        samples_[i]->setCursor(Qt::ArrowCursor);
        // A line edit has no clicked signal, so eventFilter() watches for the mouse button's
        // release.
        samples_[i]->installEventFilter(this);
    }
    auto* defaults = control<QPushButton>(colors, "SetDefColor", 1770, 1575, 1395, 315);
    defaults->setText(QStringLiteral("Default Colors"));
    defaults->setAutoDefault(false);
    connect(defaults, &QPushButton::clicked, this,
            [this] { run([&] { Setup::SetDefColor_Click(ctx_, st_); }); });

    // In front of the page's upper part; the Demo button stays outside it.
    sndFrame_ = frame(p, QStringLiteral("Sound Demo"), 165, 195, 4245, 1275);
    // The frame ends at 165 + 4245 = 4410 twips, short of the Demo button at 4485, which therefore
    // stays within reach while the frame is shown.
    sndFrame_->setObjectName(QStringLiteral("frameSndDemo"));
    // Without a filled background the check boxes underneath would show through.
    sndFrame_->setAutoFillBackground(true);
    sndLabel_ = label(sndFrame_, QStringLiteral("#"), 150, 555, 3960);
    sndLabel_->setAlignment(Qt::AlignCenter);
    sndLabel_->setObjectName(QStringLiteral("labelSndDemo"));
    playSnd_ = control<QPushButton>(sndFrame_, "PlaySndDemo", 3465, 870, 630, 330);
    playSnd_->setText(QStringLiteral("Play"));
    playSnd_->setAutoDefault(false);
    setNormalFont(playSnd_);
    sndFrame_->hide();
    connect(playSnd_, &QPushButton::clicked, this,
            [this] { run([&] { Setup::PlaySndDemo_Click(ctx_, st_); }); });
}

// While loaded, this just shows the window again and keeps what has been entered in st_; otherwise
// it loads afresh.
void SetupDialog::openDialog() {
    if (loaded_) {
        show();
        return;
    }
    // This also replaces the callbacks held in st_.Conn, so attachConnectionsPage() has to come
    // after it and before Form_Load.
    st_ = SetupState();
    attachConnectionsPage();
    // Form_Load is called directly rather than through run(), so the handle must be set by hand.
    st_.Hwnd = QtWindowPort::handleOf(this);
    // Set before Form_Load and show(): the page's SetSetupVisible and the activation event do
    // nothing while the flag is false.
    loaded_ = true;
    // Centred on the screen.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        // On a 1920 by 1080 screen the corner is at 960 - 208 = 752 and 540 - 208 = 332.
        const QRect screen = s->geometry();
        move(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
    }
    // The widgets still hold the values of an earlier opening, so the loaded state is copied into
    // them before the window appears.
    Setup::Form_Load(ctx_, st_);
    sync();
    show();
    raise();
    activateWindow();
}

// The flag falls first, so focus and activation events caused by hide() run no handlers and a
// second call returns at once.
void SetupDialog::unload() {
    if (!loaded_) return;
    loaded_ = false;
    hide();
    Setup::Form_Unload(ctx_, st_);
}

// The handle is asked for each time because Qt can re-create the native window. The handler is
// called before run() returns, so callers may capture their locals by reference.
void SetupDialog::run(const std::function<void()>& handler) {
    st_.Hwnd = QtWindowPort::handleOf(this);
    handler();
    sync();
}

// Copies one way, from st_ to the widgets. It can also be called while a handler is still running,
// through st_.Conn.Changed, so it must not start handlers itself.
void SetupDialog::sync() {
    const SetupState& s = st_;
    // With Tab at 2, i == 1 matches, but the Connections page also needs TabFrameVisible.
    for (int i = 0; i < 4; ++i)
        pages_[i]->setVisible(i == s.Tab - 1 && (i != 1 || s.Conn.TabFrameVisible));
    if (tabs_->currentIndex() != s.Tab - 1) {
        const QSignalBlocker b(tabs_);
        tabs_->setCurrentIndex(s.Tab - 1);
    }
    {
        // The entries are replaced when they differ from the state. clear() drops the current
        // entry, so the index is set last; -1 leaves none chosen.
        const QSignalBlocker b(userList_);
        QStringList shown;
        for (int i = 0; i < userList_->count(); ++i)
            shown << userList_->itemText(i);
        if (shown != s.UserListbox) {
            userList_->clear();
            userList_->addItems(s.UserListbox);
        }
        userList_->setCurrentIndex(s.UserListIndex);
    }
    setText(idBox_, s.UsersIDbox);
    setText(passBox_, s.UsersPassBox);
    setText(confirmBox_, s.UsersConfirmBox);
    setChecked(reqPassword_, s.ReqPassword);
    {
        // palette() gives a copy, so the change takes effect with setPalette(). WindowText is the
        // role a label draws its text in.
        QPalette pal = confirmLab_->palette();
        pal.setColor(QPalette::WindowText, toQColor(s.LabConfirmPassColor));
        confirmLab_->setPalette(pal);
    }
    {
        const QSignalBlocker b(sites_);
        if (sites_->count() != s.cbSites.size()) {
            sites_->clear();
            sites_->addItems(s.cbSites);
        }
        sites_->setCurrentIndex(s.cbSitesIndex);
    }
    choose(timeFormat_, s.optTimeFormat);

    setText(hourBox_, s.AUOTimeHourbox);
    setText(minBox_, s.AUOTimeMinbox);
    setChecked(auoas_, s.AUOAS);
    setChecked(auosc_, s.AUOSC);
    choose(auo_, s.AUO);
    choose(aumo_, s.AUMO);

    setChecked(autoAdd_, s.AutoAdd);
    setChecked(soundOpt_, s.SoundOpt);
    setChecked(clockSet_, s.AutoClockSet);
    setChecked(adultOpt_, s.AdultOpt);
    setChecked(autoList_, s.AutoListSet);
    choose(timeSync_, s.TimeSync);
    sndDemo_->setText(s.SndDemoCaption);
    sndFrame_->setVisible(s.frameSndDemoVisible);
    sndLabel_->setText(s.labelSndDemo);
    // Base is the fill behind a line edit's text. A swatch that already has its colour is skipped,
    // which saves a needless palette change at each sync().
    for (int i = 0; i < 6; ++i) {
        const QColor c = toQColor(s.ColorSample[i]);
        QPalette pal = samples_[i]->palette();
        if (pal.color(QPalette::Base) == c) continue;
        pal.setColor(QPalette::Base, c);
        samples_[i]->setPalette(pal);
    }
    syncConnections();
}

// Checks both period values after one box was left, and returns the user to that box if the core
// refuses it.
void SetupDialog::periodLeft(QLineEdit* box) {
    st_.AUOTimeHourbox = hourBox_->text();
    st_.AUOTimeMinbox = minBox_->text();
    bool ok = true;
    // The message box takes the focus: the check must not run again meanwhile.
    checking_ = true;
    // Each box has its own check, but both texts are in st_ by now, so either check can see the
    // whole period.
    run([&] {
        ok = box == hourBox_ ? Setup::AUOTimeHourbox_LostFocus(ctx_, st_)
                             : Setup::AUOTimeMinBox_LostFocus(ctx_, st_);
    });
    // The flag is still set here on purpose. If Tab went from hours to minutes and the hours are
    // refused, giving the focus back makes the minutes box lose it, and that must not start a
    // second check.
    if (!ok) {
        activateWindow();
        box->setFocus(Qt::OtherFocusReason);
    }
    checking_ = false;
}

// Watches the period boxes, the dial boxes and the swatches. The focus events are passed on with
// false, since a line edit has its own work to do when it loses the focus.
bool SetupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (connectionsFocusOut(watched, event)) return false;
    if ((watched == hourBox_ || watched == minBox_) && event->type() == QEvent::FocusOut && !checking_) {
        // The cast relies on the FocusOut test just above.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A window or menu taking the focus is no leaving of the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && loaded_)
            periodLeft(static_cast<QLineEdit*>(watched));
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < 6; ++i)
            if (watched == samples_[i]) {
                // The swatch's index tells the core which colour was clicked; true ends the event
                // here.
                run([&] { Setup::ColorSample_Click(ctx_, st_, i); });
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// ActivationChange comes both when the window gains and when it loses activation; isActiveWindow()
// picks the gain. Before loading and after unload() the core hears nothing of it.
void SetupDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_)
        run([&] { Setup::Form_Activate(ctx_, st_); });
}
