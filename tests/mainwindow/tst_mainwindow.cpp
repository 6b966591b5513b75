// The real main window: keys pressed and labels clicked as a user does, with the focus in the
// grid, in the item-number box or on the window itself. Each press acts exactly once.
#include "TestContext.h"
#include "WriteFaults.h"
#include "connection/ui/DefaultDialWindow.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemListFormat.h"
#include "items/RemainingTime.h"
#include "mainwindow/LinkMenus.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/ui/QtWindowPort.h"
#include "settings/SetupForm.h"
#include "site/PageChannel.h"
#include "ui/CursorBlink.h"
#include "ui/GridView.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
const QString kApp = QStringLiteral("TQRev12");

struct Shown {
    explicit Shown(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : t(QTimeZone::utc(), locale), window(t.ctx, tray) {
        for (const char* c : {"General", "Closed Items", "Third"})
            t.settings.setValue(kApp, QStringLiteral("Categories"), QString::fromLatin1(c),
                                QLatin1String(c) == QLatin1String("General") ? QStringLiteral("1")
                                                                             : QStringLiteral("0"));
        Load_Categories_Menu(t.ctx);
        t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("60"));
        AuctionItem a;
        a.ItemNum = QStringLiteral("5001");
        a.Title = QStringLiteral("Brass Lamp");
        a.Category = QStringLiteral("General");
        t.ctx.items.AucItems.append(a);
        t.ctx.items.ItemCount = 1;
        Load_ItemGrid(t.ctx);
        t.ctx.main.ItemGrid.setRow(1);
        t.ctx.main.ItemGrid.setCol(1);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QString sound() const {
        return t.settings.value(kApp, QStringLiteral("Options"), QStringLiteral("Sound")).value_or(QString());
    }
    TestContext t;
    TrayIcon tray;
    MainWindow window;
};
// An Exit the user chooses: File > Exit, the tray menu's Exit, or the window's close.
void chooseExit(MainWindow& w, const QString& route) {
    if (route == u"close") {
        w.close();
        return;
    }
    for (QMenu* menu : w.findChildren<QMenu*>()) {
        const bool tray = !menu->parentWidget() || menu->parentWidget() == &w;
        if (tray != (route == u"tray")) continue;
        if (route == u"file" && menu->title() != QLatin1String("&File")) continue;
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Exit")) {
                a->trigger();
                return;
            }
    }
    QFAIL("no Exit to choose");
}

// The open question; nothing when none shows.
QMessageBox* exitQuestion(MainWindow& w) {
    for (QMessageBox* box : w.findChildren<QMessageBox*>(QStringLiteral("unsavedExitBox")))
        if (box->isVisible()) return box;
    return nullptr;
}

int openQuestions(MainWindow& w) {
    int n = 0;
    for (QMessageBox* box : w.findChildren<QMessageBox*>(QStringLiteral("unsavedExitBox")))
        n += box->isVisible();
    return n;
}

QAbstractButton* buttonOf(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labelsFitTheirTextAsItChanges();
    void actsOnce_data();
    void actsOnce();
    void windowFlags();
    void plusButtonIsNamedAsItsTooltip();
    void menusHoldTheirEntries_data();
    void menusHoldTheirEntries();
    void changedOptionsRewriteTheToolbarTipsAtOnce();
    void enterInTheItemBoxAdds_data();
    void enterInTheItemBoxAdds();
    void trayTipFollowsTheCounts();
    void refusedCategoryKeepsTheTick();
    void ampersandInACategoryNameIsShown();
    void f8TwiceComesBackToTheSamePlace();
    void myBidShowsTheWholeBid_data();
    void myBidShowsTheWholeBid();
    void endTimeShowsWhole_data();
    void endTimeShowsWhole();
    void linksKeepTheWindowWithinReach_data();
    void linksKeepTheWindowWithinReach();
    void keepOnTopIsTicked_data();
    void keepOnTopIsTicked();
    void defaultDialIsOneWindowTellingItsLastOpener();
    void exitAfterAFailedSaveAsks_data();
    void exitAfterAFailedSaveAsks();
    void rightClickActsOnTheRowUnderThePointer_data();
    void rightClickActsOnTheRowUnderThePointer();
    void idleCursorStopsBlinking();
    void deleteAsksOnlyOnTheItemName_data();
    void deleteAsksOnlyOnTheItemName();
};

void TestMainWindow::rightClickActsOnTheRowUnderThePointer_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("col"); // the column of the right click
    const char* const names[] = {"alarm", "name", "end time", "bids", "my bid", "high bid"};
    for (int c = 0; c < 6; ++c)
        QTest::newRow(qPrintable(QStringLiteral("Delete, on the %1").arg(QLatin1String(names[c]))))
            << "Delete" << c;
    QTest::newRow("Comment, on the name") << "Comment" << 1;
    QTest::newRow("Comment, on the bids") << "Comment" << 3;
}

