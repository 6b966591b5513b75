/*
 * Drives the item grid's mouse and delete handlers against a Context with three items, then checks
 * the items, the grid, the status line and the dialogs that were asked for. Fixture does the
 * shared set-up and leaves the marker text "before" in the status line, so a handler that says
 * nothing can be told from one that does. Grid rows and items are both counted from 1, with slot 0
 * of AucItems outside the count. Where a change must be saved, the tests load the items again and
 * compare once more.
 */
#include "TestContext.h"
#include "TinyHttpServer.h"
#include "items/Categories.h"
#include "items/GridClicks.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/NetworkSession.h"
#include "site/PageChannel.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Items 5001 and 5002 run for an hour, 5003 has ended; all in "General", the current category.
struct Fixture {
    // The order matters: the category is written before the menu is loaded from the settings, the
    // items are added before the grid is filled from them, and the marker text comes last so that
    // nothing in the set-up can overwrite it.
    Fixture() {
        t.settings.setValue("TQRev12", "Categories", "General", "1");
        Load_Categories_Menu(t.ctx);
        add(1, 3600);
        add(2, 3700);
        add(3, -10);
        Load_ItemGrid(t.ctx);
        t.status.setText("before");
    }
    // secs counts from the test clock, so -10 means ended ten seconds ago. n becomes the last
    // digit of the number, title, bidder and comment, which lets a test derive one from another:
    // 5002 goes with "Item 2" and "comment 2".
    void add(int n, qint64 secs) {
        AuctionItem a;
        a.ItemNum = QString::number(5000 + n);
        a.Title = QStringLiteral("Item %1").arg(n);
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() + secs * 1000);
        a.HighBidder = QStringLiteral("bidder%1").arg(n);
        a.Comment = QStringLiteral("comment %1").arg(n);
        a.Category = QStringLiteral("General");
        a.ChangeFlags = QStringLiteral("3");
        t.ctx.items.AucItems.append(a);
        // ItemCount is the highest index in use, not the size: slot 0 and three items make a size
        // of 4 and a count of 3.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
    // Presses and releases on the cell (row, col), the selection reaching rowSel.
    void click(int row, int rowSel, int col, int button, int shift = 0) {
        grid().setRow(row);
        grid().setCol(col);
        grid().setRowSel(rowSel);
        // The press comes first because it alone is given the button and the shift state;
        // ItemGrid_Click takes neither.
        ItemGrid_MouseDown(t.ctx, button, shift);
        ItemGrid_Click(t.ctx);
    }
    // Collects one member from the counted items in order, so index 0 of the result belongs to row
    // 1.
    QStringList field(QString AuctionItem::*member) const {
        QStringList out;
        for (int i = 1; i <= t.ctx.items.ItemCount; ++i)
            out << t.ctx.items.AucItems[i].*member;
        return out;
    }
    QStringList numbers() const { return field(&AuctionItem::ItemNum); }
    GridModel& grid() { return t.ctx.main.ItemGrid; }
    // Only the file's existence matters, so it stays empty. mkpath also succeeds when the folder
    // is already there.
    void touch(const QString& name) {
        QDir().mkpath(t.ctx.paths.savedItemsDir());
        QFile f(t.ctx.paths.savedItemsDir() + '/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    bool saved(const QString& name) const { return QFile::exists(t.ctx.paths.savedItemsDir() + '/' + name); }

    // Each test makes its own Fixture, so a data row starts with a new context, untouched by the
    // row before it.
    TestContext t;
};

} // namespace

class TestGridClicks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clicks_data();
    void clicks();
    void alarmDialogFindsItsItemAgainAfterAResort();
    void doubleClick_data();
    void doubleClick();
    void itemNumBoxDoubleClickEmptiesIt();
    void deleteItems_data();
    void deleteItems();
    void deleteRemovesOnlyTheItemsPages();
    void deleteTheLastItem();
    void deleteRefusedWhileBusyOrBidding_data();
    void deleteRefusedWhileBusyOrBidding();
};

