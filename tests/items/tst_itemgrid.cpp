/*
 * Tests how the item grid is rebuilt from the item list and how rows are selected in it. A test
 * fills a Fixture with items, calls Load_ItemGrid, and then checks the cells, labels and status
 * text. The shared state is the context: CurCategory picks the items, GridIndex leads from a grid
 * row to a place in AucItems, and SelRow holds the selected row. Items and category must be set
 * before the rebuild, since the grid shows what it found at that moment. Clicks are imitated by
 * setting row, column and GridButton before calling ItemGrid_Click.
 */
#include "TestContext.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/RemainingTime.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {

struct Fixture {
    // Categories "Cameras" (current), "Closed Items" and "General"; the locale values read as at
    // start-up.
    Fixture() {
        // The settings are written before the menu is loaded, so that the menu load finds the
        // three categories with Cameras marked "1" and the others "0".
        General::LoadLocaleValues(t.ctx);
        for (const char* name : {"Cameras", "Closed Items", "General"})
            t.settings.setValue("TQRev12", "Categories", name, name == QByteArray("Cameras") ? "1" : "0");
        Load_Categories_Menu(t.ctx);
    }
    // Appends an item; its number, title and comment carry n.
    AuctionItem& add(const QString& category, int n) {
        AuctionItem a;
        a.ItemNum = QString::number(1000 + n);
        a.Title = QStringLiteral("Item %1").arg(n);
        // The end lies one hour after the test clock's present, so an added item has not ended
        // yet.
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() + 3600'000);
        a.NumBids = QStringLiteral("1");
        a.HighBid = QStringLiteral("US 5.00");
        a.HighBidder = QStringLiteral("bidder%1").arg(n);
        a.Comment = QStringLiteral("comment %1").arg(n);
        a.ChangeFlags = QStringLiteral("0");
        a.Category = category;
        t.ctx.items.AucItems.append(a);
        // Entry 0 of AucItems is no item, so the count is one less than the size: after the first
        // add the size is 2, the count 1, and the item has index 1.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
        // The reference is good until the next add, which may move the list's storage. Set further
        // members before adding another item.
        return t.ctx.items.AucItems.last();
    }
    // Numbering restarts at 0 on each call, so items of two categories filled this way share item
    // numbers; tell them apart by category or row.
    void addMany(const QString& category, int count) {
        for (int i = 0; i < count; ++i)
            add(category, i);
    }
    // Changes the category number alone; the grid keeps its old rows until the next Load_ItemGrid.
    // A name not in the menu leaves the current category as it was.
    void select(const QString& name) {
        for (int i = 0; i < menu().count(); ++i)
            if (menu().caption(i) == name) t.ctx.items.CurCategory = qint16(i);
    }
    const MenuArray& menu() const { return t.ctx.main.MnuSubSelectAucCat; }
    GridModel& grid() { return t.ctx.main.ItemGrid; }

    TestContext t;
};

} // namespace

class TestItemGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rebuildShowsTheCurrentCategory();
    void rowCountRule_data();
    void rowCountRule();
    void alarmPicture_data();
    void alarmPicture();
    void rebuildClearsOldColoursAndColoursByStanding();
    void emptyCategoryEmptiesTheLabels();
    void rebuildSelectsRowOne_data();
    void rebuildSelectsRowOne();
    void selectItemRefusedWhileBusy_data();
    void selectItemRefusedWhileBusy();
    void selectItemSwitchesCategoryAndPreparesTheFlash();
    void clicksOffTheItemRowsSelectNothing_data();
    void clicksOffTheItemRowsSelectNothing();
    void selectedItemIndexNeedsAnItemRow_data();
    void selectedItemIndexNeedsAnItemRow();
};

void TestItemGrid::rebuildShowsTheCurrentCategory() {
    Fixture f;
    f.add("General", 1);
    AuctionItem& a = f.add("Cameras", 2);
    a.MaxBid = QStringLiteral("4.00");
    f.add("cameras", 3); // differs only in case: not shown
    f.add("Cameras", 4);

    Load_ItemGrid(f.t.ctx);

    const QStringList headers = {"A", "Item Name", "Auction Ends", "Bids", "My Bid", "High Bid"};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(f.grid().textMatrix(0, c), headers[c]);
    QCOMPARE(f.t.ctx.items.GridCount, qint16(2));
    // Grid row r shows AucItems[GridIndex[r]], and entry 0 stands for the header row. The Cameras
    // items were added second and fourth, hence 2 and 4.
    QCOMPARE(f.t.ctx.items.GridIndex, QVector<int>({0, 2, 4}));
    const AuctionItem& shown = f.t.ctx.items.AucItems[2];
    // Column 0 carries the alarm picture and no text, so an empty string is expected there.
    const QStringList row1 = {"", shown.Title, shown.EndTime, shown.NumBids, shown.MaxBid, shown.HighBid};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(f.grid().textMatrix(1, c), row1[c]);
    QCOMPARE(f.grid().textMatrix(2, 1), QStringLiteral("Item 4"));
    QCOMPARE(f.grid().textMatrix(3, 1), QString());
    QCOMPARE(f.grid().topRow(), 1);

    f.select("General");
    Load_ItemGrid(f.t.ctx);
    QCOMPARE(f.t.ctx.items.GridIndex, QVector<int>({0, 1}));
    // Row 2 showed "Item 4" before the category changed, so the rebuild has to empty rows it no
    // longer fills.
    QCOMPARE(f.grid().textMatrix(2, 1), QString());
}

