#include "mainwindow/ui/MainWindow.h"

#include "settings/ui/LoginDialog.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "bidding/ui/AlarmDialog.h"
#include "bidding/ui/BidFormDialog.h"
#include "connection/ManualConnect.h"
#include "connection/ui/DefaultDialWindow.h"
#include "feedback/Feedback.h"
#include "feedback/ui/FeedbackDialog.h"
#include "items/AddMyListings.h"
#include "items/Categories.h"
#include "items/GridClicks.h"
#include "items/GroupItemAdd.h"
#include "items/ItemGrid.h"
#include "items/RemainingTime.h"
#include "items/ui/CommentEditor.h"
#include "items/ui/GroupItemAddBar.h"
#include "items/ui/PaintPacer.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/Commands.h"
#include "mainwindow/ItemExport.h"
#include "mainwindow/LinkMenus.h"
#include "mainwindow/ListExport.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/Printing.h"
#include "mainwindow/SystemReport.h"
#include "mainwindow/ui/AddLinkDialog.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/EventPump.h"
#include "platform/MenuArray.h"
#include "platform/StatusLine.h"
#include "platform/TextControl.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/X11Pointer.h"
#include "settings/ui/LoginDialog.h"
#include "settings/ui/NewSetupDialog.h"
#include "settings/ui/SetupDialog.h"
#include "site/PageChannel.h"
#include "ui/CursorBlink.h"
#include "ui/GridView.h"
#include "ui/ImageList.h"
#include "ui/TextFit.h"
#include "ui/WindowsColor.h"
#include "update/VersionCheck.h"
#include "update/ui/DownLoaderWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtMath>

namespace {

// The space a line edit keeps on each side of its text.
constexpr int kLineEditMargin = 2;

void setBackground(QWidget* w, quint32 bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, toQColor(bgr));
    w->setPalette(p);
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool bold = true) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// Shows a dialog as modal as exec() would (the whole program, unless it says otherwise) but
// without a loop of its own, so no wait below it is held while it is open. closed runs once it
// has closed. The dialog is deleted once no wait is left on the stack: a click of its own still
// in a wait (the bid set-up's Validate) lets the close in, and must not find the dialog gone.
void openModal(EventPump& pump, QDialog* dialog, std::function<void()> closed = {}) {
    if (dialog->windowModality() == Qt::NonModal) dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [&pump, dialog, closed = std::move(closed)] {
        if (closed) closed();
        pump.whenIdle([gone = QPointer<QDialog>(dialog)] {
            if (gone) gone->deleteLater();
        });
    });
    dialog->show();
}

// The size adjustSize() gives a one-line plain label, from one layout of its text: the label's
// own hint lays the text out three times, and the clock labels change every second.
void fitToText(QLabel* label) {
    label->ensurePolished();
    if (label->textFormat() != Qt::PlainText || label->wordWrap() || label->frameWidth() != 0 ||
        label->margin() != 0 || label->indent() > 0 || label->buddy() || label->isWindow()) {
        label->adjustSize();
        return;
    }
    const QString& text = label->text();
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags =
        int(QStyle::visualAlignment(direction, label->alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    const QMargins m = label->contentsMargins();
    const QSize margins(m.left() + m.right(), m.top() + m.bottom());
    const QRect br = label->fontMetrics().boundingRect(0, 0, 2000 - margins.width(), 2000, flags, text);
    label->resize((br.size() + margins).expandedTo(label->minimumSize()));
}

void bind(QLabel* label, TextControl& control) {
    label->setText(control.text());
    QObject::connect(&control, &TextControl::changed, label, [label](const QString& t) {
        label->setText(t);
        fitToText(label);
    });
}

// The Windows key code the key handler's table uses; 255 for keys it does not name.
int windowsKeyCode(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Main::KeyReturn;
    case Qt::Key_Escape:
        return Main::KeyEscape;
    case Qt::Key_Space:
        return Main::KeySpace;
    case Qt::Key_Delete:
        return Main::KeyDelete;
    case Qt::Key_F6:
        return Main::KeyF6;
    case Qt::Key_F7:
        return Main::KeyF7;
    case Qt::Key_F8:
        return Main::KeyF8;
    case Qt::Key_F9:
        return Main::KeyF9;
    case Qt::Key_F12:
        return Main::KeyF12;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    default:
        if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
            return qtKey;
        // Every key still clears a repeated sound and sets the modifier state.
        return 255;
    }
}

// A menu entry shows a name as typed: "&" is no accelerator.
QString menuText(const QString& name) {
    return QString(name).replace(u'&', QStringLiteral("&&"));
}

int shiftState(const QKeyEvent* e) {
    int s = 0;
    const Qt::KeyboardModifiers m = e->modifiers();
    if ((m & Qt::ShiftModifier) || e->key() == Qt::Key_Shift) s |= 1;
    if ((m & Qt::ControlModifier) || e->key() == Qt::Key_Control) s |= 2;
    if ((m & Qt::AltModifier) || e->key() == Qt::Key_Alt) s |= 4;
    return s;
}

struct ToolbarButton {
    const char* key; // empty: a separator
    int image;
};
// Positions 1 to 14.
constexpr ToolbarButton kToolbar[14] = {
    {"BidSetup", 1}, {"", 0}, {"UpdateItem", 2}, {"UpdateAll", 3},  {"", 0}, {"ViewItem", 4}, {"Home", 5},
    {"Search", 6},   {"", 0}, {"Add", 7},        {"DeleteItem", 8}, {"", 0}, {"SetClock", 9}, {"Setup", 10}};

} // namespace

