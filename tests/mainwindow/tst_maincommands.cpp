/*
 * Drives the main window's toolbar, popup and title menu commands against a test context and
 * checks what each click leaves behind. A fixture fills that context with categories, items and a
 * loaded grid; each test then sets busy flags, a selection or canned dialog answers, calls the
 * command function directly and compares the status line, item list, files, settings or opened
 * pages. Most cases are table rows, so a new case usually needs a row rather than new code. The
 * autostart tests share one temporary configuration folder, which has to be in the environment
 * before they run and is emptied at the start of each.
 */
#include "TestContext.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemListFormat.h"
#include "items/RemainingTime.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/Commands.h"
#include "mainwindow/MainForm.h"
#include "platform/Autostart.h"
#include "platform/InstalledPrograms.h"
#include "site/PageChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Application key for the settings these tests write and read back. It has to be the key the
// commands use themselves, or the prepared options would go unnoticed.
const QString kApp = QStringLiteral("TQRev12");
using Offline = BrowserPort::Offline;

// Prepared window state that a test builds afresh, so that changes to the items, flags or status
// line don't carry over from one table row to the next.
struct Fixture {
    // The order matters: the category settings are stored before the menu is loaded from them, and
    // the items are added before the grid is loaded. Items are numbered from 1001, so with the
    // default of six they run to 1006, and grid row n shows item 1000 + n.
    explicit Fixture(int items = 6) {
        t.ctx.settings.CurrentUser = QStringLiteral("buyer1");
        t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("General"),
                            QStringLiteral("1"));
        // The second category gives the move tests a target. An item moved here leaves the grid
        // but stays in the item list, which is why moveTo checks the grid count and the list
        // separately.
        t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("Closed Items"),
                            QStringLiteral("0"));
        Load_Categories_Menu(t.ctx);
        // Backups and saved pages are written straight into this folder by the tests, and opening
        // a file for writing does not create its folder.
        QDir().mkpath(t.ctx.paths.savedItemsDir());
        for (int i = 1; i <= items; ++i)
            add(QString::number(1000 + i));
        Load_ItemGrid(t.ctx);
    }
    // Appends one item behind slot 0 of the list, which is not an item. The grid is not refreshed
    // here, so the constructor loads it after the last call.
    void add(const QString& num) {
        AuctionItem a;
        a.ItemNum = num;
        a.Title = QStringLiteral("Title ") + num;
        a.Category = QStringLiteral("General");
        a.ChangeFlags = QStringLiteral("0");
        a.HighBidder = QStringLiteral("high bidder");
        a.Seller = QStringLiteral("seller&co");
        // Each end time lies one hour after the previous one. The size is taken before the append
        // and already counts slot 0, so item 1001 ends one hour from now, 1002 two hours from now,
        // and so on. Distinct, rising times keep the order of the items unambiguous.
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() +
                                                          3600'000 * qint64(t.ctx.items.AucItems.size()));
        t.ctx.items.AucItems.append(a);
        // Slot 0 is left out of the count: after three items the list has four entries and
        // ItemCount is 3, so valid item indexes run from 1 to ItemCount inclusive.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
    // Finds a category's position by its caption, so the tests don't depend on the order in which
    // the menu lists the categories. The result is -1 when no entry has that caption.
    int menuIndex(const QString& name) const {
        for (int i = 0; i < t.ctx.main.MnuSubPopupCats.count(); ++i)
            if (t.ctx.main.MnuSubPopupCats.caption(i) == name) return i;
        return -1;
    }
    QString listPath() const { return t.ctx.paths.file(QStringLiteral("Auction Items.dat")); }
    QString backupPath() const { return t.ctx.paths.savedItemsDir() + QStringLiteral("/Auction Items.bak"); }
    TestContext t;
};

// Returns a marker text instead of empty bytes when the file can't be opened. A missing file
// therefore compares unequal to an empty one, and two reads of a file that doesn't exist still
// compare equal.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole content of the file; its folder must exist already. The function returns
// nothing because QVERIFY leaves the enclosing function with a plain return. That return ends this
// helper and not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase once before the
// others. A slot with a matching _data slot is run once for each row that slot adds.
class TestMainCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void toolbar_data();
    void toolbar();
    void deleteAsksOnlyOnTheItemName_data();
    void deleteAsksOnlyOnTheItemName();
    void popupSaysWhyItDoesNothing_data();
    void popupSaysWhyItDoesNothing();
    void moveTo_data();
    void moveTo();
    void restoreBackup_data();
    void restoreBackup();
    void autoRun_data();
    void autoRun();
    void autoRunEntryRuns();
    void autoRunEntryHasAnIcon();
    void autoAdd();
    void views_data();
    void views();

private:
    // Stands in for the user's configuration folder. It is a member so that the folder outlives
    // the single tests and is deleted together with the test object.
    QTemporaryDir config_;
};

void TestMainCommands::initTestCase() {
    // The autostart entry goes to a temporary folder, never the user's session.
    QVERIFY(config_.isValid());
    // Set before the first question to Autostart, so that the entry path is derived from the
    // temporary folder. The check on the next line stops the run if the path still points
    // elsewhere, because the later tests create and delete entries there.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    QVERIFY(Autostart::entryPath().startsWith(config_.path()));
}

