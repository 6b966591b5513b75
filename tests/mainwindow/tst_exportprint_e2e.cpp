// The main window offscreen: the item list exported through File > Export Item List as and
// read back, all items printed through File > Print into a PDF whose text pdftotext reads, and
// View > System Information over the grid.
#include "TestContext.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/RemainingTime.h"
#include "mainwindow/ItemExport.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/LinuxSystemFacts.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/QtPrintPort.h"
#include "ui/GridView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// The first argument of the setValue calls below, so the category entries are stored under the
// application key that Load_Categories_Menu is expected to read.
const QString kApp = QStringLiteral("TQRev12");

// Follows the captions one menu level per step, from the menu bar down, and returns the entry of
// the last step. A step that matches nothing gives null, as does an empty path, so callers verify
// the result before they trigger it.
QAction* menuEntry(MainWindow& w, const QStringList& path) {
    QList<QAction*> actions = w.menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& step : path) {
        found = nullptr;
        for (QAction* a : actions) {
            // text() returns a copy, so dropping the mnemonic's "&" here leaves the action's own
            // caption as it was.
            if (a->text().remove(u'&') == step) {
                found = a;
                break;
            }
        }
        if (!found) return nullptr;
        if (found->menu()) actions = found->menu()->actions();
    }
    return found;
}