MainWindow::MainWindow(Context& ctx, TrayIcon& tray, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), tray_(tray) {
    setWindowTitle(kProgramTitle);
    setWindowIcon(ImageList::Icon(1));
    // The sizes are the original's twips: its small 8.25 point face keeps the texts inside them.
    QFont small = font();
    small.setPointSizeF(8.25);
    setFont(small);
    // A fixed single border without a maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
    buildToolbar();
    buildMenus();
    buildTrayMenu();

    bind(highBidderLab_, ctx_.main.HighBidderLab);
    bind(timeRemainLab_, ctx_.main.TimeRemainLab);
    bind(timeIs_, ctx_.main.TimeIs);
    bind(timeToUpdateLab_, ctx_.main.TimeToUpdateLab);
    if (ctx_.main.HighBidderLab.text().isEmpty()) highBidderLab_->setText(QStringLiteral("High Bidder:"));
    if (ctx_.main.TimeRemainLab.text().isEmpty())
        timeRemainLab_->setText(QStringLiteral("Time Remaining: 14 Days 23:24:23 "));
    if (ctx_.main.TimeIs.text().isEmpty()) timeIs_->setText(QStringLiteral("00:00:00 PM"));
    if (ctx_.main.TimeToUpdateLab.text().isEmpty()) timeToUpdateLab_->setText(QStringLiteral("00:00"));
    connect(&ctx_.main.Caption, &TextControl::changed, this, &QWidget::setWindowTitle);
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session ends: no question waits for an answer then.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { Main::SessionEnding(ctx_); });
#endif
    if (ctx_.ports.status) {
        connect(ctx_.ports.status, &StatusLine::changed, this, &MainWindow::showStatus);
        connect(ctx_.ports.status, &StatusLine::lastErrorChanged, this, [this] { showStatus(statusText_); });
    }
    connect(&ctx_.main.ItemNumBox, &TextControl::changed, itemNumBox_, [this](const QString& t) {
        if (itemNumBox_->text() == t) return;
        itemNumBox_->setText(t);
        // A number the program put there is typed over, not typed onto.
        if (itemNumBox_->hasFocus()) itemNumBox_->selectAll();
    });
    connect(itemNumBox_, &QLineEdit::textEdited, this,
            [this](const QString& t) { ctx_.main.ItemNumBox.setText(t); });
    // Enter in the box adds its number, as the blue plus does.
    connect(itemNumBox_, &QLineEdit::returnPressed, this, [this] {
        if (QAction* add = toolbarActions_.value(QStringLiteral("Add"))) add->trigger();
        // The next number replaces this one.
        itemNumBox_->selectAll();
    });

    connect(&tray_, &TrayIcon::leftClicked, this,
            [this] { Main::TrayIcon_Activated(ctx_, Main::TrayClick::Left); });
    connect(&tray_, &TrayIcon::rightClicked, this, [this](const QPoint& at) {
        trayMenu_->setProperty("at", at);
        Main::TrayIcon_Activated(ctx_, Main::TrayClick::Right);
    });
    qApp->installEventFilter(this);
    // The item number box keeps the focus while the program waits: its cursor must not wake it.
    new CursorBlinkRest(this);
    // No timer of its own, which would wake an idle program: what the core changes without a
    // signal is copied at the one-second tick (which sets the clock label), after each report on
    // the status line, after the user's keys and clicks, and as a menu opens.
    connect(&ctx_.main.TimeIs, &TextControl::changed, this, &MainWindow::mirror);
    if (ctx_.ports.status) connect(ctx_.ports.status, &StatusLine::changed, this, &MainWindow::mirrorSoon);
    for (QMenu* menu : findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::mirror);
    mirror();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    delete groupAdd_.data();
}

void MainWindow::showStatus(const QString& text) {
    // A message longer than the line ends in "…"; what its tooltip holds is the core's to say.
    statusText_ = text;
    const QString shown =
        msgLab_->fontMetrics().elidedText(text, Qt::ElideRight, msgLab_->contentsRect().width());
    msgLab_->setText(shown);
    msgLab_->setToolTip(MsgLabToolTip(ctx_, text, shown != text));
}

void MainWindow::fitItemNumBox() {
    // The longest item number (12 digits) is shown whole: the box's face gives way.
    QFont f = font();
    itemNumBox_->setFont(f);
    const int frame = itemNumBox_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, itemNumBox_);
    const QMargins margins = itemNumBox_->textMargins();
    const int room =
        itemNumBox_->width() - 2 * frame - margins.left() - margins.right() - 2 * kLineEditMargin;
    while (QFontMetrics(f).horizontalAdvance(QStringLiteral("000000000000")) > room &&
           f.pointSizeF() - 0.25 >= TextFit::kMinPoints) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
        itemNumBox_->setFont(f);
    }
}