// One row is one click: the button key, one state to set up beforehand, the number of items, the
// user, the status text expected afterwards and the single effect expected. An empty effect means
// that the click must do nothing but explain itself.
void TestMainCommands::toolbar_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>(
        "busy"); // "", "DLBusy", "Updating", "GroupAddBusy", "SingleUpdateBusy", "BidPending", or the
                 // state of the window: "SetupVisible", "NoSelection", "EmptyBox", "EndTimeColumn"
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("effect"); // what the click asked for

    const QString busyText = QStringLiteral("Busy, Download In Progress....");
    // The same text that the test puts into the status line just before the click. A row expecting
    // it says that the command leaves the status line alone.
    const QString keep = QStringLiteral("before");
    // While any of these three updates is running, both update buttons act as a stop button. The
    // loop yields six rows, all expecting a cancel and no new update request.
    for (const char* b : {"Updating", "GroupAddBusy", "SingleUpdateBusy"}) {
        QTest::addRow("UpdateAll stops %s", b) << "UpdateAll" << b << 3 << "u" << keep << "cancel";
        QTest::addRow("UpdateItem stops %s", b) << "UpdateItem" << b << 3 << "u" << keep << "cancel";
    }
    QTest::newRow("UpdateAll") << "UpdateAll"
                               << "" << 3 << "u" << keep << "update";
    // The two update buttons differ here: with a download under way, updating everything is still
    // accepted and noted as due, while the single item update below is refused with the busy text.
    QTest::newRow("UpdateAll while DLBusy waits") << "UpdateAll"
                                                  << "DLBusy" << 3 << "u" << keep << "update";
    QTest::newRow("UpdateAll empty list") << "UpdateAll"
                                          << "" << 0 << "u"
                                          << "No Items to Update...."
                                          << "";
    QTest::newRow("UpdateItem while DLBusy") << "UpdateItem"
                                             << "DLBusy" << 3 << "u" << busyText << "";
    QTest::newRow("Add") << "Add"
                         << "" << 0 << "u" << keep << "add";
    // An add asked for during a download waits for it.
    QTest::newRow("Add while DLBusy") << "Add"
                                      << "DLBusy" << 0 << "u" << keep << "add";
    QTest::newRow("Add while Updating") << "Add"
                                        << "Updating" << 0 << "u" << keep << "add";
    QTest::newRow("BidSetup") << "BidSetup"
                              << "" << 3 << "u" << keep << "BidForm";
    QTest::newRow("BidSetup no items") << "BidSetup"
                                       << "" << 0 << "u"
                                       << "No Item Selected! Can't Setup Bid..."
                                       << "";
    // A selection can be missing although items exist. The command must give the same answer as
    // for an empty list and must not fall back to some other item.
    QTest::newRow("BidSetup no row selected") << "BidSetup"
                                              << "NoSelection" << 3 << "u"
                                              << "No Item Selected! Can't Setup Bid..."
                                              << "";
    QTest::newRow("UpdateItem no row selected") << "UpdateItem"
                                                << "NoSelection" << 3 << "u"
                                                << "No Item Selected! Can't Update Item...."
                                                << "";
    QTest::newRow("UpdateItem no items") << "UpdateItem"
                                         << "" << 0 << "u"
                                         << "No Item Selected! Can't Update Item...."
                                         << "";
    QTest::newRow("Add no number") << "Add"
                                   << "EmptyBox" << 3 << "u"
                                   << "Enter an Item Number to Add...."
                                   << "";
    // Deleting depends on the column too: a click on the end time cell deletes nothing and points
    // the user to the item name.
    QTest::newRow("DeleteItem end time column") << "DeleteItem"
                                                << "EndTimeColumn" << 3 << "u"
                                                << "Click the Item Name to Delete the Item...."
                                                << "";
    QTest::newRow("DeleteItem no items") << "DeleteItem"
                                         << "" << 0 << "u"
                                         << "No Item Selected! Can't Delete Item...."
                                         << "";
    QTest::newRow("BidSetup no user") << "BidSetup"
                                      << "" << 3 << ""
                                      << "No User! Can't Setup Bid..."
                                      << "";
    QTest::newRow("BidSetup while DLBusy") << "BidSetup"
                                           << "DLBusy" << 3 << "u" << busyText << "";
    QTest::newRow("ViewItem") << "ViewItem"
                              << "" << 3 << "u" << keep << "browser";
    QTest::newRow("Home") << "Home"
                          << "" << 3 << "u" << keep << "browser";
    QTest::newRow("Home while Updating") << "Home"
                                         << "Updating" << 3 << "u" << busyText << "";
    QTest::newRow("Search") << "Search"
                            << "" << 3 << "u" << keep << "browser";
    QTest::newRow("DeleteItem while pending") << "DeleteItem"
                                              << "BidPending" << 3 << "u"
                                              << "Please Try Later! A Bid is Pending...."
                                              << "";
    QTest::newRow("DeleteItem while DLBusy") << "DeleteItem"
                                             << "DLBusy" << 3 << "u" << busyText << "";
    QTest::newRow("SetClock") << "SetClock"
                              << "" << 3 << "u"
                              << "Retrieving eBay Time Information......"
                              << "clock";
    QTest::newRow("SetClock while DLBusy") << "SetClock"
                                           << "DLBusy" << 3 << "u" << busyText << "";
    QTest::newRow("Setup") << "Setup"
                           << "" << 3 << "u" << keep << "setup";
    QTest::newRow("Setup already open") << "Setup"
                                        << "SetupVisible" << 3 << "u"
                                        << "Setup is Already Open...."
                                        << "";
}