// The grid starts with 31 rows, a header and 30 more, and grows when the items need it: 31 items
// give 32 rows. After 50 items it has 51 rows and keeps them for the 10 that follow, while 40 and
// then 45 make it grow from 41 to 46.
void TestItemGrid::rowCountRule_data() {
    QTest::addColumn<int>("first");  // items of Cameras shown first, -1 none
    QTest::addColumn<int>("second"); // items of General shown next
    QTest::addColumn<int>("rows");
    QTest::newRow("30 items") << -1 << 30 << 31;
    QTest::newRow("31 items") << -1 << 31 << 32;
    QTest::newRow("no items") << -1 << 0 << 31;
    QTest::newRow("50 then 10") << 50 << 10 << 51;
    QTest::newRow("40 then 45") << 40 << 45 << 46;
}

void TestItemGrid::rowCountRule() {
    QFETCH(int, first);
    QFETCH(int, second);
    Fixture f;
    QCOMPARE(f.grid().rows(), 31);
    // A first value of -1 leaves out the earlier rebuild, so the rule is seen on a fresh grid.
    if (first >= 0) {
        f.addMany("Cameras", first);
        Load_ItemGrid(f.t.ctx);
    }
    f.addMany("General", second);
    f.select("General");
    Load_ItemGrid(f.t.ctx);
    QTEST(f.grid().rows(), "rows");
    QCOMPARE(int(f.t.ctx.items.GridCount), second);
    // For 50 then 10 these are rows 11 to 50, which still held Cameras titles before the second
    // rebuild.
    for (int r = second + 1; r < f.grid().rows(); ++r)
        QCOMPARE(f.grid().textMatrix(r, 1), QString());
}

void TestItemGrid::alarmPicture_data() {
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<int>("picture");
    QTest::newRow("no alarm") << "" << 0;
    QTest::newRow("all flags") << "1287" << 11;
    QTest::newRow("end alarm fired and cleared") << "1280" << 11;
}

void TestItemGrid::alarmPicture() {
    QFETCH(QString, alarm);
    Fixture f;
    f.add("Cameras", 1);
    f.add("Cameras", 2).AlarmValue = alarm;
    Load_ItemGrid(f.t.ctx);
    // The first item has no alarm, which shows that the picture is set by row and does not spread
    // from its neighbour.
    QCOMPARE(f.grid().picture(1, 0), 0);
    QTEST(f.grid().picture(2, 0), "picture");
}

void TestItemGrid::rebuildClearsOldColoursAndColoursByStanding() {
    Fixture f;
    // The two rows differ in what they leave behind: row 1 gets a background colour from its
    // winning bid, row 2 an alarm picture. The second rebuild must clear both.
    f.add("Cameras", 1).MaxBid = QStringLiteral("9.00"); // beats US 5.00
    f.add("Cameras", 2).AlarmValue = QStringLiteral("1287");
    Load_ItemGrid(f.t.ctx);
    QCOMPARE(f.grid().backColor(1, 1), GridModel::Color(f.t.ctx.settings.BidSetColor));
    QCOMPARE(f.grid().backColor(2, 1), GridModel::Color());

    f.select("General");
    f.add("General", 3);
    Load_ItemGrid(f.t.ctx);
    QCOMPARE(f.grid().backColor(1, 1), GridModel::Color());
    QCOMPARE(f.grid().picture(2, 0), 0);
    QCOMPARE(f.grid().textMatrix(2, 1), QString());
}