int MainWindow::px(int twips) const {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

void MainWindow::buildControls() {
    auto* surface = new QWidget(this);
    setCentralWidget(surface);

    tbFrame_ = new QFrame(surface);
    tbFrame_->setFrameShape(QFrame::StyledPanel);
    itemNumBox_ = new QLineEdit(surface);
    itemNumBox_->setAlignment(Qt::AlignCenter);
    itemNumBox_->setObjectName(QStringLiteral("ItemNumBox"));
    itemNumLab_ = plainLabel(QStringLiteral("Item #"), surface);
    highBidderLab_ = plainLabel(QStringLiteral("High Bidder:"), surface);
    timeRemainLab_ = plainLabel(QStringLiteral("Time Remaining: 14 Days 23:24:23 "), surface);

    grid_ = new GridView(ctx_.main.ItemGrid, surface);
    grid_->setRightPressPicksRow(true);
    connect(grid_, &GridView::mouseDown, this,
            [this](int button, int shift) { ItemGrid_MouseDown(ctx_, button, shift); });
    connect(grid_, &GridView::clicked, this, [this] { ItemGrid_Click(ctx_); });
    connect(grid_, &GridView::doubleClicked, this, [this] { ItemGrid_DblClick(ctx_); });
    // A refresh or an add paints the window at most ten times a second, not once per item.
    new PaintPacer(*this, [this] { return PageChannel::busy(ctx_); });
    for (int c = 0; c < 6; ++c)
        grid_->setColAlignment(c, (c == 0 || c == 2 || c == 3) ? Qt::AlignHCenter | Qt::AlignTop
                                                               : Qt::AlignLeft | Qt::AlignTop);

    statusBar_ = new QFrame(surface);
    statusBar_->setFrameShape(QFrame::StyledPanel);
    msgLab_ = plainLabel(QString(), statusBar_);
    msgLab_->setToolTip(MsgLabToolTip(ctx_, QString(), false));
    msgLab_->setObjectName(QStringLiteral("MsgLab"));
    soundIcon_ = new QLabel(statusBar_);
    soundIcon_->setObjectName(QStringLiteral("SoundIcon"));
    soundIcon_->setScaledContents(true);
    soundIcon_->setToolTip(QStringLiteral("Click to Turn Sound On or Off"));
    timeIs_ = plainLabel(QStringLiteral("00:00:00 PM"), statusBar_);
    timeIs_->setMouseTracking(true);
    timeToUpdateLab_ = plainLabel(QStringLiteral("00:00"), statusBar_);
    timeToUpdateLab_->setObjectName(QStringLiteral("TimeToUpdateLab"));
    timeToUpdateLab_->setToolTip(QStringLiteral("Click to Turn Auto Update On or Off"));
    {
        QPalette p = timeToUpdateLab_->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
        timeToUpdateLab_->setPalette(p);
    }

    opLog_ = new QPlainTextEdit(surface);
    opLog_->setReadOnly(true);
    opLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    opLog_->hide();

    // The designed places; start-up lays the window out again.
    tbFrame_->setGeometry(px(45), 0, px(8985), px(810));
    itemNumBox_->setGeometry(px(690), px(885), px(1290), px(300));
    itemNumLab_->move(px(75), px(930));
    highBidderLab_->move(px(2055), px(930));
    timeRemainLab_->setGeometry(px(5760), px(930), px(3030), px(195));
    grid_->setGeometry(px(30), px(1350), px(8820), px(2745));
    statusBar_->setGeometry(px(30), px(4230), px(8805), px(300));
    msgLab_->setGeometry(px(30), px(30), px(6045), px(225));
    soundIcon_->setGeometry(px(6060), px(-30), px(330), px(255));
    timeIs_->move(px(6900), px(30));
    timeToUpdateLab_->move(px(8205), px(30));
    for (QLabel* l : {itemNumLab_, highBidderLab_, timeIs_, timeToUpdateLab_})
        l->adjustSize();
    TextFit::fitAll(surface);
    fitItemNumBox();
    resize(px(9105), px(6045));
}

void MainWindow::buildToolbar() {
    toolbar_ = new QToolBar(tbFrame_);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setGeometry(px(150), px(165) - 8, px(6465) + 60, px(570) + 16);
    for (int pos = 0; pos < 14; ++pos) {
        const ToolbarButton& b = kToolbar[pos];
        if (!*b.key) {
            toolbar_->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        QAction* a = toolbar_->addAction(ImageList::Icon(b.image), QString());
        a->setObjectName(key);
        a->setToolTip(ctx_.main.ToolbarTips[pos]);
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(ctx_, key); });
        toolbarActions_.insert(key, a);
        // A picture alone says nothing to a screen reader: the button is named as its tooltip.
        if (QWidget* button = toolbar_->widgetForAction(a)) button->setAccessibleName(a->toolTip());
    }
}