// Columns are 0 alarm, 1 name, 2 end time, 3 bids, 4 my bid and 5 high bid. Buttons are 1 left, 2
// right and 4 middle. shift is a bit set, 1 for Shift and 2 for Ctrl, so 3 is both. SelRow starts
// at 1, so a selRow of 1 after a press in row 2 means that the press was ignored or refused.
void TestGridClicks::clicks_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowSel");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QStringList>("before"); // the three items' alarm words
    QTest::addColumn<QString>("dialogWord"); // what the Alarm dialog stores
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("selRow");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("status");
    const QStringList none{"", "", ""};
    const QStringList all{"1284", "1284", "1284"};
    QTest::newRow("left on the name") << 2 << 2 << 1 << 1 << 0 << none << ""
                                      << "" << false << 2 << QStringList{} << none << "comment 2";
    QTest::newRow("left on the end time") << 2 << 2 << 2 << 1 << 0 << none << ""
                                          << "" << false << 2 << QStringList{} << none << "comment 2";
    // The popup's commands act on the row under the pointer, which the right press made current.
    QTest::newRow("right on the name") << 2 << 2 << 1 << 2 << 0 << none << ""
                                       << "" << false << 2 << QStringList{"ItemPopup"} << none << "before";
    // A right press elsewhere makes the row current, in the column that was current before it.
    QTest::newRow("right on the bids") << 2 << 2 << 3 << 2 << 0 << none << ""
                                       << "" << false << 2 << QStringList{} << none << "before";
    // A left press here would clear the alarm. The right press must not, although ItemGrid_Click
    // runs after it just the same.
    QTest::newRow("right with the alarm column current")
        << 2 << 2 << 0 << 2 << 0 << all << "1284"
        << "" << false << 2 << QStringList{} << all << "before";
    QTest::newRow("right with the alarm column current, no alarm")
        << 2 << 2 << 0 << 2 << 0 << none << "1284"
        << "" << false << 2 << QStringList{} << none << "before";
    // A user is set, so it is the button that keeps the bid form shut, not the check for a user.
    QTest::newRow("right with the bid column current")
        << 2 << 2 << 4 << 2 << 0 << none << ""
        << "me" << false << 2 << QStringList{} << none << "before";
    QTest::newRow("middle on the name") << 2 << 2 << 1 << 4 << 0 << none << ""
                                        << "" << false << 1 << QStringList{} << none << "before";
    QTest::newRow("set an alarm") << 2 << 2 << 0 << 1 << 0 << none << "1284"
                                  << "" << false << 2 << QStringList{"Alarm"} << QStringList{"", "1284", ""}
                                  << "before";
    // 1280 is 4 less than the word in the row above. The dialog opens, but its word is not stored
    // and the item stays without an alarm.
    QTest::newRow("alarm word without flags") << 2 << 2 << 0 << 1 << 0 << none << "1280"
                                              << "" << false << 2 << QStringList{"Alarm"} << none << "before";
    // On a single row the click toggles: an item that has an alarm loses it without a dialog.
    QTest::newRow("clear an alarm") << 2 << 2 << 0 << 1 << 0 << all << "1284"
                                    << "" << false << 2 << QStringList{} << QStringList{"1284", "", "1284"}
                                    << "before";
    // The row becomes current, but an item past its end gets neither dialog nor alarm.
    QTest::newRow("ended item") << 3 << 3 << 0 << 1 << 0 << none << "1284"
                                << "" << false << 3 << QStringList{} << none << "before";
    // Shift alone clears every item of the current category, including the one that has ended.
    QTest::newRow("shift clears the category") << 1 << 1 << 0 << 1 << 1 << all << "1284"
                                               << "" << false << 1 << QStringList{} << none << "before";
    QTest::newRow("ctrl shift takes one row")
        << 1 << 1 << 0 << 1 << 3 << all << "1284"
        << "" << false << 1 << QStringList{} << QStringList{"", "1284", "1284"} << "before";
    // Over a range the click sets and does not toggle: row 1 has an alarm, yet the dialog opens
    // and 1540 replaces 519. One answer serves rows 1 and 2, and row 3 is passed over because it
    // has ended.
    QTest::newRow("range, one dialog")
        << 1 << 3 << 0 << 1 << 0 << QStringList{"519", "", ""} << "1540"
        << "" << false << 1 << QStringList{"Alarm"} << QStringList{"1540", "1540", ""} << "before";
    // The selection reaches row 6 of a list of three. Rows without an item are ignored and 5003
    // has ended, so only 5002 is set.
    QTest::newRow("range past the rows")
        << 2 << 6 << 0 << 1 << 0 << none << "1540"
        << "" << false << 2 << QStringList{"Alarm"} << QStringList{"", "1540", ""} << "before";
    // Refused before the row is made current, so SelRow stays 1.
    QTest::newRow("bid without a user")
        << 2 << 2 << 4 << 1 << 0 << none << ""
        << "" << false << 1 << QStringList{} << none << "No User! Can't Setup Bid...";
    QTest::newRow("bid") << 2 << 3 << 4 << 1 << 0 << none << ""
                         << "me" << false << 2 << QStringList{"BidForm"} << none << "before";
    QTest::newRow("busy") << 2 << 2 << 0 << 1 << 0 << none << "1284"
                          << "" << true << 1 << QStringList{} << none << "Busy, Download In Progress....";
}