void TestItemGrid::emptyCategoryEmptiesTheLabels() {
    Fixture f;
    f.add("General", 1);
    f.t.ctx.main.ItemNumBox.setText("1001");
    f.t.ctx.main.HighBidderLab.setText("High Bidder: x");
    f.t.ctx.main.TimeRemainLab.setText("Time Remaining: 00:01:00");
    // The old selection is left in place on purpose: the rebuild keeps SelRow at 4, yet
    // SelectedItemIndex answers 0 because row 4 shows no item.
    f.t.ctx.items.SelRow = 4;
    Load_ItemGrid(f.t.ctx);
    QCOMPARE(f.t.ctx.items.GridCount, qint16(0));
    QCOMPARE(f.t.ctx.items.GridIndex, QVector<int>({0}));
    QCOMPARE(f.t.ctx.main.ItemNumBox.text(), QString());
    QCOMPARE(f.t.ctx.main.HighBidderLab.text(), QStringLiteral("High Bidder:"));
    QCOMPARE(f.t.ctx.main.TimeRemainLab.text(), QStringLiteral("Time Remaining:"));
    QCOMPARE(f.grid().row(), 0);
    QCOMPARE(f.grid().col(), 0);
    QCOMPARE(f.t.ctx.items.SelRow, qint16(4));
    QCOMPARE(SelectedItemIndex(f.t.ctx), 0);
}

void TestItemGrid::rebuildSelectsRowOne_data() {
    QTest::addColumn<QString>("state"); // "", "flashing", "busy", "updating"
    QTest::addColumn<bool>("selects");
    QTest::addColumn<QString>("status");
    QTest::newRow("idle") << "" << true << "comment 2";
    QTest::newRow("flashing") << "flashing" << false << "before";
    QTest::newRow("download busy") << "busy" << false << "Busy, Download In Progress....";
    QTest::newRow("refresh running") << "updating" << false << "Busy, Download In Progress....";
}

// A rebuild ends by trying to select row 1. When idle this goes through and the status shows that
// item's comment; during a flash, a download or a refresh it is refused, and SelRow stays at 2.
void TestItemGrid::rebuildSelectsRowOne() {
    QFETCH(QString, state);
    QFETCH(bool, selects);
    Fixture f;
    f.add("General", 1);
    f.add("Cameras", 2);
    f.add("Cameras", 3);
    Context& ctx = f.t.ctx;
    ctx.items.SelRow = 2;
    ctx.items.SoundPlaying = true;
    f.t.status.setText("before");
    ctx.bidding.FlashOn = state == u"flashing";
    ctx.bidding.FlashRow = 2;
    // The leases are declared after the fixture and so are released before its context goes. They
    // must last through the rebuild, as holding one is what makes the program busy.
    std::optional<PageChannel::Lease> lease;
    if (state == u"busy") lease.emplace(ctx);
    std::optional<PageChannel::RunLease> run;
    if (state == u"updating") run.emplace(ctx);

    Load_ItemGrid(ctx);

    // Ending a flash repaints the flashing row through the current cell.
    QCOMPARE(f.grid().row(), state == u"flashing" ? 2 : 1);
    QCOMPARE(f.grid().col(), 1);
    QTEST(f.t.status.text(), "status");
    QCOMPARE(ctx.items.SelRow, qint16(selects ? 1 : 2));
    QCOMPARE(ctx.main.ItemNumBox.text(), selects ? QStringLiteral("1002") : QString());
    QCOMPARE(ctx.main.HighBidderLab.text(), selects ? QStringLiteral("High Bidder: bidder2") : QString());
    // A selection that goes through leaves GridButton at 0; one that is refused leaves it at 1.
    QCOMPARE(ctx.items.GridButton, qint16(selects ? 0 : 1));
    QVERIFY(!ctx.bidding.FlashOn);
    // A flashing click only ends the flash; the others stop a repeated sound.
    QCOMPARE(ctx.items.SoundPlaying, state == u"flashing");
}

void TestItemGrid::selectItemRefusedWhileBusy_data() {
    QTest::addColumn<bool>("dlBusy");
    QTest::newRow("download") << true;
    QTest::newRow("refresh") << false;
}

void TestItemGrid::selectItemRefusedWhileBusy() {
    QFETCH(bool, dlBusy);
    Fixture f;
    f.add("General", 1);
    Load_ItemGrid(f.t.ctx);
    Context& ctx = f.t.ctx;
    std::optional<PageChannel::Lease> lease;
    std::optional<PageChannel::RunLease> run;
    if (dlBusy)
        lease.emplace(ctx);
    else
        run.emplace(ctx);
    // The shown category, Cameras, has no items while General has one, so an unchanged category
    // and a GridCount of 0 together show that nothing was switched.
    const qint16 category = ctx.items.CurCategory;
    SelectItem(ctx, "General", 1);
    QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
    QCOMPARE(ctx.items.CurCategory, category);
    QCOMPARE(ctx.items.GridCount, qint16(0));
    QCOMPARE(ctx.bidding.FlashRow, qint16(0));
    QCOMPARE(f.t.settings.value("TQRev12", "Categories", "General"), std::optional<QString>("0"));
}