void TestMainWindow::rightClickActsOnTheRowUnderThePointer() {
    QFETCH(QString, command);
    QFETCH(int, col);
    Shown s;
    s.t.ctx.ports.mainWindow = &s.window;
    for (int n = 2; n <= 4; ++n) {
        AuctionItem a;
        a.ItemNum = QString::number(5000 + n);
        a.Title = QStringLiteral("Lamp %1").arg(n);
        a.Category = QStringLiteral("General");
        s.t.ctx.items.AucItems.append(a);
    }
    s.t.ctx.items.ItemCount = 4;
    Load_ItemGrid(s.t.ctx);
    GridView* grid = s.window.grid();
    // Row 1 selected by a left click on its name.
    const auto cellOf = [&](int row, int c) {
        return grid->visualRect(grid->model()->index(row - 1, c)).center();
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellOf(1, 1));
    QCOMPARE(s.t.ctx.main.ItemGrid.row(), 1);
    const QString pointed = s.t.ctx.items.AucItems[s.t.ctx.items.GridIndex[4]].ItemNum;
    const QString selected = s.t.ctx.items.AucItems[s.t.ctx.items.GridIndex[1]].ItemNum;
    QVERIFY(pointed != selected);

    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cellOf(4, col));
    // The row under the pointer, in the column that was current.
    QCOMPARE(s.t.ctx.main.ItemGrid.row(), 4);
    QCOMPARE(s.t.ctx.main.ItemGrid.col(), 1);
    // The item popup, shown at the pointer.
    QMenu* popup = nullptr;
    QAction* entry = nullptr;
    for (QMenu* menu : s.window.findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Setup Bid")) popup = menu;
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    for (QAction* a : popup->actions())
        if (a->text() == command) entry = a;
    QVERIFY(entry);
    s.t.dialogs.answers << Dialogs::Answer::Yes;
    popup->hide();
    entry->trigger();

    if (command == u"Delete") {
        QCOMPARE(s.t.dialogs.messages.size(), 1);
        QCOMPARE(s.t.dialogs.messages.first().text, QStringLiteral("Delete Selected Auction Item ?"));
        QCOMPARE(int(s.t.ctx.items.ItemCount), 3);
        QCOMPARE(FindItemIndex(s.t.ctx, pointed), 0);
        QVERIFY(FindItemIndex(s.t.ctx, selected) > 0);
    } else {
        QCOMPARE(s.t.ctx.items.CommentItemNum, pointed);
    }
}

void TestMainWindow::actsOnce_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("action");
    for (const char* focus : {"grid", "item box", "window"})
        for (const char* action : {"F6", "Ctrl+F6 x3", "F7", "F8", "F9", "Delete", "click MsgLab",
                                   "click SoundIcon", "click TimeToUpdateLab"})
            QTest::addRow("%s, %s", action, focus)
                << QString::fromLatin1(focus) << QString::fromLatin1(action);
}

void TestMainWindow::actsOnce() {
    QFETCH(QString, focus);
    QFETCH(QString, action);
    Shown s;
    QWidget* target = &s.window;
    if (focus == QLatin1String("grid"))
        target = s.window.grid();
    else if (focus == QLatin1String("item box"))
        target = s.window.itemNumBox();
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    const int category = s.t.ctx.items.CurCategory;

    if (action.startsWith(QLatin1String("click "))) {
        auto* label = s.window.findChild<QLabel*>(action.mid(6));
        QVERIFY(label);
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    } else if (action == QLatin1String("Ctrl+F6 x3")) {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(target, Qt::Key_F6, Qt::ControlModifier);
    } else {
        QTest::keyClick(target, QKeySequence::fromString(action)[0].key());
    }

    const bool updateOnce = action == QLatin1String("F6") || action == QLatin1String("click TimeToUpdateLab");
    QCOMPARE(s.t.ctx.main.UpdateMinutes, updateOnce ? 60 : action.startsWith(QLatin1String("Ctrl")) ? 15 : 0);
    const bool nextCategory = action == QLatin1String("F7") || action == QLatin1String("click MsgLab");
    QCOMPARE(s.t.ctx.items.CurCategory, nextCategory ? category + 1 : category);
    QCOMPARE(s.t.ctx.main.LayoutLarge, action == QLatin1String("F8"));
    const bool soundOn = action == QLatin1String("F9") || action == QLatin1String("click SoundIcon");
    QCOMPARE(s.sound(), soundOn ? QStringLiteral("1") : QString());
    // Delete asks once, answered No; the item stays.
    QCOMPARE(s.t.dialogs.messages.size(), action == QLatin1String("Delete") ? 1 : 0);
    QCOMPARE(int(s.t.ctx.items.ItemCount), 1);
    QCOMPARE(s.t.ctx.main.ShiftState, qint16(0));
}