void TestGridClicks::clicks() {
    QFETCH(int, row);
    QFETCH(int, rowSel);
    QFETCH(int, col);
    QFETCH(int, button);
    QFETCH(int, shift);
    QFETCH(QStringList, before);
    QFETCH(QString, dialogWord);
    QFETCH(QStringList, after);
    Fixture f;
    Context& ctx = f.t.ctx;
    for (int i = 0; i < 3; ++i)
        ctx.items.AucItems[i + 1].AlarmValue = before[i];
    // Loaded again so that the alarm pictures match the words just set. The marker is then written
    // anew, so "before" at the end means that the click wrote nothing.
    Load_ItemGrid(ctx);
    f.t.status.setText("before");
    QFETCH(QString, user);
    ctx.settings.CurrentUser = user;
    std::optional<PageChannel::Lease> lease;
    // Holding the lease is what makes the site busy, and it lasts to the end of the test. The data
    // row is recognised by its name, so the name must stay the same in both places.
    if (QTest::currentDataTag() == QByteArray("busy")) lease.emplace(ctx);
    // Plays the user confirming the dialog: the chosen word goes into the settings, where the
    // click handler finds it once the dialog is done.
    f.t.mainWindow.onAlarmDialog = [&] {
        f.t.settings.setValue("TQRev12", "Options", "AlarmValues", dialogWord);
    };

    f.click(row, rowSel, col, button, shift);

    QTEST(int(ctx.items.SelRow), "selRow");
    QTEST(f.t.mainWindow.dialogs, "dialogs");
    QCOMPARE(f.field(&AuctionItem::AlarmValue), after);
    QTEST(f.t.status.text(), "status");
    // Picture, flags and colour must agree with the alarm words in all three rows, not just the
    // clicked one. Only a cleared alarm turns the flags from 3 to 1 and gives the bids cell the
    // plain grid colour; setting or replacing an alarm leaves 3.
    for (int r = 1; r <= 3; ++r) {
        QCOMPARE(f.grid().picture(r, 0), after[r - 1].isEmpty() ? 0 : kAlarmImage);
        const bool cleared = !before[r - 1].isEmpty() && after[r - 1].isEmpty();
        QCOMPARE(ctx.items.AucItems[r].ChangeFlags, cleared ? QStringLiteral("1") : QStringLiteral("3"));
        if (cleared) QCOMPARE(f.grid().backColor(r, 3), GridModel::Color(ctx.settings.GridColor));
    }
    // A bid is for one item, so the selection of rows 2 to 3 shrinks to the single cell in row 2,
    // column 4.
    if (f.t.mainWindow.dialogs == QStringList{"BidForm"}) {
        QCOMPARE(ctx.main.ItemNumBox.text(), QStringLiteral("5002"));
        QCOMPARE(f.grid().rowSel(), 2);
        QCOMPARE(f.grid().colSel(), 4);
    }
    // Loading replaces the items in memory with the saved ones, so the second comparison shows
    // that the change reached the file.
    if (before != after || f.t.mainWindow.dialogs.contains("Alarm")) {
        Load_Auction_Items(ctx); // the change was saved
        QCOMPARE(f.field(&AuctionItem::AlarmValue), after);
    }
    // The press keeps the shift state in GridShift. Shift alone in the alarm column uses it up and
    // leaves 0, while Ctrl with Shift leaves 3.
    QCOMPARE(ctx.items.GridShift, qint16(shift == 1 && col == 0 && !ctx.site().DLBusy() ? 0 : shift));
}