// Sets up the one state named by the row, clicks, and gathers every observable effect into a list.
// Comparing the whole list means that a second, unexpected effect fails the row just as a missing
// one does.
void TestMainCommands::toolbar() {
    QFETCH(QString, key);
    QFETCH(QString, busy);
    QFETCH(int, items);
    QFETCH(QString, user);
    QFETCH(QString, status);
    QFETCH(QString, effect);

    Fixture f(items);
    Context& ctx = f.t.ctx;
    ctx.settings.CurrentUser = user;
    ctx.main.ItemNumBox.setText(QStringLiteral("1001"));
    // Busy states that come from a lease are held by an optional, so a row takes only the one it
    // asks for. Both optionals are declared after the fixture and are therefore released before
    // its context is destroyed.
    std::optional<PageChannel::Lease> lease;
    if (busy == QLatin1String("DLBusy")) lease.emplace(ctx);
    std::optional<PageChannel::RunLease> run;
    if (busy == QLatin1String("Updating")) run.emplace(ctx);
    // The remaining states are plain flags. Assigning the result of the comparison sets at most
    // one of them, since a row names a single state.
    ctx.items.GroupAddBusy = busy == QLatin1String("GroupAddBusy");
    ctx.items.SingleUpdateBusy = busy == QLatin1String("SingleUpdateBusy");
    ctx.bidding.BidPending = busy == QLatin1String("BidPending");
    ctx.main.SetupVisible = busy == QLatin1String("SetupVisible");
    // Selects the row just below the last item: with three items SelRow becomes 4, which belongs
    // to no item.
    if (busy == QLatin1String("NoSelection")) ctx.items.SelRow = qint16(items + 1);
    if (busy == QLatin1String("EmptyBox")) ctx.main.ItemNumBox.clear();
    // Column 1 is the item name, the one cell on which a delete is accepted, so the other delete
    // rows are refused for their own reason and not for the column.
    ctx.main.ItemGrid.setCol(busy == QLatin1String("EndTimeColumn") ? 2 : 1);
    QStringList asked;
    // The clock is asked of the site's time page, whose host refuses.
    f.t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("TimeSync"), QStringLiteral("1"));
    // The request for the clock is recognised by its status text, so it is caught as the text
    // changes. The listener is connected before the click because the text could be replaced again
    // before the click returns.
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text == QLatin1String("Retrieving eBay Time Information......")) asked << QStringLiteral("clock");
    });
    f.t.mainWindow.onSetup = [&] { asked << QStringLiteral("setup"); };
    f.t.status.setText(QStringLiteral("before"));

    Toolbar1_ButtonClick(ctx, key);

    QCOMPARE(f.t.status.text(), status);
    // An update or add is expected as a request left in the context, not as a finished download,
    // so these checks read flags. An update counts only if it is both due and marked as manual.
    if (ctx.items.CancelUpdate) asked << QStringLiteral("cancel");
    if (ctx.bidding.UpdateDue && ctx.items.ManualUpdate) asked << QStringLiteral("update");
    if (ctx.bidding.AddRequest) asked << QStringLiteral("add");
    // The names of the dialogs the window was asked to open go in unchanged, which is why the rows
    // for a bid expect the name BidForm as their effect.
    asked << f.t.mainWindow.dialogs;
    if (!f.t.browser.opened.isEmpty()) asked << QStringLiteral("browser");
    QCOMPARE(asked, effect.isEmpty() ? QStringList() : QStringList{effect});
    // A stop during a group add is also told to the group add.
    QCOMPARE(ctx.items.GroupAddCancel,
             effect == QLatin1String("cancel") && busy == QLatin1String("GroupAddBusy"));
}

// Crosses three ways of deleting with six columns, giving 18 rows. Only the three rows for column
// 1 should delete anything.
void TestMainCommands::deleteAsksOnlyOnTheItemName_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("col");
    for (const char* route : {"key", "toolbar", "popup"})
        for (int col = 0; col < 6; ++col)
            QTest::addRow("%s, column %d", route, col) << QString::fromLatin1(route) << col;
}

// The Delete key, the toolbar's Delete and the popup's: on the item name they ask and delete the
// row; on any other cell they delete nothing and say why.
void TestMainCommands::deleteAsksOnlyOnTheItemName() {
    QFETCH(QString, route);
    QFETCH(int, col);
    Fixture f(3);
    Context& ctx = f.t.ctx;
    // Row and selection end are both 2, so exactly one row is selected, the one that shows item
    // 1002.
    ctx.main.ItemGrid.setRow(2);
    ctx.main.ItemGrid.setRowSel(2);
    ctx.main.ItemGrid.setCol(col);
    // The Yes is queued for every column. If a command wrongly asked on another column it would
    // get its consent, and the item count as well as the message list would show it.
    f.t.dialogs.answers = {Dialogs::Answer::Yes};
    f.t.status.setText(QStringLiteral("before"));
    if (route == u"key")
        Main::Form_KeyDown(ctx, Main::KeyDelete, 0);
    else if (route == u"toolbar")
        Toolbar1_ButtonClick(ctx, QStringLiteral("DeleteItem"));
    else
        MnuSubPopupDelete_Click(ctx);

    if (col == 1) {
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.dialogs.messages[0].text, QStringLiteral("Delete Selected Auction Item ?"));
        // An index of 0 means not found, which can't be mistaken for an item because items start
        // at index 1. Together with the count falling from 3 to 2 it shows that the selected item
        // went and no other.
        QCOMPARE(FindItemIndex(ctx, QStringLiteral("1002")), 0);
        QCOMPARE(int(ctx.items.ItemCount), 2);
        QCOMPARE(f.t.status.text(), QStringLiteral("Item(s) Deleted...."));
    } else {
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QCOMPARE(int(ctx.items.ItemCount), 3);
        QCOMPARE(f.t.status.text(), QStringLiteral("Click the Item Name to Delete the Item...."));
    }
}