void MainWindow::fillListMenu(QMenu* menu, MenuArray& array, void (*handler)(Context&, int), QAction* after) {
    // The entries follow the marker (or fill the submenu); what stands before stays.
    const QList<QAction*> actions = menu->actions();
    const qsizetype from = after ? actions.indexOf(after) + 1 : 0;
    for (qsizetype i = from; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    for (int i = 0; i < array.count(); ++i) {
        if (array.caption(i).isEmpty()) continue;
        QAction* a = menu->addAction(menuText(array.caption(i)));
        connect(a, &QAction::triggered, this, [this, handler, i] { handler(ctx_, i); });
    }
}

void MainWindow::fillCategoryMenu(QMenu* menu, MenuArray& array, void (*handler)(Context&, int)) {
    menu->clear();
    for (int i = 0; i < array.count(); ++i) {
        if (array.caption(i).isEmpty()) continue;
        QAction* a = menu->addAction(menuText(array.caption(i)));
        a->setCheckable(true);
        a->setChecked(array.checked(i));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, menu, &array, handler, i] {
            handler(ctx_, i);
            // A refused choice leaves the ticks as they were, not the one Qt ticked on the click.
            for (QAction* entry : menu->actions())
                if (entry->isCheckable()) entry->setChecked(array.checked(entry->data().toInt()));
        });
    }
}