// The order of the items may change while the dialog is open. The click is on row 2, item 5002,
// and the callback swaps the first two items. The word must follow 5002 to row 1 and not go to
// 5001, which now stands in row 2.
void TestGridClicks::alarmDialogFindsItsItemAgainAfterAResort() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.t.mainWindow.onAlarmDialog = [&] {
        std::swap(ctx.items.AucItems[1], ctx.items.AucItems[2]);
        Load_ItemGrid(ctx);
        f.t.settings.setValue("TQRev12", "Options", "AlarmValues", "1284");
    };
    f.click(2, 2, 0, 1);
    QCOMPARE(f.numbers(), QStringList({"5002", "5001", "5003"}));
    QCOMPARE(f.field(&AuctionItem::AlarmValue), QStringList({"1284", "", ""}));
    QCOMPARE(f.grid().picture(1, 0), kAlarmImage);
    QCOMPARE(f.grid().picture(2, 0), 0);
}

void TestGridClicks::doubleClick_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("selRow");
    QTest::addColumn<QString>("opened"); // item number of the page opened, empty for none
    QTest::newRow("name") << 2 << 1 << 2 << "5002";
    QTest::newRow("alarm column") << 2 << 0 << 1 << "";
    // Row 5 lies below the items, so the current row stays 1 and the page of that item opens.
    QTest::newRow("empty row") << 5 << 1 << 1 << "5001";
}

void TestGridClicks::doubleClick() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, opened);
    Fixture f;
    f.grid().setRow(row);
    f.grid().setCol(col);
    ItemGrid_DblClick(f.t.ctx);
    QTEST(int(f.t.ctx.items.SelRow), "selRow");
    QCOMPARE(f.t.browser.opened.size(), opened.isEmpty() ? 0 : 1);
    // Leaves before opened[0] would be read from an empty list.
    if (opened.isEmpty()) return;
    // Only the end of the address is compared, so the test does not depend on the host.
    QVERIFY(f.t.browser.opened[0].first.endsWith("ws/eBayISAPI.dll?ViewItem&item=" + opened));
    QCOMPARE(f.t.status.text(), row <= 3 ? "comment " + opened.right(1) : QStringLiteral("comment 1"));
}

void TestGridClicks::itemNumBoxDoubleClickEmptiesIt() {
    Fixture f;
    ItemNumBox_DblClick(f.t.ctx);
    QCOMPARE(f.t.ctx.main.ItemNumBox.text(), QString());
}

