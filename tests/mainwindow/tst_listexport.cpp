/*
 * Tests the export of the auction item list as tab-delimited text and as fixed-width columns. One
 * group of tests calls the two formatters directly and compares their bytes, including column
 * positions, line ends and UTF-8 encoding. The other group runs the menu handlers against a
 * TestContext: the file name is queued in its dialogs first, then the save request, the status
 * line and the file on disk are checked. These cover success as well as an empty list, a running
 * download, a cancelled dialog and a write that fails.
 */
#include "TestContext.h"
#include "mainwindow/ListExport.h"
#include "site/PageChannel.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString sp(int n) {
    return QString(n, u' ');
}

// The fixed values have known lengths on which the expected blanks in fixedWidthBytes depend:
// "12.50" is 5 characters and gets 7 blanks to fill a column of 12. Changing a value here means
// counting again there.
AuctionItem item(const QString& num, const QString& title, const QString& bids, const QString& category) {
    AuctionItem a;
    a.ItemNum = num;
    a.Title = title;
    a.EndTime = QStringLiteral("Dec-16-26 10:00:00 PST");
    a.NumBids = bids;
    a.MaxBid = QStringLiteral("12.50");
    a.HighBid = QStringLiteral("US $10.00");
    a.Seller = QStringLiteral("seller1");
    a.HighBidder = QStringLiteral("bidder1");
    a.Category = category;
    a.BidUser = QStringLiteral("alice");
    return a;
}

// One character more than the 50 of the title column, so it shows what happens when a title
// overflows.
const QString kLongTitle = QStringLiteral("A very long title of exactly fifty-one characters!!");

struct Fixture {
    Fixture() {
        // Three items in two categories; the current category shows one row.
        t.ctx.items.AucItems.append(item(QStringLiteral("1001"), QStringLiteral("Brass lamp"),
                                         QStringLiteral("3"), QStringLiteral("General")));
        t.ctx.items.AucItems.append(
            item(QStringLiteral("1002"), kLongTitle, QString(), QStringLiteral("Toys")));
        t.ctx.items.AucItems.append(item(QStringLiteral("1003"), QStringLiteral("Tin\tdrum"),
                                         QStringLiteral("12"), QStringLiteral("General")));
        // Set by hand to match the three items appended above; the handler tests compare the file
        // with an export of exactly 3 items.
        t.ctx.items.ItemCount = 3;
        // Must not be zero, or the handlers stop before asking for a file name, as nothingToExport
        // shows.
        t.ctx.items.GridCount = 1;
        t.ctx.main.ItemNumBox.setText(QStringLiteral("123"));
    }
    QString path(const QString& name) const { return t.dir.path() + u'/' + name; }
    TestContext t;
};