void MainWindow::buildMenus() {
    // What an entry is: a command, one whose check box mirrors the state its command leaves, a
    // separator, a submenu (the rows naming it as their menu fill it, or a list of the core does),
    // or the hidden mark after which a list of the core follows.
    enum class Kind { Command, Check, Separator, Submenu, ListStart };
    struct MenuEntry {
        // The menu it goes in: a title of the menu bar, "title/submenu" below it, "popup" the item
        // popup.
        const char* menu;
        Kind kind = Kind::Command;
        const char* text = nullptr;
        int shortcut = 0;
        void (*command)(Context&) = nullptr;
        // A command the window runs itself.
        void (*windowCommand)(MainWindow&) = nullptr;
        const char* objectName = nullptr;
        // Where the window keeps the action or the submenu.
        QAction* MainWindow::*action = nullptr;
        QMenu* MainWindow::*submenu = nullptr;
    };
    using K = Kind;
    // clang-format off
    static constexpr MenuEntry kMenus[] = {
        {"&File", K::Command, "Restore Backup File", 0, &MnuTitleRestoreBakup_Click},
        {"&File", K::Submenu, "Export Item List as"},
        {"&File/Export Item List as", K::Command, "Tab Delimited Text File", 0, &MnuSubExportTabTextfile_Click},
        {"&File/Export Item List as", K::Command, "Text File", 0, &MnuSubExportTextfile_Click},
        {"&File", K::Submenu, "Export Item as"},
        {"&File/Export Item as", K::Command, "Web Page Text Only", 0, [](Context& c) { MnuSubExport_Click(c, 0); }},
        {"&File/Export Item as", K::Command, "Web Page Text and Images", 0,
         [](Context& c) { MnuSubExport_Click(c, 1); }},
        {"&File", K::Submenu, "Print"},
        {"&File/Print", K::Command, "All Items", 0, &MnuSubPrintAll_Click},
        {"&File/Print", K::Command, "Category Items", 0, &MnuSubPrintCat_Click},
        {"&File/Print", K::Command, "Selected Item", 0, &MnuSubPrintSel_Click},
        {"&File", K::Separator},
        {"&File", K::Command, "Add My Current Listings", 0, &MnuTitleAddMyListings_Click},
        {"&File", K::Separator},
        {"&File", K::Command, "Connect", 0, &MnuSubConnect_Click, nullptr, nullptr, &MainWindow::connect_},
        {"&File", K::Command, "Hangup", 0, &MnuSubHangup_Click, nullptr, nullptr, &MainWindow::hangup_},
        {"&File", K::Separator},
        {"&File", K::Check, "Auto Run", 0, &MnuAutoRun_Click, nullptr, nullptr, &MainWindow::autoRun_},
        // Ticked while the window is kept on top; choosing it again keeps it so, unless no tray
        // host is there to bring the window back (which takes it off the top).
        {"&File", K::Check, "Keep On Top", 0, &MnuTitleKOT_Click, nullptr, "MnuTitleKOT", &MainWindow::keepOnTop_},
        {"&File", K::Separator},
        {"&File", K::Command, "Exit", 0, &MnuExit_Click},

        {"&View", K::Command, "Operations Log", 0, &MnuSubViewOpLog_Click},
        {"&View", K::Command, "Clear Log", 0, &MnuTitleClear_Click},
        {"&View", K::Command, "System Information", 0, &MnuSubSystemInfo_Click},
        {"&View", K::Separator},
        {"&View", K::Command, "Archived Items", 0, &MnuSubArchivedItems_Click},
        {"&View", K::Command, "Bid Results", 0, &MnuSubBidResults_Click},
        {"&View", K::Command, "Item Page", 0, &MnuSubItemPage_Click},
        {"&View", K::Command, "Display My Current Listings", 0, &MnuSubMyListings_Click},

        {"&Categories", K::Submenu, "Select", 0, nullptr, nullptr, nullptr, nullptr, &MainWindow::selectCatMenu_},
        {"&Categories", K::Command, "Add", 0, &MnuSubAddAucCat_Click},
        {"&Categories", K::Submenu, "Delete", 0, nullptr, nullptr, nullptr, nullptr, &MainWindow::deleteCatMenu_},

        {"&Links", K::Command, "Add New Link", 0, &MnuSubAddLink_Click},
        {"&Links", K::Submenu, "Remove Link"},
        {"&Links", K::Separator},
        {"&Links", K::ListStart},

        {"&Searches", K::Command, "Add New Search", 0, &MnuSubAddSearch_Click},
        {"&Searches", K::Submenu, "Remove Search"},
        {"&Searches", K::Separator},
        {"&Searches", K::ListStart},

        {"F&eedback", K::Command, "Leave Feedback", 0, nullptr, [](MainWindow& w) {
             if (!Feedback::MnuTitleGetTransactions_Click(w.ctx_)) return;
             openModal(w.ctx_.pump(), new FeedbackDialog(w.ctx_, &w));
         }},
        {"F&eedback", K::Separator},
        {"F&eedback", K::Command, "High Bidders Feedback", 0, &MnuSubHighBidderFeedback_Click},
        {"F&eedback", K::Command, "Sellers Feedback", 0, &MnuSubSellerFeedback_Click},
        {"F&eedback", K::Command, "My Feedback", 0, &MnuSubMyFeedback_Click},

        {"&Help", K::Command, "Getting Started", 0, &MnuSubGS_Click},
        {"&Help", K::Command, "Help Manual", Qt::Key_F1, [](Context& c) { MnuSubHelpManual_Click(c); }},
        {"&Help", K::Submenu, "Function Keys"},
        {"&Help/Function Keys", K::Command, "F6 - Auto Update On/Off"},
        {"&Help/Function Keys", K::Command, "F7 - Change Categories"},
        {"&Help/Function Keys", K::Command, "F8 - Change Window Size"},
        {"&Help/Function Keys", K::Command, "F9 - Sound On/Off"},
        {"&Help", K::Command, "Check for Updates", 0, &Update::MnuTitleUpdateFile_Click, nullptr, "MnuTitleUpdateFile"},
        {"&Help", K::Separator},
        {"&Help", K::Command, "About Tessaly Quillon II", 0, nullptr, [](MainWindow& w) { w.showAbout(); }},

        {"popup", K::Command, "Setup Bid", 0, &MnuSubPopupSetupBid_Click},
        {"popup", K::Command, "Comment", 0, &MnuSubPopupComment_Click},
        {"popup", K::Command, "Delete", 0, &MnuSubPopupDelete_Click},
        {"popup", K::Submenu, "Move to", 0, nullptr, nullptr, nullptr, nullptr, &MainWindow::popupCatMenu_},
    };
    // clang-format on

    QHash<QString, QMenu*> menus;        // by path
    QHash<QString, QAction*> listStarts; // by the menu's path
    for (const MenuEntry& e : kMenus) {
        const QString path = QString::fromLatin1(e.menu);
        QMenu*& menu = menus[path];
        if (!menu) menu = path == u"popup" ? (itemPopup_ = new QMenu(this)) : menuBar()->addMenu(path);
        const QString text = QString::fromLatin1(e.text);
        switch (e.kind) {
        case Kind::Separator:
            menu->addSeparator();
            continue;
        case Kind::ListStart: {
            QAction* start = menu->addSeparator();
            start->setVisible(false);
            listStarts.insert(path, start);
            continue;
        }
        case Kind::Submenu: {
            QMenu* sub = menu->addMenu(text);
            menus.insert(path + QLatin1Char('/') + text, sub);
            if (e.submenu) this->*e.submenu = sub;
            continue;
        }
        case Kind::Command:
        case Kind::Check:
            break;
        }
        QAction* a = menu->addAction(text);
        if (e.objectName) a->setObjectName(QString::fromLatin1(e.objectName));
        if (e.shortcut) a->setShortcut(QKeySequence(e.shortcut));
        if (e.action) this->*e.action = a;
        const bool check = e.kind == Kind::Check;
        if (check) a->setCheckable(true);
        if (auto command = e.command) {
            connect(a, &QAction::triggered, this, [this, command, check] {
                command(ctx_);
                if (check) mirror();
            });
        } else if (auto windowCommand = e.windowCommand) {
            connect(a, &QAction::triggered, this, [this, windowCommand] { windowCommand(*this); });
        }
    }

    // The lists of the core behind their marks and in their Remove submenus.
    struct ListMenus {
        const char* menu;
        const char* remove;
        MenuArray* removeArray;
        void (*removeClick)(Context&, int);
        MenuArray* openArray;
        void (*openClick)(Context&, int);
    };
    const ListMenus lists[] = {{"&Links", "Remove Link", &ctx_.main.MnuSubRemoveLink, &MnuSubRemoveLink_Click,
                                &ctx_.main.MnuSubLinks, &MnuSubLinks_Click},
                               {"&Searches", "Remove Search", &ctx_.main.MnuSubRemoveSearch,
                                &MnuSubRemoveSearch_Click, &ctx_.main.MnuSubSearches, &MnuSubSearches_Click}};
    for (const ListMenus& l : lists) {
        const QString path = QString::fromLatin1(l.menu);
        QMenu* menu = menus.value(path);
        QMenu* remove = menus.value(path + QLatin1Char('/') + QLatin1String(l.remove));
        QAction* firstEntry = listStarts.value(path);
        auto rebuild = [this, menu, remove, firstEntry, l] {
            fillListMenu(remove, *l.removeArray, l.removeClick, nullptr);
            fillListMenu(menu, *l.openArray, l.openClick, firstEntry);
        };
        for (MenuArray* m : {l.removeArray, l.openArray})
            connect(m, &MenuArray::changed, this, rebuild, Qt::QueuedConnection);
        rebuild();
    }

    auto rebuild = [this] {
        fillCategoryMenu(selectCatMenu_, ctx_.main.MnuSubSelectAucCat, &MnuSubSelectAucCat_Click);
        fillCategoryMenu(deleteCatMenu_, ctx_.main.MnuSubDeleteAucCat, &MnuSubDeleteAucCat_Click);
        fillCategoryMenu(popupCatMenu_, ctx_.main.MnuSubPopupCats, &MnuSubPopupCats_Click);
        for (QMenu* m : {deleteCatMenu_, popupCatMenu_})
            for (QAction* a : m->actions())
                a->setCheckable(false);
    };
    for (MenuArray* m :
         {&ctx_.main.MnuSubSelectAucCat, &ctx_.main.MnuSubDeleteAucCat, &ctx_.main.MnuSubPopupCats})
        connect(m, &MenuArray::changed, this, rebuild, Qt::QueuedConnection);
    rebuild();
}