// An empty question means that no message box may appear; left holds the item numbers that must
// remain.
void TestGridClicks::deleteItems_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowSel");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("status"); // what the status line says when nothing was deleted
    const QStringList all{"5001", "5002", "5003"};
    QTest::newRow("one row") << 2 << 2 << 1 << true << "Delete Selected Auction Item ?"
                             << QStringList{"5001", "5003"} << "";
    QTest::newRow("answer no") << 2 << 2 << 1 << false << "Delete Selected Auction Item ?" << all << "before";
    // A Delete meant for another cell deletes nothing, and says why.
    const char* const others[] = {"alarm", "", "end time", "bids", "my bid", "high bid"};
    for (int col : {0, 2, 3, 4, 5})
        QTest::addRow("%s column", others[col])
            << 2 << 2 << col << true << "" << all << "Click the Item Name to Delete the Item....";
    // The selection runs upwards, from row 2 to row 1, and must take both rows all the same.
    QTest::newRow("two rows") << 2 << 1 << 1 << true << "Delete Selected Auction Items ?"
                              << QStringList{"5003"} << "";
    // The wording follows the selected rows, 3 to 7, so it says "Items" although only 5003 is
    // there to delete.
    QTest::newRow("past the last row")
        << 3 << 7 << 1 << true << "Delete Selected Auction Items ?" << QStringList{"5001", "5002"} << "";
    QTest::newRow("empty row") << 5 << 5 << 1 << true << "" << all
                               << "No Item Selected! Can't Delete Item....";
    // The row is checked before the column: on an empty row the message is about the missing item,
    // not about where to click.
    QTest::newRow("empty row, end time column")
        << 5 << 5 << 2 << true << "" << all << "No Item Selected! Can't Delete Item....";
}

void TestGridClicks::deleteItems() {
    QFETCH(int, row);
    QFETCH(int, rowSel);
    QFETCH(int, col);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, left);
    QFETCH(QString, status);
    Fixture f;
    f.grid().setRow(row);
    f.grid().setCol(col);
    f.grid().setRowSel(rowSel);
    // Set before the call, because Delete_Item asks its question and acts on the answer within it.
    f.t.dialogs.answers = {yes ? Dialogs::Answer::Yes : Dialogs::Answer::No};
    Delete_Item(f.t.ctx);

    QCOMPARE(f.t.dialogs.messages.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) {
        const Dialogs::Message& m = f.t.dialogs.messages[0];
        QCOMPARE(m.text, question);
        QCOMPARE(m.title, QStringLiteral("Delete Auction Item(s)"));
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
        // With No as the default, pressing Enter without reading deletes nothing.
        QCOMPARE(m.defaultButton, Dialogs::Answer::No);
        QCOMPARE(m.icon, Dialogs::Icon::Warning);
        QVERIFY(m.systemModal);
    }
    QCOMPARE(f.numbers(), left);
    // A row that deletes leaves fewer than three items, so the count tells the outcomes apart; the
    // status column serves only the rows that delete nothing.
    const bool deleted = left.size() < 3;
    QCOMPARE(f.t.status.text(), deleted ? QStringLiteral("Item(s) Deleted....") : status);
    if (!deleted) return;
    // After a deletion the grid is filled anew and row 1 is current. With 5001 and 5002 gone, its
    // name cell holds "Item 3".
    QCOMPARE(int(f.t.ctx.items.GridCount), left.size());
    QCOMPARE(f.t.ctx.items.SelRow, qint16(1));
    QCOMPARE(f.grid().textMatrix(1, 1), "Item " + left[0].right(1));
    Load_Auction_Items(f.t.ctx);
    QCOMPARE(f.numbers(), left);
}

// 50021 begins with 5002, so removing files by the pattern 5002* would take its pages too. Only
// the exact number followed by .html or BR.html may go.
void TestGridClicks::deleteRemovesOnlyTheItemsPages() {
    Fixture f;
    for (const char* name : {"5002.html", "5002BR.html", "50021.html", "50021BR.html", "5001.html"})
        f.touch(QString::fromLatin1(name));
    f.grid().setRow(2);
    f.grid().setCol(1);
    f.t.dialogs.answers = {Dialogs::Answer::Yes};
    Delete_Item(f.t.ctx);
    QVERIFY(!f.saved("5002.html"));
    QVERIFY(!f.saved("5002BR.html"));
    QVERIFY(f.saved("50021.html"));
    QVERIFY(f.saved("50021BR.html"));
    QVERIFY(f.saved("5001.html"));
}