void TestItemGrid::selectItemSwitchesCategoryAndPreparesTheFlash() {
    Fixture f;
    f.add("Cameras", 1);
    f.add("General", 2);
    f.add("General", 3).MaxBid = QStringLiteral("7.00");
    Context& ctx = f.t.ctx;
    Load_ItemGrid(ctx);
    // Leftovers of an earlier flash, set to non-zero values so that their reset by SelectItem can
    // be seen.
    ctx.bidding.FlashPhase = 1;
    ctx.bidding.FlashCount = 7;

    SelectItem(ctx, "General", 3);

    QCOMPARE(CurrentCategoryName(ctx), QStringLiteral("General"));
    QCOMPARE(f.t.settings.value("TQRev12", "Categories", "General"), std::optional<QString>("1"));
    QCOMPARE(f.t.settings.value("TQRev12", "Categories", "Cameras"), std::optional<QString>("0"));
    // Item 3 is the second General item, so SelectItem has to land on row 2.
    QCOMPARE(ctx.items.GridIndex, QVector<int>({0, 2, 3}));
    QCOMPARE(ctx.items.SelRow, qint16(2));
    QCOMPARE(ctx.main.ItemNumBox.text(), QStringLiteral("1003"));
    QCOMPARE(ctx.main.HighBidderLab.text(), QStringLiteral("High Bidder: bidder3"));
    QCOMPARE(f.grid().row(), 2);
    QCOMPARE(f.grid().col(), 1);
    QCOMPARE(ctx.bidding.FlashRow, qint16(2));
    QCOMPARE(ctx.bidding.FlashPhase, qint16(0));
    QCOMPARE(ctx.bidding.FlashCount, qint16(0));
    // The saved colour is the one row 2 has after the rebuild. Item 3 has a bid of 7.00 against
    // 5.00, so it is the bid colour and not the default.
    QCOMPARE(ctx.bidding.FlashSavedColor, GridModel::Color(ctx.settings.BidSetColor));
    QVERIFY(!ctx.bidding.FlashOn);

    // Already shown: the category is selected again, which rebuilds the grid.
    f.grid().setTextMatrix(1, 1, "stale");
    ctx.items.AucItems[2].ChangeFlags = QStringLiteral("0");
    SelectItem(ctx, "General", 2);
    QCOMPARE(f.grid().textMatrix(1, 1), QStringLiteral("Item 2"));
    QCOMPARE(ctx.items.SelRow, qint16(1));
    // Item 2 has no bid of its own, so the colour saved for its row is the default one.
    QCOMPARE(ctx.bidding.FlashSavedColor, GridModel::Color());
}

void TestItemGrid::clicksOffTheItemRowsSelectNothing_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("button");
    QTest::newRow("header row") << 0 << 1 << 1;
    // With two items in the grid, row 3 is the first one below them.
    QTest::newRow("empty row") << 3 << 1 << 1;
    // A right press on an item row selects it (tst_gridclicks); below the items it selects nothing.
    QTest::newRow("right button on an empty row") << 3 << 3 << 2;
    QTest::newRow("middle button on the name") << 2 << 1 << 4;
}

void TestItemGrid::clicksOffTheItemRowsSelectNothing() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, button);
    Fixture f;
    f.add("Cameras", 1);
    f.add("Cameras", 2);
    Context& ctx = f.t.ctx;
    Load_ItemGrid(ctx);
    // The rebuild has already selected row 1 and written its comment to the status, so the text is
    // replaced here. Any click that selected something would change it again.
    f.t.status.setText("before");
    f.grid().setRow(row);
    f.grid().setCol(col);
    ctx.items.GridButton = qint16(button);
    ItemGrid_Click(ctx);
    QCOMPARE(ctx.items.SelRow, qint16(1));
    QCOMPARE(ctx.main.ItemNumBox.text(), QStringLiteral("1001"));
    QCOMPARE(f.t.status.text(), QStringLiteral("before"));
}

void TestItemGrid::selectedItemIndexNeedsAnItemRow_data() {
    QTest::addColumn<int>("selRow");
    QTest::addColumn<int>("index");
    // The General item takes index 1, so the two Cameras rows lead to 2 and 3. Rows without an
    // item give 0, which is never an item's index.
    QTest::newRow("first") << 1 << 2;
    QTest::newRow("second") << 2 << 3;
    QTest::newRow("past the items") << 3 << 0;
    QTest::newRow("header") << 0 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestItemGrid::selectedItemIndexNeedsAnItemRow() {
    QFETCH(int, selRow);
    Fixture f;
    f.add("General", 1);
    f.add("Cameras", 2);
    f.add("Cameras", 3);
    Load_ItemGrid(f.t.ctx);
    f.t.ctx.items.SelRow = qint16(selRow);
    QTEST(SelectedItemIndex(f.t.ctx), "index");
}

QTEST_GUILESS_MAIN(TestItemGrid)
#include "tst_itemgrid.moc"