void TestMainCommands::popupSaysWhyItDoesNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::newRow("Setup Bid, no row selected") << "Setup Bid"
                                                << "no selection"
                                                << "No Item Selected! Can't Setup Bid...";
    QTest::newRow("Comment, the editor open") << "Comment"
                                              << "editor open"
                                              << "The Comment Editor is Already Open....";
    QTest::newRow("Move to, no row selected") << "Move to"
                                              << "no selection"
                                              << "No Item Selected! Can't Move Item....";
    QTest::newRow("Delete, no row selected") << "Delete"
                                             << "no selection"
                                             << "No Item Selected! Can't Delete Item....";
}

// Runs one popup command in a state where it can't act. Beyond the status text it checks that no
// question, dialog, item or file was touched, so a refusal has no side effects.
void TestMainCommands::popupSaysWhyItDoesNothing() {
    QFETCH(QString, command);
    QFETCH(QString, state);
    Fixture f(3);
    Context& ctx = f.t.ctx;
    // On the item name column a delete gets past the column check, so the message expected is the
    // one about the missing selection.
    ctx.main.ItemGrid.setCol(1);
    if (state == u"no selection") {
        // With three items, row 5 lies beyond the last one. The selected row in the context and
        // both ends of the grid's selection are moved there, so that none of them still names an
        // item.
        ctx.items.SelRow = 5;
        ctx.main.ItemGrid.setRow(5);
        ctx.main.ItemGrid.setRowSel(5);
    }
    f.t.mainWindow.commentOpen = state == u"editor open";
    ctx.main.ItemNumBox.setText(QStringLiteral("1003"));
    // Taken before the click: a refused Comment command must not point the open editor at another
    // item, or its text could end up with the wrong one.
    const QString editorItem = ctx.items.CommentItemNum;
    // Whatever is on disk now is the reference, even if that is the marker for a missing file. The
    // command must neither change nor create the list.
    const QString list = readFile(f.listPath());
    f.t.status.setText(QStringLiteral("before"));
    if (command == u"Setup Bid")
        MnuSubPopupSetupBid_Click(ctx);
    else if (command == u"Comment")
        MnuSubPopupComment_Click(ctx);
    else if (command == u"Move to")
        MnuSubPopupCats_Click(ctx, f.menuIndex(QStringLiteral("Closed Items")));
    else
        MnuSubPopupDelete_Click(ctx);

    QTEST(f.t.status.text(), "status");
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QVERIFY(f.t.mainWindow.dialogs.isEmpty());
    QCOMPARE(ctx.items.CommentItemNum, editorItem);
    QCOMPARE(int(ctx.items.GridCount), 3);
    QCOMPARE(readFile(f.listPath()), list);
}

// Each row gives the current row, the other end of the selection and the items expected to move.
// The ends may come in either order, so 5 and 2 cover rows 2 to 5.
void TestMainCommands::moveTo_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowSel");
    QTest::addColumn<QString>("moved"); // item numbers now in "Closed Items"
    QTest::newRow("rows 5 up to 2") << 5 << 2 << "1002 1003 1004 1005";
    QTest::newRow("one row") << 3 << 3 << "1003";
    // The selection runs from 4 to 20 but there are six items, so the range is cut at 6 and moves
    // 1004, 1005 and 1006.
    QTest::newRow("past the last item") << 4 << 20 << "1004 1005 1006";
    // The current row decides whether there is a selection at all. Row 8 has no item, so nothing
    // moves even though the other end, row 2, has one.
    QTest::newRow("current row past the items") << 8 << 2 << "";
}

void TestMainCommands::moveTo() {
    QFETCH(int, row);
    QFETCH(int, rowSel);
    QFETCH(QString, moved);
    Fixture f;
    Context& ctx = f.t.ctx;
    ctx.main.ItemGrid.setRow(row);
    ctx.main.ItemGrid.setRowSel(rowSel);
    MnuSubPopupCats_Click(ctx, f.menuIndex(QStringLiteral("Closed Items")));

    // Reads the result from the item list and not from the grid, because the moved items are no
    // longer shown there. The loop starts at 1 to skip slot 0.
    QStringList closed;
    for (int i = 1; i <= ctx.items.ItemCount; ++i)
        if (ctx.items.AucItems[i].Category == QLatin1String("Closed Items"))
            closed << ctx.items.AucItems[i].ItemNum;
    QCOMPARE(closed.join(QLatin1Char(' ')), moved);
    // For the selection from 5 to 2 four items move, so two of the six stay in the grid.
    const int stays = 6 - int(closed.size());
    QCOMPARE(int(ctx.items.GridCount), stays);
    // A successful move writes both files, and the backup must already contain the move, byte for
    // byte like the list itself.
    if (!moved.isEmpty()) QCOMPARE(readFile(f.backupPath()), readFile(f.listPath()));

    // Refused while busy; an entry that does not exist changes nothing.
    std::optional<PageChannel::Lease> lease(std::in_place, ctx);
    ctx.main.ItemGrid.setRow(1);
    MnuSubPopupCats_Click(ctx, f.menuIndex(QStringLiteral("Closed Items")));
    QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
    // Released before the next click, so that the grid staying as it is can be put down to the
    // index 99 and not to the busy state.
    lease.reset();
    MnuSubPopupCats_Click(ctx, 99);
    QCOMPARE(int(ctx.items.GridCount), stays);

    // Refused while a bid is pending: an armed item stays in its group.
    if (stays > 0) {
        // The selection is put on row 1, which has an item because at least one stays, so the
        // pending bid is the only reason left for the refusal.
        ctx.bidding.BidPending = true;
        ctx.main.ItemGrid.setRow(1);
        ctx.main.ItemGrid.setRowSel(1);
        MnuSubPopupCats_Click(ctx, f.menuIndex(QStringLiteral("Closed Items")));
        QCOMPARE(f.t.status.text(), QStringLiteral("Please Try Later! A Bid is Pending...."));
        QCOMPARE(int(ctx.items.GridCount), stays);
        ctx.bidding.BidPending = false;
    }
}