void MainWindow::buildTrayMenu() {
    trayMenu_ = new QMenu(this);
    autoAdd_ = trayMenu_->addAction(QStringLiteral("Auto Add"));
    autoAdd_->setCheckable(true);
    connect(autoAdd_, &QAction::triggered, this, [this] {
        MnuTitleAutoAdd_Click(ctx_);
        mirror();
    });
    trayMenu_->addSeparator();
    connect(trayMenu_->addAction(QStringLiteral("Auto List")), &QAction::triggered, this,
            [this] { MnuTitleGrpAdd_Click(ctx_); });
    trayMenu_->addSeparator();
    connect(trayMenu_->addAction(QStringLiteral("Exit")), &QAction::triggered, this,
            [this] { MnuSysTrayExit_Click(ctx_); });
}

void MainWindow::mirror() {
    if (!ctx_.main.ProgramEnded) Main::RefreshTrayTip(ctx_);
    if (soundImageShown_ != ctx_.main.SoundIconImage) {
        soundImageShown_ = ctx_.main.SoundIconImage;
        soundIcon_->setPixmap(ImageList::Picture(soundImageShown_, 32));
    }
    for (int pos = 0; pos < 14; ++pos)
        if (QAction* a = toolbarActions_.value(QString::fromLatin1(kToolbar[pos].key)))
            if (a->toolTip() != ctx_.main.ToolbarTips[pos]) {
                a->setToolTip(ctx_.main.ToolbarTips[pos]);
                if (QWidget* button = toolbar_->widgetForAction(a)) button->setAccessibleName(a->toolTip());
            }
    autoRun_->setChecked(ctx_.main.MnuAutoRunChecked);
    keepOnTop_->setChecked(windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    connect_->setEnabled(ctx_.main.MnuSubConnectEnabled);
    hangup_->setEnabled(ctx_.main.MnuSubHangupEnabled);
    autoAdd_->setChecked(ctx_.main.MnuTitleAutoAddChecked);
    const quint32 gridColor = ctx_.settings.GridColor;
    if (itemNumBox_->palette().color(QPalette::Base) != toQColor(gridColor))
        setBackground(itemNumBox_, gridColor);
    if (ctx_.main.ItemGrid.gridBackColor() != gridColor) ctx_.main.ItemGrid.setGridBackColor(gridColor);
    const int col1 = ctx_.main.Column1Width;
    for (int c = 0; c < 6; ++c) {
        const int want = c == 1   ? col1
                         : c == 2 ? column2Width_
                         : c == 4 ? column4Width_
                                  : kGridColumnWidths[c];
        if (grid_->colWidth(c) != want) grid_->setColWidth(c, want);
    }
}

void MainWindow::mirrorSoon() {
    if (mirrorQueued_) return;
    mirrorQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mirrorQueued_ = false;
            mirror();
        },
        Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A key or a click in any of the program's windows may have changed what the window shows;
    // it is copied once the event has been handled.
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease) mirrorSoon();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The window sees every key before its controls (the application's filter sees each
        // widget a key passes on its way up): act once, at the first widget of this window.
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != this || !isActiveWindow()) break;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        KeySeen& seen = press ? pressSeen_ : releaseSeen_;
        (press ? releaseSeen_ : pressSeen_) = {};
        const KeySeen now{event, w, key->key(), key->modifiers(), key->timestamp()};
        if (seen.event == event && seen.key == now.key && seen.modifiers == now.modifiers &&
            seen.timestamp == now.timestamp && seen.widget &&
            (seen.widget == w || w->isAncestorOf(seen.widget)))
            break;
        seen = now;
        if (!press) {
            if (!key->isAutoRepeat()) Main::Form_KeyUp(ctx_);
            break;
        }
        Main::Form_KeyDown(ctx_, windowsKeyCode(key->key()), shiftState(key));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (watched == msgLab_)
            MsgLab_Click(ctx_);
        else if (watched == soundIcon_)
            SoundIcon_Click(ctx_);
        else if (watched == timeToUpdateLab_)
            TimeToUpdateLab_Click(ctx_);
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == itemNumBox_) ItemNumBox_DblClick(ctx_);
        break;
    case QEvent::Enter:
    case QEvent::MouseMove:
        if (watched == timeIs_) {
            TimeIs_MouseMove(ctx_);
            timeIs_->setToolTip(ctx_.main.TimeIsToolTip);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // The window stays while the question whether to lose the unsaved list is open.
        if (!Main::RequestExit(ctx_)) {
            event->ignore();
            return;
        }
        closing_ = true;
    }
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] { Main::Form_Resize(ctx_, windowState() & Qt::WindowMinimized); });
}