void TestMainWindow::windowFlags() {
    Shown s;
    // A fixed window: no maximise button that does nothing.
    QVERIFY(!s.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(s.window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(s.window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// The blue plus shows no text: a screen reader says its tooltip.
void TestMainWindow::plusButtonIsNamedAsItsTooltip() {
    Shown s;
    QAction* add = s.window.toolbarAction(QStringLiteral("Add"));
    QVERIFY(add);
    QCOMPARE(add->toolTip(), QStringLiteral("Add Auction Item"));
    QToolButton* plus = nullptr;
    for (QToolButton* b : s.window.findChildren<QToolButton*>())
        if (b->defaultAction() == add) plus = b;
    QVERIFY(plus && plus->text().isEmpty());
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(plus);
    QVERIFY(named);
    QCOMPARE(named->text(QAccessible::Name), QStringLiteral("Add Auction Item"));
}

void TestMainWindow::menusHoldTheirEntries_data() {
    // Each entry as the menu shows it: "-" a separator, "(-)" a hidden one, "name >" a submenu,
    // "[ ]" a check box, a tab and the shortcut.
    QTest::addColumn<QString>("menu"); // the titles from the menu bar down, "popup" the item popup
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << "&File"
                          << QStringList{"Restore Backup File",
                                         "Export Item List as >",
                                         "Export Item as >",
                                         "Print >",
                                         "-",
                                         "Add My Current Listings",
                                         "-",
                                         "Connect",
                                         "Hangup",
                                         "-",
                                         "Auto Run [ ]",
                                         "Keep On Top [ ]",
                                         "-",
                                         "Exit"};
    QTest::newRow("File, Export Item List as")
        << "&File/Export Item List as" << QStringList{"Tab Delimited Text File", "Text File"};
    QTest::newRow("File, Export Item as")
        << "&File/Export Item as" << QStringList{"Web Page Text Only", "Web Page Text and Images"};
    QTest::newRow("File, Print") << "&File/Print"
                                 << QStringList{"All Items", "Category Items", "Selected Item"};
    QTest::newRow("View") << "&View" << QStringList{"Operations Log",     "Clear Log",
                                                    "System Information", "-",
                                                    "Archived Items",     "Bid Results",
                                                    "Item Page",          "Display My Current Listings"};
    QTest::newRow("Categories") << "&Categories" << QStringList{"Select >", "Add", "Delete >"};
    QTest::newRow("Categories, Select")
        << "&Categories/Select" << QStringList{"Closed Items [ ]", "General [x]", "Third [ ]"};
    QTest::newRow("Categories, Delete")
        << "&Categories/Delete" << QStringList{"Closed Items", "General", "Third"};
    QTest::newRow("Links") << "&Links" << QStringList{"Add New Link", "Remove Link >", "-", "(-)"};
    QTest::newRow("Searches") << "&Searches" << QStringList{"Add New Search", "Remove Search >", "-", "(-)"};
    QTest::newRow("Feedback") << "F&eedback"
                              << QStringList{"Leave Feedback", "-", "High Bidders Feedback",
                                             "Sellers Feedback", "My Feedback"};
    QTest::newRow("Help") << "&Help" << QStringList{"Getting Started",
                                                    "Help Manual\tF1",
                                                    "Function Keys >",
                                                    "Check for Updates",
                                                    "-",
                                                    "About Tessaly Quillon II"};
    QTest::newRow("Help, Function Keys") << "&Help/Function Keys"
                                         << QStringList{"F6 - Auto Update On/Off", "F7 - Change Categories",
                                                        "F8 - Change Window Size", "F9 - Sound On/Off"};
    QTest::newRow("item popup") << "popup" << QStringList{"Setup Bid", "Comment", "Delete", "Move to >"};
    QTest::newRow("item popup, Move to")
        << "popup/Move to" << QStringList{"Closed Items", "General", "Third"};
}

void TestMainWindow::menusHoldTheirEntries() {
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    Shown s;
    QApplication::processEvents(); // the queued rebuilds of the category menus
    const QStringList path = menu.split(QLatin1Char('/'));
    QList<QAction*> actions;
    if (path.first() == u"popup") {
        for (QMenu* m : s.window.findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String("Setup Bid")) actions = m->actions();
    } else {
        actions = s.window.menuBar()->actions();
        for (QAction* a : std::as_const(actions))
            if (a->text() == path.first() && a->menu()) actions = a->menu()->actions();
    }
    for (const QString& sub : path.mid(1)) {
        QMenu* found = nullptr;
        for (QAction* a : std::as_const(actions))
            if (a->text() == sub && a->menu()) found = a->menu();
        QVERIFY2(found, qPrintable(sub));
        actions = found->actions();
    }
    QStringList shown;
    for (QAction* a : std::as_const(actions)) {
        if (a->isSeparator()) {
            shown << (a->isVisible() ? QStringLiteral("-") : QStringLiteral("(-)"));
            continue;
        }
        QString text = a->text();
        if (a->menu()) text += QStringLiteral(" >");
        if (a->isCheckable()) text += a->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        if (!a->shortcut().isEmpty()) text += QLatin1Char('\t') + a->shortcut().toString();
        shown << text;
    }
    QCOMPARE(shown, entries);
}

void TestMainWindow::changedOptionsRewriteTheToolbarTipsAtOnce() {
    Shown s;
    s.t.ctx.ports.mainWindow = &s.window;
    SetupState st;
    Setup::AUMO_Click(s.t.ctx, st, 1);
    Setup::AUO_Click(s.t.ctx, st, 1);
    QCOMPARE(s.window.toolbarAction(QStringLiteral("UpdateAll"))->toolTip(),
             QStringLiteral("Update All Current Category Items"));
    Setup::TimeSync_Click(s.t.ctx, st, 1);
    QCOMPARE(s.window.toolbarAction(QStringLiteral("SetClock"))->toolTip(),
             QStringLiteral("Synchronize Clock to eBay"));
}

void TestMainWindow::enterInTheItemBoxAdds_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

// A number typed into "Item #" and Enter: asked to be added as the blue plus asks, once; the next
// number typed over it in its turn.
void TestMainWindow::enterInTheItemBoxAdds() {
    QFETCH(int, key);
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    Shown s;
    QLineEdit* box = s.window.itemNumBox();
    box->setFocus();
    // The box shows the selected row's number: the new one is typed over it.
    QCOMPARE(box->text(), QStringLiteral("5001"));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("3051000001"));
    QTest::keyClick(box, Qt::Key(key), modifiers);
    QCOMPARE(s.t.ctx.bidding.AddNumbers, QStringList({"3051000001"}));
    QVERIFY(s.t.ctx.bidding.AddRequest);
    // The next number is typed straight after Enter, without selecting: it replaces the last.
    QTest::keyClicks(box, QStringLiteral("3051000002"));
    QTest::keyClick(box, Qt::Key(key), modifiers);
    QCOMPARE(s.t.ctx.bidding.AddNumbers, QStringList({"3051000001", "3051000002"}));
    // A number the program writes while the box has the focus (the added row selected) is typed
    // over too.
    s.t.ctx.main.ItemNumBox.setText(QStringLiteral("3051000002"));
    s.t.ctx.main.ItemNumBox.setText(QStringLiteral("5001"));
    QTest::keyClicks(box, QStringLiteral("3051000003"));
    QCOMPARE(box->text(), QStringLiteral("3051000003"));
}

void TestMainWindow::trayTipFollowsTheCounts() {
    Shown s;
    s.t.mainWindow.onModifyTrayIcon = [&](const QString& text, const QString& title, quint32 info,
                                          quint32 flags) { s.tray.ModifyTrayIcon(text, title, info, flags); };
    s.window.addTrayIcon();
    s.window.mirror();
    QCOMPARE(s.tray.toolTip(), QStringLiteral("Total Items=1, Category General=1"));
    QTest::keyClick(s.window.grid(), Qt::Key_F7);
    s.window.mirror();
    QCOMPARE(s.tray.toolTip(), QStringLiteral("Total Items=1, Category ") + CurrentCategoryName(s.t.ctx) +
                                   QStringLiteral("=0"));
}

void TestMainWindow::refusedCategoryKeepsTheTick() {
    Shown s;
    QMenu* select = nullptr;
    for (QMenu* m : s.window.findChildren<QMenu*>())
        if (m->title() == QLatin1String("Select")) select = m;
    QVERIFY(select);
    QTRY_COMPARE(select->actions().size(), 3);
    PageChannel::Lease busy(s.t.ctx);
    QAction* other = nullptr;
    for (QAction* a : select->actions())
        if (!a->isChecked()) other = a;
    QVERIFY(other);
    other->trigger();
    QCOMPARE(s.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
    QStringList ticked;
    for (QAction* a : select->actions())
        if (a->isChecked()) ticked << a->text();
    QCOMPARE(ticked, QStringList{QStringLiteral("General")});
}

// "&" in a category's name is no accelerator in any of the three category menus.
void TestMainWindow::ampersandInACategoryNameIsShown() {
    Shown s;
    s.t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("Clocks & Watches"),
                          QStringLiteral("0"));
    Load_Categories_Menu(s.t.ctx);
    for (const char* title : {"Select", "Delete", "Move to"}) {
        QMenu* menu = nullptr;
        for (QMenu* m : s.window.findChildren<QMenu*>())
            if (m->title() == QLatin1String(title)) menu = m;
        QVERIFY2(menu, title);
        QAction* entry = nullptr;
        QTRY_VERIFY2((entry = [&]() -> QAction* {
                         for (QAction* a : menu->actions())
                             if (a->text().contains(QLatin1String("Watches"))) return a;
                         return nullptr;
                     }()),
                     title);
        // What the menu draws: the text less its mnemonic marks.
        QCOMPARE(entry->iconText(), QStringLiteral("Clocks & Watches"));
        QVERIFY(QKeySequence::mnemonic(entry->text()).isEmpty());
        if (QLatin1String(title) == QLatin1String("Select")) {
            entry->trigger();
            QCOMPARE(CurrentCategoryName(s.t.ctx), QStringLiteral("Clocks & Watches"));
        }
    }
}

// The layout's top is the window's, title bar included: the inside stands a title bar below it,
// laid out before the window is first shown (start-up) and after F8 twice alike.
void TestMainWindow::f8TwiceComesBackToTheSamePlace() {
    Shown s;
    s.t.ctx.ports.mainWindow = &s.window;
    s.window.hide();
    s.t.ctx.main.LayoutLarge = true;
    MnuSubScrSize_Click(s.t.ctx); // the compact layout, as start-up makes it, before the window shows
    QVERIFY(!s.t.ctx.main.LayoutLarge);
    s.window.show();
    QApplication::setActiveWindow(&s.window);
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    const QRect atStart = s.window.geometry();
    LayoutInputs in = s.window.layoutInputs();
    const MainLayout compact = CompactLayout(in);
    const int caption = s.window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const auto px = [&](int twips) { return (twips + in.tppx / 2) / in.tppx; };
    QCOMPARE(atStart.topLeft(), QPoint(px(compact.main.x()), px(compact.main.y()) + caption));

    QTest::keyClick(s.window.grid(), Qt::Key_F8);
    QVERIFY(s.t.ctx.main.LayoutLarge);
    QCOMPARE(s.window.geometry().top(), s.window.workArea().top() + caption);
    QTest::keyClick(s.window.grid(), Qt::Key_F8);
    QVERIFY(!s.t.ctx.main.LayoutLarge);
    QCOMPARE(s.window.geometry(), atStart);
}

void TestMainWindow::myBidShowsTheWholeBid_data() {
    QTest::addColumn<QString>("bid");
    QTest::newRow("four digits") << "1500.00";
    QTest::newRow("six digits") << "999999.99";
    QTest::newRow("seven digits, the longest the bid dialog takes") << "9999999.99";
}

// The user's own bid reads whole in its cell, in both layouts; column 1 gives up the width.
void TestMainWindow::myBidShowsTheWholeBid() {
    QFETCH(QString, bid);
    Shown s;
    s.t.ctx.ports.mainWindow = &s.window;
    s.t.ctx.items.AucItems[1].MaxBid = bid;
    Load_ItemGrid(s.t.ctx);
    GridView* grid = s.window.grid();
    // The cell's text room, as the delegate draws it: the style's margin on both sides, the line.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (bool large : {false, true}) {
        s.t.ctx.main.LayoutLarge = !large;
        MnuSubScrSize_Click(s.t.ctx);
        QCOMPARE(s.t.ctx.main.LayoutLarge, large);
        QCOMPARE(s.t.ctx.main.ItemGrid.textMatrix(1, 4), bid);
        const int room = grid->columnWidth(4) - 2 * margin - 1;
        QCOMPARE(grid->fontMetrics().elidedText(bid, Qt::ElideRight, room), bid);
        int others = 0;
        for (int c : {0, 2, 3, 5})
            others += grid->colWidth(c);
        QVERIFY(qAbs(grid->colWidth(1) + grid->colWidth(4) + others + kGridSlack - grid->width() * 15) <= 60);
    }
}

void TestMainWindow::endTimeShowsWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("december");
    QTest::newRow("en_US, 12-hour clock") << "en_US"
                                          << "Dec-28-26    12:58:58 PM";
    QTest::newRow("de_DE, 24-hour clock") << "de_DE"
                                          << "28.Dez.26    12:58:58";
}

// Every month's end time reads whole in its cell, in both layouts, at the widest day and clock;
// column 1 gives up the width.
void TestMainWindow::endTimeShowsWhole() {
    QFETCH(QString, locale);
    QFETCH(QString, december);
    Shown s{QLocale(locale)};
    s.t.ctx.ports.mainWindow = &s.window;
    General::LoadLocaleValues(s.t.ctx);
    GridView* grid = s.window.grid();
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (bool large : {false, true}) {
        s.t.ctx.main.LayoutLarge = !large;
        MnuSubScrSize_Click(s.t.ctx);
        QCOMPARE(s.t.ctx.main.LayoutLarge, large);
        const int room = grid->columnWidth(2) - 2 * margin - 1;
        for (int month = 1; month <= 12; ++month) {
            for (int hour : {0, 12, 23}) {
                const QDateTime end(QDate(2026, month, 28), QTime(hour, 58, 58), Qt::UTC);
                s.t.ctx.items.AucItems[1].EndTime =
                    General::FormatItemEndTime(s.t.ctx, end.toMSecsSinceEpoch());
                if (month == 12 && hour == 12) QCOMPARE(s.t.ctx.items.AucItems[1].EndTime, december);
                Load_ItemGrid(s.t.ctx);
                const QString text = s.t.ctx.main.ItemGrid.textMatrix(1, 2);
                QCOMPARE(text, s.t.ctx.items.AucItems[1].EndTime);
                QCOMPARE(grid->fontMetrics().elidedText(text, Qt::ElideRight, room), text);
            }
        }
        int others = 0;
        for (int c : {0, 2, 3, 4, 5})
            others += grid->colWidth(c);
        QVERIFY(qAbs(grid->colWidth(1) + others + kGridSlack - grid->width() * 15) <= 60);
    }
}

void TestMainWindow::linksKeepTheWindowWithinReach_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("autoList");
    QTest::addColumn<bool>("tray");
    for (bool tray : {false, true}) {
        const char* host = tray ? "tray host" : "no tray host";
        QTest::addRow("link, %s", host) << "&Links"
                                        << "0" << tray;
        QTest::addRow("search, %s", host) << "&Searches"
                                          << "0" << tray;
        QTest::addRow("search with Auto List, %s", host) << "&Searches"
                                                         << "1" << tray;
    }
}