// The last column holds only the beginning of the expected description, because the rest of the
// text may vary. It is left empty in the rows that expect no error box.
void TestMainCommands::restoreBackup_data() {
    QTest::addColumn<QString>("backup"); // "whole", "missing", "unreadable", "empty"
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("error"); // start of the error box's description; empty: none
    QTest::newRow("answered No") << "whole" << false << false << false << "";
    QTest::newRow("missing backup") << "missing" << true << false << false << "No such file";
    QTest::newRow("unreadable backup") << "unreadable" << true << false << false << "The backup file";
    QTest::newRow("0-byte backup") << "empty" << true << false << false << "The backup file is empty";
    QTest::newRow("whole backup") << "whole" << true << false << true << "";
    // The user's answer is Yes in this row, so it is the pending bid alone that prevents the
    // restore.
    QTest::newRow("refused while a bid is pending") << "whole" << true << true << false << "";
}

// Restores a backup that differs from the current list in its number of items, three against two,
// so the count in memory and the bytes on disk both tell whether the restore took place.
void TestMainCommands::restoreBackup() {
    QFETCH(QString, backup);
    QFETCH(bool, yes);
    QFETCH(bool, pending);
    QFETCH(bool, restored);
    QFETCH(QString, error);

    Fixture f(2);
    Context& ctx = f.t.ctx;
    // Puts the current list on disk as the content a refused or failed restore has to preserve.
    // The row for a missing backup relies on this call leaving no backup behind.
    Save_Auction_Items(ctx, false);
    const QByteArray current = readFile(f.listPath());
    // The backup holds three items.
    AuctionItemList saved = ctx.items.AucItems;
    // Slot 3 starts as a copy of item 1 and gets a number of its own, so the backup has no
    // duplicates. Slot 0 carries the item count as text in its ItemNum and has to be raised to 3
    // as well. All of this happens in a copy, and the list in memory keeps its two items.
    saved.append(saved[1]);
    saved[3].ItemNum = QStringLiteral("2003");
    saved[0].ItemNum = QStringLiteral("3");
    const QByteArray backupBytes = ItemListFormat::encode(saved);
    if (backup == QLatin1String("whole")) writeFile(f.backupPath(), backupBytes);
    if (backup == QLatin1String("unreadable")) writeFile(f.backupPath(), QByteArray("not an item list"));
    if (backup == QLatin1String("empty")) writeFile(f.backupPath(), QByteArray());
    ctx.bidding.BidPending = pending;
    f.t.dialogs.answers = {yes ? Dialogs::Answer::Yes : Dialogs::Answer::No};

    MnuTitleRestoreBakup_Click(ctx);

    // Compares bytes in every row: after a restore the list is the backup exactly, and otherwise
    // it is exactly what was saved before.
    QCOMPARE(readFile(f.listPath()), restored ? backupBytes : current);
    QCOMPARE(int(ctx.items.ItemCount), restored ? 3 : 2);
    const auto& messages = f.t.dialogs.messages;
    if (pending) {
        // A pending bid is refused before the question is asked, so there is no message box at all
        // and the checks below would have nothing to look at.
        QVERIFY(messages.isEmpty());
        QCOMPARE(f.t.status.text(), QStringLiteral("Please Try Later! A Bid is Pending...."));
        return;
    }
    QCOMPARE(messages.first().title, QStringLiteral("RESTORE BACKUP"));
    // No is the default button, so pressing Enter by reflex doesn't overwrite the current list.
    QCOMPARE(messages.first().defaultButton, Dialogs::Answer::No);
    if (!yes) {
        QCOMPARE(messages.size(), 1);
        return;
    }
    // After a Yes there are two boxes, the question and then the outcome, whether the restore
    // worked or not.
    QCOMPARE(messages.size(), 2);
    if (restored) {
        QCOMPARE(messages[1].text, QStringLiteral("Backup File Restored.........."));
        QCOMPARE(int(ctx.items.GridCount), 3);
    } else {
        // The error box starts with the full path of the backup, then a blank line, then the
        // description that the row gives in part.
        const QString prefix = f.backupPath() + QStringLiteral("\r\n\r\n");
        QVERIFY2(messages[1].text.startsWith(prefix + error), qPrintable(messages[1].text));
    }
}

// Each row gives the tick before the click, whether the entry can be written, the tick afterwards
// and the stored option. In the last row the option must not be written at all, which reads back
// as the missing marker.
void TestMainCommands::autoRun_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("tickedAfter");
    QTest::addColumn<QString>("setting");
    QTest::newRow("switch on") << false << true << true << "True";
    QTest::newRow("switch off") << true << true << false << "False";
    QTest::newRow("switch on, folder unwritable") << false << false << false << "<missing>";
}