void TestGridClicks::deleteTheLastItem() {
    Fixture f;
    Context& ctx = f.t.ctx;
    // Keeps slot 0 and item 5001. ItemCount must be lowered along with the size, as it is the last
    // valid index.
    ctx.items.AucItems.resize(2);
    ctx.items.ItemCount = 1;
    Load_ItemGrid(ctx);
    // A running time is put in first, so that its removal can be seen afterwards.
    ctx.main.TimeRemainLab.setText("Time Remaining: 00:10:00");
    f.grid().setRow(1);
    f.grid().setCol(1);
    f.t.dialogs.answers = {Dialogs::Answer::Yes};
    Delete_Item(ctx);
    QCOMPARE(ctx.items.ItemCount, qint16(0));
    // Slot 0 outlives the last item, and SelRow is 1 even when the list is empty.
    QCOMPARE(ctx.items.AucItems.size(), 1);
    QCOMPARE(ctx.items.GridCount, qint16(0));
    QCOMPARE(ctx.main.ItemNumBox.text(), QString());
    QCOMPARE(ctx.main.TimeRemainLab.text(), QStringLiteral("Time Remaining:"));
    QCOMPARE(ctx.main.HighBidderLab.text(), QStringLiteral("High Bidder:"));
    QCOMPARE(ctx.items.SelRow, qint16(1));
    // A wrong count is planted so that the load has something to correct: 0 can then come only
    // from the saved list, which shows that an empty list is saved too.
    ctx.items.ItemCount = 5;
    Load_Auction_Items(ctx);
    QCOMPARE(ctx.items.ItemCount, qint16(0));
}

void TestGridClicks::deleteRefusedWhileBusyOrBidding_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::newRow("download") << "download"
                              << "Busy, Download In Progress....";
    QTest::newRow("refresh") << "refresh"
                             << "Busy, Download In Progress....";
    QTest::newRow("bid pending") << "bid"
                                 << "Please Try Later! A Bid is Pending....";
    QTest::newRow("bid channel running") << "channel"
                                         << "Please Try Later! A Bid is Pending....";
}

void TestGridClicks::deleteRefusedWhileBusyOrBidding() {
    QFETCH(QString, state);
    Fixture f;
    Context& ctx = f.t.ctx;
    // Both leases are declared outside the conditions so that they last through the call; one made
    // inside an if block would be released before Delete_Item ran.
    std::optional<PageChannel::Lease> lease;
    if (state == u"download") lease.emplace(ctx);
    std::optional<PageChannel::RunLease> run;
    if (state == u"refresh") run.emplace(ctx);
    ctx.bidding.BidPending = state == u"bid";
    NetworkSession session;
    TinyHttpServer http;
    TinyHttpServer::Reply held = htmlReply("x");
    // The server holds this reply back, so the transfer is still running when Delete_Item looks at
    // the channel.
    held.hold = true;
    http.route("/bid", held);
    if (state == u"channel") {
        ctx.bidding.ITC3 = std::make_unique<TransferChannel>(session);
        QVERIFY(ctx.bidding.ITC3->get(http.url("/bid")));
    }
    f.grid().setRow(2);
    f.grid().setCol(1);
    // A Yes is ready although no question should come: if the refusal did not work, the item would
    // go and the checks below would show it.
    f.t.dialogs.answers = {Dialogs::Answer::Yes};
    Delete_Item(ctx);
    QTEST(f.t.status.text(), "status");
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QCOMPARE(f.numbers(), QStringList({"5001", "5002", "5003"}));
    // The channel belongs to ctx in f, which is declared first and so destroyed last, after
    // session and http. The transfer is ended here while both still exist.
    if (ctx.bidding.ITC3) ctx.bidding.ITC3->cancel();
}

// Creates a QCoreApplication, whose events the network transfer relies on, without needing a
// display.
QTEST_GUILESS_MAIN(TestGridClicks)
#include "tst_gridclicks.moc"