// Opening a link or a search from the real menus: with a tray host the window goes into the
// notification area; without one it is minimised, on the task bar, never hidden out of reach.
void TestMainWindow::linksKeepTheWindowWithinReach() {
    QFETCH(QString, menu);
    QFETCH(QString, autoList);
    QFETCH(bool, tray);
    Shown s;
    s.t.ctx.ports.mainWindow = &s.window;
    s.t.ctx.main.TrayHostAvailable = tray;
    s.t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("AutoList"), autoList);
    s.t.settings.setValue(kApp, QStringLiteral("Links"), QStringLiteral("Site"),
                          QStringLiteral("http://127.0.0.1:9/l"));
    s.t.settings.setValue(kApp, QStringLiteral("Searches"), QStringLiteral("Site"),
                          QStringLiteral("http://127.0.0.1:9/s"));
    Load_Links_Menu(s.t.ctx);
    Load_Search_Menu(s.t.ctx);
    QMenu* list = nullptr;
    for (QAction* a : s.window.menuBar()->actions())
        if (a->text() == menu) list = a->menu();
    QVERIFY(list);
    QAction* entry = nullptr;
    QTRY_VERIFY((entry = [&]() -> QAction* {
        for (QAction* a : list->actions())
            if (a->text() == QLatin1String("Site")) return a;
        return nullptr;
    }()));
    entry->trigger();
    QCOMPARE(s.t.browser.opened.size(), 1);
    if (tray) {
        QTRY_VERIFY(!s.window.QWidget::isVisible());
    } else {
        QTRY_VERIFY(s.window.isMinimized());
        // Still a window of the desktop, which the task bar brings back: the window's own answer
        // to its minimising was queued before this call, so it has run once this one has.
        bool after = false;
        QTimer::singleShot(0, &s.window, [&after] { after = true; });
        QTRY_VERIFY(after);
        QVERIFY(s.window.QWidget::isVisible());
        s.window.showNormal();
        QVERIFY(s.window.isVisible());
    }
}