// Checks that the menu tick, the entry on disk and the stored option agree after the click. When
// the entry can't be written, the tick has to stay off and one message box appears.
void TestMainCommands::autoRun() {
    QFETCH(bool, ticked);
    QFETCH(bool, writable);
    QFETCH(bool, tickedAfter);
    QFETCH(QString, setting);
    // Removes what an earlier row left. The folder is made again under the same path, so the
    // environment variable set at the start remains valid.
    QDir(config_.path()).removeRecursively();
    QDir().mkpath(config_.path());
    // A plain file occupies the name of the folder that the entry needs. Unlike withdrawn
    // permissions, this also stops a user with full rights, so the row gives the same result under
    // any account.
    if (!writable) writeFile(config_.path() + QStringLiteral("/autostart"), "a file, not a folder");
    Fixture f(0);
    // Switching off needs an entry to remove. Its paths differ from the running program's, so the
    // removal can't depend on the entry naming this executable.
    if (ticked) {
        QString error;
        QVERIFY(Autostart::install(QStringLiteral("/old/Tesquil_120"), QStringLiteral("/old"), &error));
    }
    f.t.ctx.main.MnuAutoRunChecked = ticked;

    MnuAutoRun_Click(f.t.ctx);

    QCOMPARE(f.t.ctx.main.MnuAutoRunChecked, tickedAfter);
    QCOMPARE(Autostart::exists(), tickedAfter);
    QCOMPARE(
        f.t.settings.value(kApp, QStringLiteral("Options"), QStringLiteral("AutoRun")).value_or("<missing>"),
        setting);
    QCOMPARE(f.t.dialogs.messages.size(), writable ? 0 : 1);
    if (tickedAfter) {
        const QString entry = QString::fromUtf8(readFile(Autostart::entryPath()));
        // The program that runs, on its program folder (here not the executable's folder).
        QVERIFY2(entry.contains(QStringLiteral("Exec=env \"TQ_PROGRAM_DIR=") + f.t.programDir() +
                                QStringLiteral("\" \"") + QCoreApplication::applicationFilePath() +
                                QStringLiteral("\"\n")),
                 qPrintable(entry));
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    }
}

// The entry shows the icon the install gave the program; a program never installed names its own.
void TestMainCommands::autoRunEntryHasAnIcon() {
    QDir(config_.path()).removeRecursively();
    QDir().mkpath(config_.path());
    // Gives the records of installed programs a folder of their own, so the first part of the test
    // starts with none and the second sees just the records made here. The variable is set before
    // the first install and gets its old value back at the end.
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Reads the entry from disk on each call, because the second install rewrites it. The five
    // characters cut off are the key and its equals sign.
    auto entryIcon = [] {
        for (const QString& line : QString::fromUtf8(readFile(Autostart::entryPath())).split(u'\n'))
            if (line.startsWith(QLatin1String("Icon="))) return line.mid(5);
        return QStringLiteral("<none>");
    };
    QTemporaryDir program;
    QString error;
    QVERIFY(Autostart::install(program.filePath(QStringLiteral("Tesquil_120")), program.path(), &error));
    // With no record for the program, the icon is the program's file name without its folder.
    QCOMPARE(entryIcon(), QStringLiteral("Tesquil_120"));

    InstalledPrograms programs = InstalledPrograms::fromEnvironment();
    const QString icon = data.filePath(QStringLiteral("icons/tessaly-quillon-ii.png"));
    QVERIFY(QDir().mkpath(QFileInfo(icon).absolutePath()));
    writeFile(icon, "png");
    // Two records make the lookup choose: this one names another folder and has no icon, while the
    // next has the program's own folder and the icon. The icon expected below is the one from the
    // record whose install location matches.
    QVERIFY(programs.setValue(QStringLiteral("Other"), InstalledPrograms::kInstallLocation, data.path()));
    QVERIFY(programs.setValue(QStringLiteral("TQ"), InstalledPrograms::kInstallLocation, program.path()));
    QVERIFY(programs.setValue(QStringLiteral("TQ"), InstalledPrograms::kIcon, icon));
    QVERIFY(Autostart::install(program.filePath(QStringLiteral("Tesquil_120")), program.path(), &error));
    QCOMPARE(entryIcon(), icon);
    qputenv("XDG_DATA_HOME", oldData);
}