// A main window over three items. The order in the constructor matters: the categories are stored
// before their menu is loaded, the items are added before the grid is filled from them, and the
// window can be handed to the ports only once it exists.
struct Fixture {
    Fixture() {
        t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("General"),
                            QStringLiteral("1"));
        t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("Closed Items"),
                            QStringLiteral("0"));
        Load_Categories_Menu(t.ctx);
        add(QStringLiteral("1001"), QStringLiteral("Brass lamp"), QStringLiteral("General"));
        add(QStringLiteral("1002"), QStringLiteral("Tin drum"), QStringLiteral("Toys"));
        add(QStringLiteral("1003"), QStringLiteral("Oak chair"), QStringLiteral("General"));
        Load_ItemGrid(t.ctx);
        t.ctx.ports.printer = &printer;
        t.ctx.ports.systemFacts = &facts;
        window = std::make_unique<MainWindow>(t.ctx, tray);
        t.ctx.ports.mainWindow = window.get();
        window->show();
    }
    // Appends one item whose bid, bidder, seller and user are the same for all; only number,
    // title, category and end time differ. The print test looks for these fixed values, so a
    // change here must be carried over there.
    void add(const QString& num, const QString& title, const QString& category) {
        AuctionItem a;
        a.ItemNum = num;
        a.Title = title;
        a.Category = category;
        a.ChangeFlags = QStringLiteral("0");
        a.NumBids = QStringLiteral("3");
        a.HighBid = QStringLiteral("US $10.00");
        a.HighBidder = QStringLiteral("bidder1");
        a.Seller = QStringLiteral("seller1");
        a.BidUser = QStringLiteral("alice");
        // The offset is 3600'000 ms, one hour, times the size of the list before the append, so
        // each item ends an hour after the one added before it.
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() +
                                                          3600'000 * qint64(t.ctx.items.AucItems.size()));
        t.ctx.items.AucItems.append(a);
        // ItemCount holds the last index of AucItems, not its size, and has to follow each append.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
    // Members are destroyed in reverse order, so the window goes first, while the tray, the ports
    // and the context it was given still exist. Keep the context at the top and the window at the
    // bottom.
    TestContext t;
    QtPrintPort printer{false}; // never a real printer: every job is a PDF
    // A fixed screen size in place of the real one, so the system information test can look for
    // "Horizontal =  1024" on whatever display it runs.
    LinuxSystemFacts facts{[] { return QSize(1024, 768); }};
    TrayIcon tray;
    // A pointer, because the window has to be built in the constructor's body, after the items are
    // loaded; a plain member would be built before that body runs.
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestExportPrintEndToEnd : public QObject {
    Q_OBJECT
    // File > Print > All Items into a PDF, read back by pdftotext with the option given.
    static void printAllAndRead(Fixture& f, const QString& option, QString* text) {
        // QFAIL and QVERIFY return from this helper only, not from the test that called it. That
        // is why each caller asks currentTestFailed() before it uses the text.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is missing");
        const QString pdf = f.t.dir.path() + QStringLiteral("/items.pdf");
        // Both answers are queued before the trigger, since the dialogs are asked while trigger()
        // is still running: Ok for the message box, then the path for the PDF.
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        f.t.dialogs.files << pdf;
        QAction* entry = menuEntry(*f.window, {"File", "Print", "All Items"});
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(QFile::exists(pdf));
        QProcess p;
        // The "-" sends the result to standard output, so no second file is needed. "-layout"
        // keeps the columns side by side, "-bbox" gives each word with its coordinates.
        p.start(QStringLiteral("pdftotext"), {option, pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30'000));
        QCOMPARE(p.exitCode(), 0);
        *text = QString::fromUtf8(p.readAllStandardOutput());
    }

private Q_SLOTS:
    void exportThreeItemsAndReadThemBack() {
        Fixture f;
        const QString target = f.t.dir.path() + QStringLiteral("/items.txt");
        f.t.dialogs.files << target;
        QAction* entry = menuEntry(*f.window, {"File", "Export Item List as", "Tab Delimited Text File"});
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QCOMPARE(f.window->msgLab()->text(), QStringLiteral("List Export Complete...."));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is opened without text translation and split at '\n' alone, so each line keeps
        // its '\r'. Four ended lines leave an empty fifth piece, hence the size of 5 below.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // header, three items, nothing after the last line end
        QVERIFY(lines.at(1).startsWith("1001\tBrass lamp\t"));
        QVERIFY(lines.at(2).startsWith("1002\tTin drum\t"));
        QVERIFY(lines.at(3).startsWith("1003\tOak chair\t"));
        QVERIFY(lines.at(3).endsWith("\tGeneral\talice\r"));
    }

    // The real save dialog: it starts in the documents folder, then where the last one was
    // answered; a name typed without an extension gets the type's.
    void exportChoosesWhereAndAddsTheExtension() {
        Fixture f;
        // The real dialogs take the place of the fake ones for this test, so the starting folder
        // and the added extension come from the code the user meets.
        QtDialogs dialogs(QStringLiteral("Tessaly Quillon II"), f.window.get());
        f.t.ctx.ports.dialogs = &dialogs;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!documents.isEmpty());
        QVERIFY(QDir().mkpath(documents));
        QTemporaryDir other;
        QVERIFY(other.isValid());
        QAction* entry = menuEntry(*f.window, {"File", "Export Item List as", "Text File"});
        QVERIFY(entry);

        // What each dialog showed first, and the name typed into it.
        QStringList startedIn;
        // Must be called before the trigger, which does not return until the dialog is closed. The
        // timer set here fires inside the dialog's own event loop and answers it from there.
        auto answerWith = [&](const QString& typed) {
            // The function is shared because it outlives this call: each pending timer holds it.
            // The typed name is captured by value for the same reason.
            auto poll = std::make_shared<std::function<void(int)>>();
            *poll = [&, typed, poll](int left) {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible()) {
                    // The dialog may not be up yet, so this looks again every 20 ms, at most 500
                    // times, which is about ten seconds.
                    if (left > 0) QTimer::singleShot(20, [poll, left] { (*poll)(left - 1); });
                    return;
                }
                // Read before the name is selected, because an absolute path given to selectFile
                // can move the dialog to another folder.
                startedIn << QDir(dialog->directory()).canonicalPath();
                dialog->selectFile(typed);
                // QFileDialog declares accept() protected; calling it by name through the
                // meta-object still reaches it.
                QMetaObject::invokeMethod(dialog, "accept");
            };
            QTimer::singleShot(0, [poll] { (*poll)(500); });
        };

        answerWith(QStringLiteral("mylist"));
        entry->trigger();
        QCOMPARE(f.window->msgLab()->text(), QStringLiteral("List Export Complete...."));
        QVERIFY(QFileInfo::exists(documents + QStringLiteral("/mylist.txt")));

        // An absolute name leads the dialog out of the documents folder, and "second" gets ".txt".
        // The next name, "third.text", is relative and lands in this same folder, with its own
        // extension kept.
        answerWith(other.filePath(QStringLiteral("second")));
        entry->trigger();
        QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("second.txt"))));

        answerWith(QStringLiteral("third.text"));
        entry->trigger();
        QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("third.text"))));

        // Three starts: the documents folder by default, the same again because "mylist" was saved
        // there, then the folder of "second". Canonical paths are compared so that a symbolic link
        // in either path makes no difference.
        QCOMPARE(startedIn, (QStringList{QDir(documents).canonicalPath(), QDir(documents).canonicalPath(),
                                         QDir(other.path()).canonicalPath()}));
    }

    // Item Export's name is the folder's, as typed, whatever type is chosen: the page inside it
    // gets the ".html".
    void itemExportFolderTakesTheNameAsTyped() {
        Fixture f;
        QtDialogs dialogs(QStringLiteral("Tessaly Quillon II"), f.window.get());
        f.t.ctx.ports.dialogs = &dialogs;
        QVERIFY(QDir().mkpath(f.t.ctx.paths.savedItemsDir()));
        // The export copies a page saved earlier under the item's number, so 1001.html has to be
        // there and the number in the box before the command runs.
        QFile page(f.t.ctx.paths.savedItemsDir() + QStringLiteral("/1001.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Brass lamp</body></html>");
        page.close();
        f.t.ctx.main.ItemNumBox.setText(QStringLiteral("1001"));
        QTemporaryDir where;
        QVERIFY(where.isValid());
        auto poll = std::make_shared<std::function<void(int)>>();
        *poll = [&, poll](int left) {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                if (left > 0) QTimer::singleShot(20, [poll, left] { (*poll)(left - 1); });
                return;
            }
            // The type chosen as the user does; the dialog tells of the choice.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            const int web = types->findText(QStringLiteral("Web Page"), Qt::MatchStartsWith);
            QVERIFY(web >= 0);
            types->setCurrentIndex(web);
            dialog->selectNameFilter(types->itemText(web));
            // Choosing an entry from code does not emit this signal as a user's choice would, so
            // it is emitted by hand for those who listen to it.
            Q_EMIT dialog->filterSelected(types->itemText(web));
            dialog->selectFile(where.filePath(QStringLiteral("Item 5")));
            QMetaObject::invokeMethod(dialog, "accept");
        };
        // Set before the command, which blocks in the dialog; the zero delay lets the first look
        // happen as soon as an event loop runs.
        QTimer::singleShot(0, [poll] { (*poll)(500); });
        MnuSubExport_Click(f.t.ctx, 0);
        QCOMPARE(f.window->msgLab()->text(), QStringLiteral("Item Export Complete...."));
        QVERIFY(QFileInfo::exists(where.filePath(QStringLiteral("Item 5/Item 5.html"))));
        // With the type's extension added to the chosen name, the folder itself would be called
        // "Item 5.html"; this rules that out.
        QVERIFY(!QFileInfo::exists(where.filePath(QStringLiteral("Item 5.html"))));
    }

    void printAllItemsToPdf() {
        Fixture f;
        QString text;
        printAllAndRead(f, QStringLiteral("-layout"), &text);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(f.t.dialogs.messages.at(0).title, QStringLiteral("Print All Items"));
        for (const char* s : {"1001", "Brass lamp", "1002", "Tin drum", "1003", "Oak chair", "Bids = 3",
                              "High Bidder = bidder1", "Current Bid = US $10.00", "User = alice",
                              "Category = General", "Category = Toys", "Seller = seller1"})
            QVERIFY2(text.contains(QLatin1String(s)), s);
        // The loop has already shown that all three numbers are present, so neither indexOf is -1
        // and the comparisons really tell the order of the items.
        QVERIFY(text.indexOf(QLatin1String("1001")) < text.indexOf(QLatin1String("1002")));
        QVERIFY(text.indexOf(QLatin1String("1002")) < text.indexOf(QLatin1String("1003")));
    }

    // Every word of the printed page lies within the page's margins (a quarter inch, 18 pt, from
    // each edge of the paper): the last column too, however long its text.
    void printedTextKeepsInsideThePage() {
        Fixture f;
        AuctionItem& wide = f.t.ctx.items.AucItems[2];
        wide.HighBid = QStringLiteral("US $1,015,000.00 (about GBP 800,000.00)");
        wide.Seller = QStringLiteral("a_seller_with_a_long_name_indeed");
        QString box;
        printAllAndRead(f, QStringLiteral("-bbox"), &box);
        if (QTest::currentTestFailed()) return;
        // The size is taken from the first page element, and the words of the whole output are
        // measured against it.
        const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
        const QRegularExpressionMatch page = pageRe.match(box);
        QVERIFY(page.hasMatch());
        const double width = page.captured(1).toDouble(), height = page.captured(2).toDouble();
        // The slack allows for rounding in the reported boxes. On a page 612 pt wide, a word may
        // start at 17.5 and must end by 594.5.
        constexpr double margin = 18.0, slack = 0.5;
        const QRegularExpression wordRe(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\">([^<]*)</word>"));
        int words = 0;
        bool sawWide = false;
        for (auto it = wordRe.globalMatch(box); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            const double x0 = w.captured(1).toDouble(), y0 = w.captured(2).toDouble();
            const double x1 = w.captured(3).toDouble(), y1 = w.captured(4).toDouble();
            const QString text = w.captured(5);
            ++words;
            // The long seller name has to come out as one unbroken word; if it were cut or
            // wrapped, sawWide would stay false.
            if (text == QLatin1String("a_seller_with_a_long_name_indeed")) sawWide = true;
            QVERIFY2(x0 >= margin - slack && y0 >= margin - slack,
                     qPrintable(QStringLiteral("%1 starts at %2, %3 pt").arg(text).arg(x0).arg(y0)));
            QVERIFY2(x1 <= width - margin + slack && y1 <= height - margin + slack,
                     qPrintable(QStringLiteral("%1 ends at %2, %3 pt of %4 x %5")
                                    .arg(text)
                                    .arg(x1)
                                    .arg(y1)
                                    .arg(width)
                                    .arg(height)));
        }
        // Without these two checks the loop would also pass on output with no words in it, or on a
        // page that lacks the long text.
        QVERIFY(words > 30);
        QVERIFY(sawWide);
    }

    void systemInformationOverTheGrid() {
        Fixture f;
        QAction* entry = menuEntry(*f.window, {"View", "System Information"});
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QPlainTextEdit* box = f.window->opLog();
        QVERIFY(box->isVisible());
        // The log box takes exactly the grid's rectangle, so nothing of the list shows around it.
        QCOMPARE(box->geometry(), f.window->grid()->geometry());
        const QString text = box->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******")));
        QVERIFY(text.contains(QStringLiteral("Horizontal =  1024")));
        QVERIFY(text.contains(QStringLiteral("<Drives>")));
        QVERIFY(text.contains(QStringLiteral("****** TESSALY QUILLON II INFORMATION ******")));
        QCOMPARE(f.window->msgLab()->text(), QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT"));
        // Escape hides it again.
        f.window->activateWindow();
        // Without an active window there may be no focus widget, and the key would not go where a
        // user's key press goes.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QWidget* focus = QApplication::focusWidget();
        // The key is sent to the focused widget, as from a keyboard, and to the window itself when
        // nothing has the focus.
        QTest::keyClick(focus ? focus : f.window.get(), Qt::Key_Escape);
        QVERIFY(!box->isVisible());
    }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestExportPrintEndToEnd)
#include "tst_exportprint_e2e.moc"
