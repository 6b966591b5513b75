/*
 * Runs the print commands of the main window against a printer and dialogs that record what they
 * are asked, and checks those records. A command first makes sure there is something to print,
 * then that no download is in progress, then shows the confirmation box; after it comes a second
 * look at busy and, without a printer, a file name for a PDF. Each test scripts the dialog answers
 * before it calls the command, as the command has run to its end when the call returns. Positions
 * and sizes are in twips, 1440 to the inch.
 */
#include "RecordingPrinter.h"
#include "TestContext.h"
#include "mainwindow/Printing.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {

// Items differ in number, title and category alone, so the expected texts can be told apart by
// them: number 104 gives the title "Title 104".
AuctionItem item(const QString& num, const QString& category) {
    AuctionItem a;
    a.ItemNum = num;
    a.Title = QStringLiteral("Title ") + num;
    a.EndTime = QStringLiteral("Dec-16-26 10:00:00 PST");
    a.NumBids = QStringLiteral("4");
    a.HighBid = QStringLiteral("US $10.00");
    a.HighBidder = QStringLiteral("bidder1");
    a.Seller = QStringLiteral("seller1");
    a.Category = category;
    a.BidUser = QStringLiteral("alice");
    return a;
}

// Four items, of which the grid shows two, with General as the current category and row 2
// selected. The context holds a pointer to the printer beside it, so a Fixture has to stay where
// it was built. No dialog answer is scripted here; a test that expects the box adds its own.
struct Fixture {
    Fixture() {
        t.ctx.ports.printer = &printer;
        ItemsState& s = t.ctx.items;
        s.AucItems.append(item(QStringLiteral("101"), QStringLiteral("General")));
        s.AucItems.append(item(QStringLiteral("102"), QStringLiteral("Closed Items")));
        s.AucItems.append(item(QStringLiteral("103"), QStringLiteral("general")));
        s.AucItems.append(item(QStringLiteral("104"), QStringLiteral("General")));
        s.ItemCount = 4;
        t.ctx.main.MnuSubSelectAucCat.create(1);
        t.ctx.main.MnuSubSelectAucCat.setCaption(0, QStringLiteral("Closed Items"));
        t.ctx.main.MnuSubSelectAucCat.setCaption(1, QStringLiteral("General"));
        // An index into the captions above: 1 is General, the name the category command prints by
        // and titles nothing with.
        s.CurCategory = 1;
        // Row r shows the item GridIndex[r], counted from 1 in the order appended: row 1 shows
        // number 101 and row 2 the fourth item, 104. Entry 0 belongs to no item row, so the list
        // is one longer than GridCount.
        s.GridIndex = {0, 1, 4};
        s.GridCount = 2;
        s.SelRow = 2;
    }
    // The item numbers printed, in order.
    QStringList printedNumbers() const {
        // An item number is a text at x 0 without an equals sign. From "text 0 276 104" the part
        // after the third space is 104, while "text 0 552 Bids = 4" and "text 0 828 User = alice"
        // also start at x 0 and are passed over.
        QStringList out;
        for (const QString& op : printer.ops)
            if (op.startsWith(QLatin1String("text 0 ")) && !op.contains(u'=')) out << op.section(u' ', 3);
        return out;
    }
    TestContext t;
    RecordingPrinter printer;
};

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemBlockOnTheSurface() {
        Fixture f;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintSel_Click(f.t.ctx); // row 2 shows item 4
        const QStringList ops = f.printer.ops;
        // What follows "begin " is the path of the PDF, so nothing there means the job goes to the
        // printer.
        QCOMPARE(ops.first(), QStringLiteral("begin "));
        QCOMPARE(ops.at(1), QStringLiteral("font 0 12"));
        QCOMPARE(ops.at(2), QStringLiteral("width 4"));
        // One empty line, then three lines of 276 twips, the rule 100 below the next line's top,
        // and the next item 200 below it.
        QCOMPARE(f.printer.drawing(), (QStringList{
                                          QStringLiteral("text 0 276 104"),
                                          QStringLiteral("text 2000 276 Title 104"),
                                          QStringLiteral("text 8300 276 Dec-16-26 10:00:00 PST"),
                                          QStringLiteral("text 0 552 Bids = 4"),
                                          QStringLiteral("text 2000 552 High Bidder = bidder1"),
                                          QStringLiteral("text 8300 552 Current Bid = US $10.00"),
                                          QStringLiteral("text 0 828 User = alice"),
                                          QStringLiteral("text 3500 828 Category = General"),
                                          QStringLiteral("text 8300 828 Seller = seller1"),
                                          QStringLiteral("line 0 1204 11520 1204"),
                                      }));
        QCOMPARE(ops.last(), QStringLiteral("end"));
    }

    // The last column keeps within the rule; the others may run on, as the layout has it. A
    // printable area narrower than the paper less 720 twips shortens the rule to it.
    void theLastColumnKeepsWithinTheRule_data() {
        QTest::addColumn<int>("printable");
        QTest::addColumn<int>("ruleEnd");
        // 11520 is 8 inches: with the 720 twips, a quarter inch at each side, it makes a sheet of
        // 12240 twips or 8.5 inches.
        QTest::newRow("a quarter inch each side") << 11520 << 11520;
        QTest::newRow("a printer that needs more") << 11000 << 11000;
    }
    void theLastColumnKeepsWithinTheRule() {
        QFETCH(int, printable);
        QFETCH(int, ruleEnd);
        Fixture f;
        f.printer.width = printable;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintSel_Click(f.t.ctx);
        // The last column starts at 8300 and may run to the end of the rule, which leaves 11520 -
        // 8300 = 3220 or 11000 - 8300 = 2700. The list compared below also shows that no text of
        // the other columns is fitted.
        const QString room = QString::number(ruleEnd - 8300);
        QCOMPARE(f.printer.fits, (QStringList{QStringLiteral("Dec-16-26 10:00:00 PST ") + room,
                                              QStringLiteral("Current Bid = US $10.00 ") + room,
                                              QStringLiteral("Seller = seller1 ") + room}));
        QVERIFY(f.printer.drawing().contains(QStringLiteral("line 0 1204 %1 1204").arg(ruleEnd)));
    }

    void allItemsAreSpacedByTheRule() {
        Fixture f;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        // Items count from 1 here, so this is number 101, whose block is the first one and has its
        // title at 276.
        f.t.ctx.items.AucItems[1].Title = QString(200, u'T');
        MnuSubPrintAll_Click(f.t.ctx);
        QCOMPARE(f.printedNumbers(), (QStringList{"101", "102", "103", "104"}));
        // Block tops are 276, 1304, 2332 and 3360, each 828 + 200 = 1028 after the one before. A
        // rule lies 828 + 100 = 928 below its own top, so the first is at 276 + 928 = 1204.
        QStringList lines;
        for (const QString& op : f.printer.ops)
            if (op.startsWith(QLatin1String("line"))) lines << op;
        // Each block: 3 × 276 of text, then 200 twips to the next block.
        QCOMPARE(lines, (QStringList{"line 0 1204 11520 1204", "line 0 2232 11520 2232",
                                     "line 0 3260 11520 3260", "line 0 4288 11520 4288"}));
        // A long title is not cut; the end time is printed over it at 8300.
        QVERIFY(f.printer.ops.contains(QStringLiteral("text 2000 276 ") + QString(200, u'T')));
        QVERIFY(f.printer.ops.contains(QStringLiteral("text 8300 276 Dec-16-26 10:00:00 PST")));
    }

    void aLineThatDoesNotFitStartsANewPage() {
        Fixture f;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        f.printer.height = 2000; // room for one block and a line of the next
        MnuSubPrintAll_Click(f.t.ctx);
        const QStringList d = f.printer.drawing();
        const int page = d.indexOf(QStringLiteral("page"));
        // Without a page change the index is -1, and the entry before it is read next, so both -1
        // and 0 have to be ruled out here.
        QVERIFY(page > 0);
        // Item 102 starts at 1304: its first line fits (to 1580), the second (to 1856) too,
        // the third (1856 + 276 > 2000) goes to the top of the next page.
        QCOMPARE(d.at(page - 1), QStringLiteral("text 8300 1580 Current Bid = US $10.00"));
        // The new page starts at 0, without the empty line of the first page. The three texts of
        // the carried line are entries page + 1 to page + 3, and the rule comes after them at 276
        // + 100 = 376.
        QCOMPARE(d.at(page + 1), QStringLiteral("text 0 0 User = alice"));
        QCOMPARE(d.at(page + 4), QStringLiteral("line 0 376 11520 376"));
        for (const QString& op : d) {
            if (!op.startsWith(QLatin1String("text"))) continue;
            // The third field is the top of the line, so 1724 is the lowest top that still passes
            // on a page 2000 high.
            QVERIFY2(op.section(u' ', 2, 2).toInt() + 276 <= 2000, qPrintable(op));
        }
    }

    // Number 103 has the category "general" and is left out for its small letter; 102 belongs to
    // another category.
    void categoryItemsMatchTheNameExactly() {
        Fixture f;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintCat_Click(f.t.ctx);
        QCOMPARE(f.printedNumbers(), (QStringList{"101", "104"}));
        QCOMPARE(f.t.dialogs.messages.at(0).title, QStringLiteral("Print Category Items"));
    }

    void theBoxAsksWithTheCommandsTitle_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("all") << 0 << QStringLiteral("Print All Items");
        QTest::newRow("category") << 1 << QStringLiteral("Print Category Items");
        QTest::newRow("selected") << 2 << QStringLiteral("Print Selected Item");
    }
    void theBoxAsksWithTheCommandsTitle() {
        QFETCH(int, command);
        QFETCH(QString, title);
        Fixture f;
        f.t.dialogs.answers << Dialogs::Answer::Cancel;
        // The command column indexes this table, so its order has to follow the numbers in the
        // data rows.
        void (*const handlers[])(Context&) = {MnuSubPrintAll_Click, MnuSubPrintCat_Click,
                                              MnuSubPrintSel_Click};
        handlers[command](f.t.ctx);
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        const Dialogs::Message& m = f.t.dialogs.messages.at(0);
        QCOMPARE(m.text, QStringLiteral("Ready Printer, Press OK when ready"));
        QCOMPARE(m.title, title);
        QCOMPARE(m.buttons, Dialogs::Buttons::OkCancel);
        QVERIFY(m.systemModal);
        // Cancel: no job.
        QVERIFY(f.printer.ops.isEmpty());
    }

    // The first row empties the item list but keeps two grid rows, as printing all goes by
    // ItemCount. The other two keep four items and take the rows away, as those commands go by
    // GridCount.
    void nothingToPrintComesBeforeBusy_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("rows");
        QTest::newRow("all, empty list") << 0 << 0 << 2;
        QTest::newRow("category, no rows") << 1 << 4 << 0;
        QTest::newRow("selected, no rows") << 2 << 4 << 0;
    }
    void nothingToPrintComesBeforeBusy() {
        QFETCH(int, command);
        QFETCH(int, items);
        QFETCH(int, rows);
        Fixture f;
        f.t.ctx.items.ItemCount = qint16(items);
        f.t.ctx.items.GridCount = qint16(rows);
        // Held until the end of the test, so a command that looked at busy first would leave its
        // message in the status line, which must stay empty.
        PageChannel::Lease busy(f.t.ctx);
        void (*const handlers[])(Context&) = {MnuSubPrintAll_Click, MnuSubPrintCat_Click,
                                              MnuSubPrintSel_Click};
        handlers[command](f.t.ctx);
        QCOMPARE(f.t.status.text(), QString());
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QVERIFY(f.printer.ops.isEmpty());
    }

    // With items to print and the same lease held, the command stops at the busy message and the
    // user is not asked at all.
    void busyIsRefusedBeforeTheBox() {
        Fixture f;
        PageChannel::Lease busy(f.t.ctx);
        MnuSubPrintAll_Click(f.t.ctx);
        QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QVERIFY(f.printer.ops.isEmpty());
    }

    void busyAfterTheConfirmationSendsNothing() {
        Fixture f;
        // An update starts while the box is open.
        struct BusyWhileAsking : ScriptedDialogs {
            Context* ctx = nullptr;
            // Empty until the box is shown, then held until the dialogs object goes, so the run is
            // still on when the command looks again after the answer.
            std::optional<PageChannel::RunLease> run;
            Answer message(const Message& m) override {
                run.emplace(*ctx);
                return ScriptedDialogs::message(m);
            }
        } dialogs;
        dialogs.ctx = &f.t.ctx;
        // The command now asks this object, so the answer has to be scripted on it and not on the
        // fixture's own dialogs.
        f.t.ctx.ports.dialogs = &dialogs;
        dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintAll_Click(f.t.ctx);
        QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
        QVERIFY(f.printer.ops.isEmpty());
    }

    void withoutPrinterTheJobGoesToAPdf() {
        Fixture f;
        f.printer.printerInstalled = false;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        f.t.dialogs.files << QStringLiteral("/tmp/x/items.pdf");
        MnuSubPrintAll_Click(f.t.ctx);
        QCOMPARE(f.printer.ops.first(), QStringLiteral("begin /tmp/x/items.pdf"));
        QCOMPARE(f.t.dialogs.saveRequests.at(0).at(0), QStringLiteral("Print All Items"));
        QCOMPARE(f.t.dialogs.saveRequests.at(0).at(1), QStringLiteral("PDF File (*.pdf)|*.pdf"));

        // Cancelling the file dialog prints nothing.
        Fixture g;
        // No file name is scripted this time, which stands for a cancelled file dialog; the
        // confirmation itself is still answered with Ok.
        g.printer.printerInstalled = false;
        g.t.dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintAll_Click(g.t.ctx);
        QVERIFY(g.printer.ops.isEmpty());
    }

    void aJobThatCannotStartSaysWhy() {
        Fixture f;
        f.printer.beginError = QStringLiteral("The printer is out of reach");
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintAll_Click(f.t.ctx);
        QCOMPARE(f.t.status.text(), QStringLiteral("Print Failed....The printer is out of reach"));
        // The attempt to begin is recorded, but neither drawing nor "end" may follow it.
        QCOMPARE(f.printer.ops, QStringList{QStringLiteral("begin ")});
    }

    // Row 5 lies past both GridCount and the three entries of GridIndex, so it must not be looked
    // up. Ok is scripted so that a confirmation could not be what stops the job.
    void aSelectionPastTheRowsPrintsNothing() {
        Fixture f;
        f.t.ctx.items.SelRow = 5;
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        MnuSubPrintSel_Click(f.t.ctx);
        QVERIFY(f.printer.ops.isEmpty());
    }
};

// Runs with a core application alone, so the commands tested here must not create widgets.
QTEST_GUILESS_MAIN(TestPrinting)
#include "tst_printing.moc"