// Goes the whole way round: installs an entry, reads its Exec line back, splits it into arguments
// and starts them. It shows that the quoting and the parsing agree for characters that mean
// something special in such a line.
void TestMainCommands::autoRunEntryRuns() {
    QDir(config_.path()).removeRecursively();
    QDir().mkpath(config_.path());
    // A stand-in for the program in a folder with awkward characters: it writes down the program
    // folder it was given.
    QTemporaryDir dir;
    // Spaces, double quotes, a dollar sign and a percent sign all need care in an Exec line. A
    // mistake with any one of them would yield a wrong path, and the script would not start.
    const QString folder = dir.filePath(QStringLiteral("my \"odd\" $folder 100%"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/Tesquil_120");
    // The script writes next to itself, under its own path with .ran added. It prints without a
    // trailing newline, so the file can be compared with the folder name exactly.
    writeFile(program, "#!/bin/sh\nprintf '%s' \"$TQ_PROGRAM_DIR\" > \"$0.ran\"\n");
    // A newly written file is not executable. The read right is needed as well, because the shell
    // has to read the script in order to run it.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The folder is only passed on as a text and is not created. It contains spaces, so the
    // assignment in the Exec line has to survive as one argument.
    const QString programDir = dir.filePath(QStringLiteral("data/Tessaly Quillon II"));
    QString error;
    QVERIFY(Autostart::install(program, programDir, &error));

    QString exec;
    for (const QString& line : QString::fromUtf8(readFile(Autostart::entryPath())).split(u'\n'))
        if (line.startsWith(QLatin1String("Exec="))) exec = line.mid(5);
    const QStringList args = Autostart::execArguments(exec);
    // The three arguments are env, the assignment of TQ_PROGRAM_DIR and the program. More would
    // mean that a path was split at a space, fewer that two parts ran together.
    QVERIFY2(args.size() == 3, qPrintable(exec));
    QProcess run;
    // Started directly and not through a shell, so no second round of unquoting can hide a mistake
    // in the arguments.
    run.start(args.first(), args.mid(1));
    // Gives up after ten seconds. The result is also false if the program could not be started, so
    // the exit code is looked at only after a real run.
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(readFile(program + QStringLiteral(".ran"))), programDir);
    QVERIFY(Autostart::remove(&error));
}

// Clicks the same menu entry twice, on and then off, and checks after each click that the running
// state, the menu tick and the stored option agree. The option is stored as 1 or 0 here, unlike
// the words used for the autostart option.
void TestMainCommands::autoAdd() {
    Fixture f(0);
    f.t.clipboard.content = QStringLiteral("123456789");
    MnuTitleAutoAdd_Click(f.t.ctx);
    // A number already on the clipboard is not added.
    QVERIFY(f.t.clipboard.content.isEmpty());
    QVERIFY(f.t.ctx.main.AutoAddOn);
    QVERIFY(f.t.ctx.main.MnuTitleAutoAddChecked);
    QCOMPARE(f.t.settings.value(kApp, QStringLiteral("Options"), QStringLiteral("AutoAdd")),
             QStringLiteral("1"));
    MnuTitleAutoAdd_Click(f.t.ctx);
    QVERIFY(!f.t.ctx.main.AutoAddOn);
    QVERIFY(!f.t.ctx.main.MnuTitleAutoAddChecked);
    QCOMPARE(f.t.settings.value(kApp, QStringLiteral("Options"), QStringLiteral("AutoAdd")),
             QStringLiteral("0"));
}

// One row is one page view: which command, what to prepare, which page should open and in which
// offline mode, and the status text. What the second column means depends on the view. In rows
// where nothing opens, the offline number is a filler that is not compared.
void TestMainCommands::views_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("setup");  // "busy", "noGrid", a number for ItemNumBox, or a bidder
    QTest::addColumn<QString>("target"); // "~" stands for the program folder; empty: nothing opened
    QTest::addColumn<int>("offline");
    QTest::addColumn<QString>("status");

    const int on = int(Offline::On), off = int(Offline::Off), same = int(Offline::Unchanged);
    QTest::newRow("getting started") << "gs"
                                     << ""
                                     << "~/Help/Getting Started.Htm" << on << "";
    QTest::newRow("help manual") << "help"
                                 << ""
                                 << "~/Help/TQIIHelp.Htm" << on << "";
    // With an anchor the page is expected as a file URL, since the part after the hash sign has a
    // meaning in a URL but would belong to the name in a plain path.
    QTest::newRow("help anchor") << "helpAD"
                                 << ""
                                 << "file://~/Help/TQIIHelp.Htm#AD" << on << "";
    QTest::newRow("archived cancelled") << "archived"
                                        << ""
                                        << "" << 0 << "";
    QTest::newRow("archived chosen") << "archived"
                                     << "/tmp/x/page.html"
                                     << "/tmp/x/page.html" << on << "";
    QTest::newRow("archived while busy") << "archived"
                                         << "busy"
                                         << "" << 0 << "Busy, Download In Progress....";
    // A blank in the number box counts as empty: nothing opens and no status text appears, in
    // contrast to a number without a saved page.
    QTest::newRow("bid results empty box") << "bidResults"
                                           << " "
                                           << "" << 0 << "";
    QTest::newRow("bid results saved") << "bidResults"
                                       << "1001"
                                       << "~/Saved Items/1001BR.html" << on << "";
    QTest::newRow("bid results never saved") << "bidResults"
                                             << "1009"
                                             << "" << 0 << "No Bid Results Found....";
    // The box content becomes part of a file name, so text that is not a number must be refused.
    // It gets the same answer as a page that was never saved.
    QTest::newRow("bid results not a number") << "bidResults"
                                              << "../1001"
                                              << "" << 0 << "No Bid Results Found....";
    QTest::newRow("bid results while busy") << "bidResults"
                                            << "busy"
                                            << "" << 0 << "Busy, Download In Progress....";
    QTest::newRow("item page saved") << "itemPage"
                                     << "1001"
                                     << "~/Saved Items/1001.html" << on << "";
    QTest::newRow("item page never saved") << "itemPage"
                                           << "1009"
                                           << "" << 0 << "No Item Found....";
    // The user is called "buyer 1&x" in this test. In the address the space becomes a plus sign
    // and the ampersand %26, as otherwise the name would end at the ampersand and a new parameter
    // would begin.
    QTest::newRow("my listings")
        << "listings"
        << ""
        << "https://cgi6.ebay.com/ws/eBayISAPI.dll?ViewSellersOtherItems&include=0&userid="
           "buyer+1%26x&sort=3&rows=200&since=-1&rd=1"
        << same << "";
    QTest::newRow("high bidder") << "highBidder"
                                 << "bob b"
                                 << "https://feedback.ebay.com/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=bob+b"
                                 << same << "";
    // These texts can stand in the high bidder field without being a bidder's name. Looking up
    // feedback for them would make no sense, so nothing opens and nothing is said.
    for (const char* none : {"No Bids Yet", "Buy It Now Auction", "Dutch Auction"})
        QTest::addRow("high bidder %s", none) << "highBidder" << none << "" << 0 << "";
    QTest::newRow("high bidder, empty grid") << "highBidder"
                                             << "noGrid"
                                             << "" << 0 << "";
    QTest::newRow("seller")
        << "seller"
        << ""
        << "https://feedback.ebay.com/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=seller%26co" << same << "";
    QTest::newRow("seller, empty grid") << "seller"
                                        << "noGrid"
                                        << "" << 0 << "";
    QTest::newRow("my feedback")
        << "myFeedback"
        << ""
        << "https://feedback.ebay.com/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=buyer+1%26x" << same << "";
    QTest::newRow("home") << "home"
                          << ""
                          << "https://www.ebay.com" << same << "";
    QTest::newRow("home of the country site") << "home"
                                              << "http://127.0.0.1:9/de/"
                                              << "http://127.0.0.1:9/de/" << same << "";
    // Opens the same default address as the home view, but switches offline mode off where the
    // home view leaves it unchanged.
    QTest::newRow("search") << "search"
                            << ""
                            << "https://www.ebay.com" << off << "";
    QTest::newRow("item on the site")
        << "viewItem"
        << "1001"
        << "https://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=1001" << same << "";
    QTest::newRow("item on the site, not a number") << "viewItem"
                                                    << "12a"
                                                    << "" << 0 << "\"12a\" is Not a Valid Item Number!";
    QTest::newRow("item on the site, no number") << "viewItem"
                                                 << ""
                                                 << "" << 0 << "Enter an Item Number to View....";
}