void TestMainWindow::keepOnTopIsTicked_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray host") << true;
    QTest::newRow("no tray host") << false;
}

void TestMainWindow::keepOnTopIsTicked() {
    QFETCH(bool, tray);
    Shown s;
    s.t.ctx.main.TrayHostAvailable = tray;
    QtWindowPort port;
    s.t.ctx.ports.window = &port;
    s.t.ctx.ports.mainWindow = &s.window;
    s.t.ctx.main.MainHwnd = QtWindowPort::handleOf(&s.window);
    QAction* keep = s.window.findChild<QAction*>(QStringLiteral("MnuTitleKOT"));
    QVERIFY(keep);
    QVERIFY(keep->isCheckable());
    QVERIFY(!keep->isChecked());
    keep->trigger();
    QVERIFY(s.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(keep->isChecked());
    if (!tray) {
        // Nothing else would take it off the top: chosen again, it is off, and on once more.
        keep->trigger();
        QVERIFY(!s.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!keep->isChecked());
        QVERIFY(s.window.QWidget::isVisible());
        keep->trigger();
        QVERIFY(s.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(keep->isChecked());
        return;
    }
    // Chosen again: still on top, still ticked.
    keep->trigger();
    QVERIFY(keep->isChecked());
    // Brought back from the notification area, it is no longer kept on top.
    s.window.hide();
    Main::TrayIcon_Activated(s.t.ctx, Main::TrayClick::Left);
    s.window.mirror();
    QVERIFY(!keep->isChecked());
}

void TestMainWindow::defaultDialIsOneWindowTellingItsLastOpener() {
    Shown s;
    int first = 0, second = 0;
    s.window.showDefaultDial([&] { ++first; });
    DefaultDialWindow* d = s.window.defaultDial();
    QVERIFY(d && d->isVisible());
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(first, 1);
    s.window.showDefaultDial([&] { ++second; });
    QCOMPARE(s.window.defaultDial(), d);
    QVERIFY(d->isVisible());
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
}

void TestMainWindow::exitAfterAFailedSaveAsks_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("answers"); // the buttons clicked, in turn
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("itemsOnDisk"); // in the list file at the end
    for (const char* route : {"file", "tray", "close"}) {
        const QString r = QString::fromLatin1(route);
        QTest::addRow("%s, Cancel", route) << r << QStringList{"Cancel"} << false << 1;
        QTest::addRow("%s, Exit Anyway", route) << r << QStringList{"Exit Anyway"} << true << 1;
        QTest::addRow("%s, Try Again on the full disk, then Exit Anyway", route)
            << r << QStringList{"Try Again", "Exit Anyway"} << true << 1;
        QTest::addRow("%s, Try Again once there is room", route)
            << r << QStringList{"room", "Try Again"} << true << 2;
    }
}

void TestMainWindow::exitAfterAFailedSaveAsks() {
    QFETCH(QString, route);
    QFETCH(QStringList, answers);
    QFETCH(bool, ends);
    QFETCH(int, itemsOnDisk);
    Shown s;
    s.t.ctx.ports.mainWindow = &s.window;
    Context& ctx = s.t.ctx;
    const QString list = ctx.paths.file(QStringLiteral("Auction Items.dat"));
    QVERIFY(Save_Auction_Items(ctx, false));
    auto onDisk = [&] {
        QFile f(list);
        AuctionItemList read;
        return f.open(QIODevice::ReadOnly) && ItemListFormat::decode(f.readAll(), read) ? int(read.size() - 1)
                                                                                        : -1;
    };
    QCOMPARE(onDisk(), 1);

    // The program folder is full: an item added now is not saved, and the user was told once.
    auto full = std::make_unique<WriteFault>(QStringLiteral("full"), list, 0);
    AuctionItem added;
    added.ItemNum = QStringLiteral("5002");
    ctx.items.AucItems.append(added);
    ctx.items.ItemCount = 2;
    QVERIFY(!Save_Auction_Items(ctx, false));
    QVERIFY(ctx.items.ListSaveFailed);
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    const QString question = QStringLiteral("The Item List Could Not Be Saved - ") +
                             ctx.items.ListSaveFailure +
                             QStringLiteral(". Changes Made Since Then Will Be Lost.");

    chooseExit(s.window, route);
    for (const QString& answer : answers) {
        if (answer == u"room") {
            full->end();
            continue;
        }
        // Asked once, with the reason, before anything is lost; the window is still there.
        QTRY_VERIFY(exitQuestion(s.window));
        QMessageBox* box = exitQuestion(s.window);
        QCOMPARE(box->text(), question);
        QCOMPARE(box->buttons().size(), 3);
        QVERIFY(buttonOf(box, "Try Again") && buttonOf(box, "Exit Anyway") && buttonOf(box, "Cancel"));
        QVERIFY(!ctx.main.ProgramEnded);
        QVERIFY(s.window.isVisible());
        // A second Exit while it is open asks nothing more.
        chooseExit(s.window, route);
        QCOMPARE(openQuestions(s.window), 1);
        const QPointer<QMessageBox> answered = box;
        QTest::mouseClick(buttonOf(box, answer), Qt::LeftButton);
        QTRY_VERIFY(!answered || !answered->isVisible());
    }
    full.reset();
    QCOMPARE(ctx.main.ProgramEnded, ends);
    QCOMPARE(s.window.isVisible(), !ends);
    QCOMPARE(onDisk(), itemsOnDisk);
    // No second "Item List Not Saved" box came with the answers.
    QCOMPARE(s.t.dialogs.messages.size(), 1);
}

// A focused box's cursor blinks on a timer of its own, which wakes an idle program: after a spell
// without keys it rests, shown, until the next key.
void TestMainWindow::idleCursorStopsBlinking() {
    Shown s;
    QVERIFY(s.window.findChild<CursorBlinkRest*>());
    auto* box = s.window.findChild<QLineEdit*>(QStringLiteral("ItemNumBox"));
    QVERIFY(box);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    auto blinking = [box] {
        for (QObject* o : box->findChildren<QObject*>())
            if (!QAbstractEventDispatcher::instance()->registeredTimers(o).isEmpty()) return true;
        return false;
    };
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QVERIFY(flashTime > 0);
    QVERIFY(blinking());
    {
        // The window's own spell is ten seconds; the same rest on a short one.
        CursorBlinkRest rest(nullptr, 50);
        QTRY_VERIFY(rest.resting());
        QTRY_VERIFY(!blinking());
        QTest::keyClick(box, Qt::Key_5);
        QVERIFY(!rest.resting());
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
        QVERIFY(blinking());
        QVERIFY(box->text().endsWith(u'5'));
        QTRY_VERIFY(rest.resting());
    }
    // A rest that ends gives the blink back.
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
    QTRY_VERIFY(blinking());
}

// The labels the core writes take the size of their text each time it changes, as the label's
// own size hint has it: narrower and wider texts, digits of every kind, nothing at all.
void TestMainWindow::labelsFitTheirTextAsItChanges() {
    Shown s;
    MainState& m = s.t.ctx.main;
    const QStringList texts{QStringLiteral("11:11:11 AM"),
                            QStringLiteral("08:48:59 PM"),
                            QStringLiteral("Time Remaining: 14 Days 23:24:23"),
                            QStringLiteral("Time Remaining: 00:00:01"),
                            QStringLiteral("Closed"),
                            QString(),
                            QStringLiteral("WWWW 0123456789 iiii"),
                            QStringLiteral("12 34")};
    for (TextControl* control : {&m.TimeIs, &m.TimeRemainLab, &m.HighBidderLab, &m.TimeToUpdateLab})
        for (const QString& text : texts) {
            // A mark first, so the label showing the control's text is known.
            control->setText(QStringLiteral("mark %1").arg(quintptr(control)));
            QLabel* label = nullptr;
            for (QLabel* l : s.window.findChildren<QLabel*>())
                if (l->text() == control->text()) label = l;
            QVERIFY(label);
            control->setText(text);
            QCOMPARE(label->text(), text);
            QCOMPARE(label->size(), label->sizeHint());
        }
}

void TestMainWindow::deleteAsksOnlyOnTheItemName_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("col"); // the column of the left click that makes the current cell
    for (const char* route : {"Delete key", "toolbar", "popup"})
        for (int col = 0; col < 6; ++col)
            QTest::addRow("%s, column %d", route, col) << QString::fromLatin1(route) << col;
}