// A file that cannot be opened gives a marker instead of empty bytes, so it is not mistaken for an
// empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestListExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabDelimitedBytes() {
        Fixture f;
        // Items count from 1, so this is the third one appended. The tab, the carriage return and
        // the line feed are replaced one by one, which gives one blank after "Tin" and two after
        // "drum".
        f.t.ctx.items.AucItems[3].Title = QStringLiteral("Tin\tdrum\r\nset");
        const QByteArray expected =
            "Item #\tItem Name\tAuction Ends\tBids\tUsers Bid\tHigh Bid\tSeller\tHigh Bidder\tCategory\tUser "
            "ID\r\n"
            "1001\tBrass lamp\tDec-16-26 10:00:00 PST\t3\t12.50\tUS "
            "$10.00\tseller1\tbidder1\tGeneral\talice\r\n"
            "1002\t" +
            kLongTitle.toUtf8() +
            "\tDec-16-26 10:00:00 PST\t\t12.50\tUS $10.00\tseller1\tbidder1\tToys\talice\r\n"
            // A tab and a line break inside a value each become one blank.
            "1003\tTin drum  set\tDec-16-26 10:00:00 PST\t12\t12.50\tUS "
            "$10.00\tseller1\tbidder1\tGeneral\talice\r\n";
        QCOMPARE(ListExport::tabDelimited(f.t.ctx.items.AucItems, 3), expected);
        // Ten columns need nine tabs, and a tab left inside a value would raise the count. The
        // text ends with a line break, so the last piece of the split is empty and is skipped.
        for (const QByteArray& line : expected.split('\n'))
            if (!line.isEmpty()) QCOMPARE(line.count('\t'), 9);
    }

    void fixedWidthBytes() {
        Fixture f;
        // Name and blanks together give the column widths 13, 50, 28, 6, 12, 14, 25, 25 and 25;
        // the last column is not filled up. "Bids" thus starts at 13 + 50 + 28 = 91.
        const QString header = QStringLiteral("Item #") + sp(7) + QStringLiteral("Item Name") + sp(41) +
                               QStringLiteral("Auction Ends") + sp(16) + QStringLiteral("Bids") + sp(2) +
                               QStringLiteral("Users Bid") + sp(3) + QStringLiteral("High Bid") + sp(6) +
                               QStringLiteral("Seller") + sp(19) + QStringLiteral("High Bidder") + sp(14) +
                               QStringLiteral("Category") + sp(17) + QStringLiteral("User ID");
        const QString tail = QStringLiteral("12.50") + sp(7) + QStringLiteral("US $10.00") + sp(5) +
                             QStringLiteral("seller1") + sp(18) + QStringLiteral("bidder1") + sp(18);
        // In the rows the end time takes 22 + 7 = 29 characters and the bid count 5, against 28
        // and 6 in the header. The count therefore starts at 92, one to the right of its heading,
        // and the next column is back in line at 97.
        const QString row1 = QStringLiteral("1001") + sp(9) + QStringLiteral("Brass lamp") + sp(40) +
                             QStringLiteral("Dec-16-26 10:00:00 PST") + sp(7) + QStringLiteral("3") + sp(4) +
                             tail + QStringLiteral("General") + sp(18) + QStringLiteral("alice");
        // A title of 50 or more characters is written whole; the end time follows without a blank.
        // An empty bid count stands as five blanks.
        const QString row2 = QStringLiteral("1002") + sp(9) + kLongTitle +
                             QStringLiteral("Dec-16-26 10:00:00 PST") + sp(7) + sp(5) + tail +
                             QStringLiteral("Toys") + sp(21) + QStringLiteral("alice");
        // The tab stays in this format and counts as one character: 8 + 42 = 50.
        const QString row3 = QStringLiteral("1003") + sp(9) + QStringLiteral("Tin\tdrum") + sp(42) +
                             QStringLiteral("Dec-16-26 10:00:00 PST") + sp(7) + QStringLiteral("12") + sp(3) +
                             tail + QStringLiteral("General") + sp(18) + QStringLiteral("alice");
        const QString crlf = QStringLiteral("\r\n");
        // The header is followed by an empty line, and the last row also ends with a line break.
        const QByteArray expected = (header + crlf + crlf + row1 + crlf + row2 + crlf + row3 + crlf).toUtf8();
        const QByteArray got = ListExport::fixedWidth(f.t.ctx.items.AucItems, 3);
        QCOMPARE(got, expected);

        const QList<QByteArray> lines = got.split('\n');
        QCOMPARE(lines.at(0).indexOf("Bids"), 91);
        QCOMPARE(lines.at(0).indexOf("Users Bid"), 97);
        // Splitting at the line feed leaves the carriage return behind, so the empty line is not
        // quite empty.
        QCOMPARE(lines.at(1), QByteArray("\r"));
        QCOMPARE(lines.at(2).at(92), '3');
        QCOMPARE(lines.at(2).indexOf("12.50"), 97);
        QCOMPARE(lines.at(2).indexOf("General"), 173);
        // The columns before this one add up to 198: 173 for everything up to the category, and 25
        // for the category itself.
        QCOMPARE(lines.at(2).indexOf("alice"), 198);
    }

    void nonAsciiIsUtf8WithoutMark() {
        AuctionItemList items(1);
        items.append(item(QStringLiteral("7"), QStringLiteral("Caf\u00e9 \u20ac \U0001F600"),
                          QStringLiteral("1"), QStringLiteral("General")));
        const QByteArray tab = ListExport::tabDelimited(items, 1);
        // These three bytes are the UTF-8 byte order mark, which neither format may write.
        QVERIFY(!tab.startsWith("\xEF\xBB\xBF"));
        QVERIFY(tab.contains("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
        QVERIFY(!ListExport::fixedWidth(items, 1).startsWith("\xEF\xBB\xBF"));
    }

    // A surrogate without its partner is written as U+FFFD, even where the next column begins with
    // the other half: each field is its own text.
    void loneSurrogatesAreReplacementCharacters() {
        AuctionItemList items(1);
        // 49 letters and half a pair make 50 code units, which fills the title column exactly. No
        // blank separates it from the end time, so joining the fields before encoding would turn
        // the two halves into one valid character.
        AuctionItem a = item(QStringLiteral("8"), QString(49, u'x') + QChar(0xD83D), QStringLiteral("1"),
                             QStringLiteral("General"));
        a.EndTime = QString(QChar(0xDE00)) + QStringLiteral("Dec");
        a.Seller = QStringLiteral("s\U0001F600");
        items.append(a);
        const QByteArray fixed = ListExport::fixedWidth(items, 1);
        // The literal is cut before "Dec" because D, e and c are hex digits and would be read as
        // part of the \xBD escape.
        QVERIFY(fixed.contains(QByteArray(49, 'x') + "\xEF\xBF\xBD\xEF\xBF\xBD"
                                                     "Dec"));
        QVERIFY(fixed.contains("s\xF0\x9F\x98\x80"));
        const QByteArray tab = ListExport::tabDelimited(items, 1);
        // Here the tab stands between the two halves, and each is still replaced on its own.
        QVERIFY(tab.contains(QByteArray(49, 'x') + "\xEF\xBF\xBD\t\xEF\xBF\xBD"
                                                   "Dec"));
    }

    // Many lines, one far longer than the rest, and letters outside ASCII on every line: each
    // line comes out whole and as UTF-8, wherever the text is cut up on its way to bytes.
    void longListsAndLongLinesAreWhole() {
        AuctionItemList items(1);
        QByteArray tab = "Item #\tItem Name\tAuction Ends\tBids\tUsers Bid\tHigh Bid\tSeller\tHigh "
                         "Bidder\tCategory\tUser ID\r\n";
        // The expected text is built alongside the items, so both must use the same title and the
        // same bid count, which runs from 0 to 6.
        for (int i = 1; i <= 3000; ++i) {
            const QString title = i == 1500 ? QString(40'000, u'\u00e9') + QStringLiteral("\U0001F600")
                                            : QStringLiteral("Caf\u00e9 lamp \u20ac%1").arg(i);
            items.append(item(QString::number(i), title, QString::number(i % 7), QStringLiteral("General")));
            tab += QByteArray::number(i) + '\t' + title.toUtf8() + "\tDec-16-26 10:00:00 PST\t" +
                   QByteArray::number(i % 7) + "\t12.50\tUS $10.00\tseller1\tbidder1\tGeneral\talice\r\n";
        }
        QCOMPARE(ListExport::tabDelimited(items, 3000), tab);
        const QList<QByteArray> lines = ListExport::fixedWidth(items, 3000).split('\n');
        // One header, one empty line, 3000 rows and the empty piece after the last line break.
        // Item i is therefore found at index i + 1, such as item 1500 at 1501.
        QCOMPARE(lines.size(), 3003);
        QVERIFY(lines.at(1501).startsWith("1500" + QByteArray(9, ' ') + QString(40'000, u'\u00e9').toUtf8() +
                                          "\xF0\x9F\x98\x80"
                                          "Dec-16-26"));
        QVERIFY(lines.at(3001).startsWith("3000" + QByteArray(9, ' ') +
                                          "Caf\xC3\xA9 lamp \xE2\x82\xAC"
                                          "3000"));
    }

    void exportWritesEveryItemWhateverTheCategory_data() {
        QTest::addColumn<bool>("fixed");
        QTest::newRow("tab") << false;
        QTest::newRow("fixed") << true;
    }
    void exportWritesEveryItemWhateverTheCategory() {
        QFETCH(bool, fixed);
        Fixture f;
        const QString target = f.path(QStringLiteral("list.txt"));
        // The queued name is what the save dialog returns. It must be there before the click; with
        // none queued, the dialog counts as cancelled.
        f.t.dialogs.files << target;
        QStringList statuses;
        // Each change is collected, because the start message is replaced by the final one before
        // the handler returns.
        QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& s) { statuses << s; });
        fixed ? MnuSubExportTextfile_Click(f.t.ctx) : MnuSubExportTabTextfile_Click(f.t.ctx);

        QCOMPARE(f.t.dialogs.saveRequests.size(), 1);
        QCOMPARE(
            f.t.dialogs.saveRequests.at(0),
            (QStringList{QStringLiteral("Export Auction Item"), QStringLiteral("Text File (*.txt)|*.txt"),
                         QStringLiteral("Tessaly Quillon II Item List")}));
        QCOMPARE(statuses, (QStringList{QStringLiteral("Exporting Auction Item List 123"),
                                        QStringLiteral("List Export Complete....")}));
        const QByteArray bytes = readFile(target);
        QCOMPARE(bytes, fixed ? ListExport::fixedWidth(f.t.ctx.items.AucItems, 3)
                              : ListExport::tabDelimited(f.t.ctx.items.AucItems, 3));
        // Header and three rows make 4 lines; the fixed format has the empty line as well, which
        // makes 5.
        QCOMPARE(bytes.count('\n'), fixed ? 5 : 4);
        QVERIFY(bytes.indexOf("1001") < bytes.indexOf("1002"));
        QVERIFY(bytes.indexOf("1002") < bytes.indexOf("1003"));
    }

    void existingFileIsReplaced() {
        Fixture f;
        const QString target = f.path(QStringLiteral("list.txt"));
        {
            // The block closes the file, and so writes out its buffer, before the export begins.
            // The 5000 bytes are more than the export needs, so a file that was not cut off would
            // show leftover x's.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        f.t.dialogs.files << target;
        MnuSubExportTabTextfile_Click(f.t.ctx);
        QCOMPARE(readFile(target), ListExport::tabDelimited(f.t.ctx.items.AucItems, 3));
    }

    void nothingToExport_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("rows");
        // The list still holds three items here; the zero row count of the current category is
        // enough to stop the export.
        QTest::newRow("empty current category") << 3 << 0;
        QTest::newRow("empty list") << 0 << 0;
    }
    void nothingToExport() {
        QFETCH(int, items);
        QFETCH(int, rows);
        Fixture f;
        f.t.ctx.items.ItemCount = qint16(items);
        f.t.ctx.items.GridCount = qint16(rows);
        // A name is queued so that an export which went ahead by mistake would leave a file behind
        // to be found.
        f.t.dialogs.files << f.path(QStringLiteral("list.txt"));
        MnuSubExportTabTextfile_Click(f.t.ctx);
        MnuSubExportTextfile_Click(f.t.ctx);
        QVERIFY(f.t.dialogs.saveRequests.isEmpty());
        QVERIFY(!QFile::exists(f.path(QStringLiteral("list.txt"))));
        QCOMPARE(f.t.status.text(), QString());
    }

    void busyIsRefused() {
        Fixture f;
        // The lease has to be a named variable: a temporary would end on this line and the context
        // would no longer be busy. It is destroyed before the fixture it refers to.
        PageChannel::RunLease run(f.t.ctx);
        f.t.dialogs.files << f.path(QStringLiteral("list.txt"));
        MnuSubExportTextfile_Click(f.t.ctx);
        QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
        QVERIFY(f.t.dialogs.saveRequests.isEmpty());
    }

    void cancelWritesNothing() {
        Fixture f;
        // No file name has been queued, and that stands for pressing Cancel.
        MnuSubExportTabTextfile_Click(f.t.ctx);
        QCOMPARE(f.t.status.text(), QStringLiteral("List Export Failed....Cancel was selected."));
        QCOMPARE(QDir(f.t.dir.path()).entryList(QDir::Files), QStringList());
    }

    void failingWriteKeepsTheOldFile() {
        Fixture f;
        // A folder stands where the file should be: nothing is written and the folder, with
        // the file inside it, is left as it was.
        const QString target = f.path(QStringLiteral("list.txt"));
        QVERIFY(QDir().mkpath(target));
        QFile inside(target + QStringLiteral("/old.txt"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.write("old contents");
        // Closed now so that the contents are on disk before the export runs and can be read back
        // afterwards.
        inside.close();
        f.t.dialogs.files << target;
        MnuSubExportTextfile_Click(f.t.ctx);
        QVERIFY2(f.t.status.text().startsWith(QStringLiteral("List Export Failed....")),
                 qPrintable(f.t.status.text()));
        // Longer than the fixed part, so a reason must follow it.
        QVERIFY(f.t.status.text().size() > QStringLiteral("List Export Failed....").size());
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(readFile(target + QStringLiteral("/old.txt")), QByteArray("old contents"));
        // Looks for files beside the folder: a failed export must not leave a partial or temporary
        // one.
        QCOMPARE(QDir(f.t.dir.path()).entryList(QDir::Files), QStringList());
    }

    void missingFolderFailsWithItsReason() {
        Fixture f;
        // The parent folder does not exist, and the export is expected to fail rather than to
        // create it.
        f.t.dialogs.files << f.path(QStringLiteral("no such folder/list.txt"));
        MnuSubExportTabTextfile_Click(f.t.ctx);
        QVERIFY2(f.t.status.text().startsWith(QStringLiteral("List Export Failed....")),
                 qPrintable(f.t.status.text()));
        QVERIFY(f.t.status.text() != QStringLiteral("List Export Failed...."));
    }
};

QTEST_GUILESS_MAIN(TestListExport)
#include "tst_listexport.moc"