// Prepares the state, looks the command up by name and compares the pages handed to the browser.
// The browser is a recording one, so the addresses are checked without being loaded.
void TestMainCommands::views() {
    QFETCH(QString, view);
    QFETCH(QString, setup);
    QFETCH(QString, target);
    QFETCH(int, offline);
    QFETCH(QString, status);

    Fixture f(setup == QLatin1String("noGrid") ? 0 : 2);
    Context& ctx = f.t.ctx;
    TestSite::forgetAll(ctx);
    ctx.settings.CurrentUser = QStringLiteral("buyer 1&x");
    // Saved pages exist for item 1001 only, so the rows with 1009 are valid numbers that have no
    // file.
    writeFile(ctx.paths.savedItemsDir() + QStringLiteral("/1001BR.html"), "<html></html>");
    writeFile(ctx.paths.savedItemsDir() + QStringLiteral("/1001.html"), "<html></html>");
    std::optional<PageChannel::RunLease> run;
    if (setup == QLatin1String("busy")) run.emplace(ctx);
    // Queues the file that the open dialog will return. In the cancelled row the queue stays
    // empty, which stands for a dialog closed without a choice.
    if (view == QLatin1String("archived") && setup.startsWith(QLatin1Char('/'))) f.t.dialogs.files << setup;
    if (view == QLatin1String("bidResults") || view == QLatin1String("itemPage") ||
        view == QLatin1String("viewItem"))
        ctx.main.ItemNumBox.setText(setup);
    // With an empty grid there is no selected item to change, hence the check on the count. The
    // bidder is set in the item after the grid was loaded, so the view has to take the name from
    // the item and not from the text in the grid.
    if (view == QLatin1String("highBidder") && ctx.items.GridCount > 0)
        ctx.items.AucItems[SelectedItemIndex(ctx)].HighBidder = setup;
    // The setting replaces the default start page. The row without a setup value leaves it unset
    // and so covers the default.
    if (view == QLatin1String("home") && !setup.isEmpty())
        ctx.store().setValue(kApp, QStringLiteral("Locale"), QStringLiteral("HomeSite"), setup);

    // Maps the view names from the table to calls that take just the context. The lambdas are
    // needed where a command has a further parameter, because a function pointer doesn't carry
    // default arguments.
    const QHash<QString, std::function<void(Context&)>> views = {
        {QStringLiteral("gs"), MnuSubGS_Click},
        {QStringLiteral("help"), [](Context& c) { MnuSubHelpManual_Click(c); }},
        {QStringLiteral("helpAD"), [](Context& c) { MnuSubHelpManual_Click(c, QStringLiteral("AD")); }},
        {QStringLiteral("archived"), MnuSubArchivedItems_Click},
        {QStringLiteral("bidResults"), MnuSubBidResults_Click},
        {QStringLiteral("itemPage"), MnuSubItemPage_Click},
        {QStringLiteral("listings"), MnuSubMyListings_Click},
        {QStringLiteral("highBidder"), MnuSubHighBidderFeedback_Click},
        {QStringLiteral("seller"), MnuSubSellerFeedback_Click},
        {QStringLiteral("myFeedback"), MnuSubMyFeedback_Click},
        {QStringLiteral("home"), Open_Home_Page},
        {QStringLiteral("search"), Open_Search_Page},
        {QStringLiteral("viewItem"), [](Context& c) { Toolbar1_ButtonClick(c, QStringLiteral("ViewItem")); }},
    };
    // Looking up an unknown name would return an empty function, and calling that throws. This
    // check turns a mistyped view name into an ordinary failure.
    QVERIFY(views.contains(view));
    // A recognisable window position, set before the command runs, so that the check at the end
    // can tell a remembered position from a default one.
    f.t.mainWindow.pos = QPoint(321, 123);
    views[view](ctx);

    QString expected = target;
    expected.replace(QLatin1Char('~'), f.t.programDir());
    if (expected.isEmpty()) {
        QVERIFY(f.t.browser.opened.isEmpty());
    } else {
        // Exactly one page may open, so a command that opened the right page twice would fail too.
        QCOMPARE(f.t.browser.opened.size(), 1);
        QCOMPARE(f.t.browser.opened[0].first, expected);
        QCOMPARE(int(f.t.browser.opened[0].second), offline);
    }
    // No text is put into the status line beforehand in this test, so an empty expected status
    // means that the command wrote nothing.
    QCOMPARE(f.t.status.text(), status);
    // The search view puts the main window into the tray before the page opens.
    QCOMPARE(f.t.mainWindow.minimized, view == QLatin1String("search"));
    // ... remembering where it stood, as any minimise does.
    if (view == QLatin1String("search"))
        QCOMPARE(QPoint(ctx.main.WinLeft, ctx.main.WinTop), QPoint(321, 123));
}

// Runs with a core application and no display, which is enough because the window, dialogs,
// browser and clipboard are all test objects. The include below brings in the generated
// meta-object code, which a class with Q_OBJECT declared in a source file needs.
QTEST_GUILESS_MAIN(TestMainCommands)
#include "tst_maincommands.moc"