bool MainWindow::isVisible() const {
    return QMainWindow::isVisible() && !isMinimized();
}

void MainWindow::showNormal() {
    QMainWindow::showNormal();
    raise();
}

void MainWindow::hide() {
    QMainWindow::hide();
}

void MainWindow::minimize() {
    if (ctx_.main.TrayHostAvailable)
        QMainWindow::hide();
    else
        QMainWindow::showMinimized();
}

void MainWindow::activate() {
    raise();
    activateWindow();
}

void MainWindow::setEnabled(bool enabled) {
    // A counted hold: each dialog that disables the window releases only its own hold.
    if (!enabled)
        ++disableHolds_;
    else if (disableHolds_ > 0)
        --disableHolds_;
    const bool on = disableHolds_ == 0;
    // Not the window itself: Qt would disable the dialogs it owns along with it.
    centralWidget()->setEnabled(on);
    menuBar()->setEnabled(on);
}

QPoint MainWindow::position() const {
    return pos();
}

void MainWindow::move(const QPoint& topLeft) {
    QMainWindow::move(topLeft);
}

QSize MainWindow::frameSize() const {
    return frameGeometry().size();
}

QSize MainWindow::screenSize() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

QRect MainWindow::workArea() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void MainWindow::beep() {
    QApplication::beep();
}

void MainWindow::movePointerNearTopLeft() {
    X11Pointer::moveNearTopLeft();
}

void MainWindow::showAlarmDialog(std::function<void()> closed) {
    openModal(ctx_.pump(), new AlarmDialog(ctx_, this), std::move(closed));
}

void MainWindow::showBidForm() {
    auto* dialog = new BidFormDialog(ctx_, this);
    // No item row was selected: the form unloaded itself at once.
    if (!dialog->formState().Loaded) {
        dialog->done(QDialog::Rejected);
        delete dialog;
        return;
    }
    openModal(ctx_.pump(), dialog);
}

void MainWindow::showAbout() {
    auto* d = qobject_cast<QDialog*>(about_.data());
    if (!d || d->isVisible()) return;
    if (d->windowModality() == Qt::NonModal) d->setWindowModality(Qt::ApplicationModal);
    connect(
        d, &QDialog::finished, this, [this] { activate(); }, Qt::SingleShotConnection);
    d->show();
}

void MainWindow::showNewSetup() {
    // The caller hides the main window around it.
    NewSetupDialog wizard(ctx_);
    wizard.exec();
    mirror();
}

void MainWindow::showLogin() {
    LoginDialog gate(ctx_);
    gate.exec();
}

void MainWindow::showCommentEditor() {
    if (!comment_) comment_ = new CommentEditor(ctx_, this);
    if (comment_->isVisible()) return;
    comment_->openForItem();
}

bool MainWindow::commentEditorVisible() const {
    return comment_ && comment_->isVisible();
}

void MainWindow::popupItemMenu() {
    itemPopup_->popup(QCursor::pos());
}

void MainWindow::rewriteToolbarTips() {
    Main::SetUpdateAllToolTip(ctx_);
    Main::SetSetClockToolTip(ctx_);
    mirror();
}

void MainWindow::showOpLog(const QString& text) {
    opLog_->setPlainText(text);
    opLog_->setGeometry(grid_->geometry());
    opLog_->show();
    opLog_->raise();
}

void MainWindow::setOpLogText(const QString& text) {
    opLog_->setPlainText(text);
}

void MainWindow::hideOpLog() {
    opLog_->hide();
}

bool MainWindow::opLogVisible() const {
    return opLog_->isVisible();
}

LayoutInputs MainWindow::layoutInputs() const {
    LayoutInputs in;
    in.tppx = in.tppy = kTwipsPerPixel;
    in.captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight) * kTwipsPerPixel;
    in.menuHeight = menuBar()->sizeHint().height() * kTwipsPerPixel;
    in.tbFrameHeight = 810;
    in.itemNumBoxHeight = 300;
    in.itemNumLabHeight = itemNumLab_->sizeHint().height() * kTwipsPerPixel;
    in.statusBarHeight = 300;
    in.soundIconWidth = 330;
    in.timeIsWidth = timeIs_->sizeHint().width() * kTwipsPerPixel;
    in.timeToUpdateLabWidth = timeToUpdateLab_->sizeHint().width() * kTwipsPerPixel;
    in.myBidWidth =
        qCeil(grid_->widthFor(QStringLiteral("9999999.99")) * kTwipsPerPixel / grid_->twipsPerPixel());
    int endTime = 0;
    for (const QString& text : General::WidestItemEndTimes(ctx_))
        endTime = qMax(endTime, grid_->widthFor(text));
    if (endTime > 0) in.endTimeWidth = qCeil(endTime * kTwipsPerPixel / grid_->twipsPerPixel());
    in.screen = screenSize() * kTwipsPerPixel;
    const QRect work = workArea();
    if (work.isValid()) in.workAreaPx = work;
    return in;
}