// A left click puts the current cell in a column; then the user deletes from the Delete key, the
// toolbar's button or the item popup. On the item name the row is asked for and deleted; on any
// other cell nothing is deleted and the status line says why.
void TestMainWindow::deleteAsksOnlyOnTheItemName() {
    QFETCH(QString, route);
    QFETCH(int, col);
    Shown s;
    Context& ctx = s.t.ctx;
    ctx.ports.mainWindow = &s.window;
    // Ended items: a click on the alarm column opens no alarm dialog.
    ctx.items.AucItems[1].EndTime = General::FormatItemEndTime(ctx, s.t.clock.nowUtcMs() - 3'600'000);
    AuctionItem b = ctx.items.AucItems[1];
    b.ItemNum = QStringLiteral("5002");
    b.Title = QStringLiteral("Copper Kettle");
    ctx.items.AucItems.append(b);
    ctx.items.ItemCount = 2;
    Load_ItemGrid(ctx);
    s.t.dialogs.answers << Dialogs::Answer::Yes;
    GridView* grid = s.window.grid();
    const QPoint cell = grid->visualRect(grid->model()->index(1, col)).center();
    const QString pointed = ctx.items.AucItems[ctx.items.GridIndex[2]].ItemNum;

    if (route == u"popup") {
        // The popup comes only from a right click on the name: for another column the current
        // cell is put there behind the open popup, as anything that moves it meanwhile would.
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {},
                          grid->visualRect(grid->model()->index(1, 1)).center());
        QMenu* popup = nullptr;
        for (QMenu* menu : s.window.findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String("Setup Bid")) popup = menu;
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        if (col != 1) ctx.main.ItemGrid.setCol(col);
        QAction* del = nullptr;
        for (QAction* a : popup->actions())
            if (a->text() == QLatin1String("Delete")) del = a;
        QVERIFY(del);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(del).center());
        QTRY_VERIFY(!popup->isVisible());
    } else {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(ctx.main.ItemGrid.col(), col);
        QCOMPARE(ctx.main.ItemGrid.row(), 2);
        if (route == u"toolbar") {
            QWidget* button =
                s.window.findChild<QToolBar*>()->widgetForAction(s.window.toolbarAction("DeleteItem"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(grid, Qt::Key_Delete);
        }
    }

    auto* msgLab = s.window.findChild<QLabel*>(QStringLiteral("MsgLab"));
    QVERIFY(msgLab);
    if (col == 1) {
        QCOMPARE(s.t.dialogs.messages.size(), 1);
        QCOMPARE(s.t.dialogs.messages.first().text, QStringLiteral("Delete Selected Auction Item ?"));
        QCOMPARE(int(ctx.items.ItemCount), 1);
        QCOMPARE(FindItemIndex(ctx, pointed), 0);
        QCOMPARE(msgLab->text(), QStringLiteral("Item(s) Deleted...."));
    } else {
        QVERIFY(s.t.dialogs.messages.isEmpty());
        QCOMPARE(int(ctx.items.ItemCount), 2);
        QCOMPARE(msgLab->text(), QStringLiteral("Click the Item Name to Delete the Item...."));
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