void MainWindow::applyLayout(const MainLayout& l) {
    auto place = [this](QWidget* w, const QRect& r) {
        if (r.isValid())
            w->setGeometry(px(r.x()), px(r.y()), px(r.width()), px(r.height()));
        else
            w->move(px(r.x()), px(r.y()));
    };
    place(tbFrame_, l.tbFrame);
    place(itemNumBox_, l.itemNumBox);
    itemNumLab_->move(px(l.itemNumLab.x()), px(l.itemNumLab.y()));
    highBidderLab_->move(px(l.highBidderLab.x()), px(l.highBidderLab.y()));
    place(timeRemainLab_, l.timeRemainLab);
    place(grid_, l.itemGrid);
    place(statusBar_, l.statusBar);
    place(msgLab_, l.msgLab);
    showStatus(statusText_);
    fitItemNumBox();
    place(soundIcon_, l.soundIcon);
    timeIs_->move(px(l.timeIs.x()), px(l.timeIs.y()));
    timeToUpdateLab_->move(px(l.timeToUpdateLab.x()), px(l.timeToUpdateLab.y()));
    opLog_->setGeometry(grid_->geometry());
    ctx_.main.Column1Width = l.column1Width;
    column2Width_ = l.column2Width;
    column4Width_ = l.column4Width;
    mirror();
    // The layout's window height counts the title bar, which the window manager draws.
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    setFixedSize(px(l.main.width()), qMax(1, px(l.main.height()) - caption));
    // The inside goes below that title bar, the same before the window is first shown (when its
    // frame is not known yet) as after: a frame counted once at start-up and again later would
    // move the window at every switch.
    QMainWindow::setGeometry(QRect(QPoint(px(l.main.x()), px(l.main.y()) + caption), size()));
}

void MainWindow::showDefaultDial(std::function<void()> closed) {
    defaultDialClosed_ = std::move(closed);
    if (!defaultDial_)
        defaultDial_ = std::make_unique<DefaultDialWindow>(ctx_, [this] {
            if (defaultDialClosed_) defaultDialClosed_();
        });
    defaultDial_->openDialog();
}

// The one Auto List bar; a closed one is replaced by a fresh bar.
void MainWindow::showGroupItemAdd() {
    if (!groupAdd_ || groupAdd_->closed()) groupAdd_ = new GroupItemAddBar(ctx_);
    groupAdd_->showBar();
}

void MainWindow::addItemToList(const QString& itemNum) {
    if (groupAdd_) groupAdd_->core().AddItemToList(itemNum);
}

void MainWindow::updateLabNum(const QString& itemNum) {
    if (groupAdd_) groupAdd_->core().UpdateLabNum(itemNum);
}

void MainWindow::addTrayIcon() {
    tray_.AddTrayIcon();
    // The new icon has its first tooltip: the counts are shown again at the next mirror.
    ctx_.main.TrayTip.clear();
}

void MainWindow::removeTrayIcon() {
    tray_.RemoveTrayIcon();
}

bool MainWindow::modifyTrayIcon(const QString& text, const QString& title, quint32 iconFlags, quint32 flags) {
    return tray_.ModifyTrayIcon(text, title, iconFlags, flags);
}

void MainWindow::popupTrayMenu() {
    const QPoint at = trayMenu_->property("at").toPoint();
    trayMenu_->popup(at.isNull() ? QCursor::pos() : at);
}

// Wherever Exit is chosen (inside a wait too) the windows go at once; the waits under it
// return, since the pump is ending, and the loop ends when control is back in it.
void MainWindow::quitProgram() {
    Q_EMIT quitting();
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::exit(0);
}

void MainWindow::askExitUnsaved(const QString& text, std::function<void(UnsavedExitAnswer)> answered) {
    // Opened, not run: a wait below (a refresh, a bid's exchange) goes on while it is asked.
    auto* box = new QMessageBox(QMessageBox::Warning, kProgramTitle, text, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* tryAgain = box->addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
    QPushButton* exitAnyway = box->addButton(QStringLiteral("Exit Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(tryAgain);
    box->setEscapeButton(cancel);
    box->setObjectName(QStringLiteral("unsavedExitBox"));
    QtDialogs::fitTitle(box);
    QtDialogs::inFront(box, this);
    connect(box, &QMessageBox::finished, this, [box, tryAgain, exitAnyway, answered = std::move(answered)] {
        const QAbstractButton* clicked = box->clickedButton();
        answered(clicked == tryAgain     ? UnsavedExitAnswer::TryAgain
                 : clicked == exitAnyway ? UnsavedExitAnswer::ExitAnyway
                                         : UnsavedExitAnswer::Cancel);
    });
    box->open();
}

void MainWindow::showAddLink() {
    openModal(ctx_.pump(), new AddLinkDialog(ctx_, this));
}

void MainWindow::showSetup() {
    if (!setup_) setup_ = std::make_unique<SetupDialog>(ctx_);
    setup_->openDialog();
}

void MainWindow::openGettingStarted() {
    MnuSubGS_Click(ctx_);
}

void MainWindow::showDownLoader() {
    DownLoaderWindow::showFor(ctx_);
}
