// The main window offscreen: the item list exported through File > Export Item List as and
// read back, all items printed through File > Print into a PDF whose text pdftotext reads, and
// View > System Information over the grid.
#include "TestContext.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/RemainingTime.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/LinuxSystemFacts.h"
#include "platform/ui/QtPrintPort.h"
#include "ui/GridView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kApp = QStringLiteral("TQRev12");

QAction* menuEntry(MainWindow& w, const QStringList& path) {
    QList<QAction*> actions = w.menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& step : path) {
        found = nullptr;
        for (QAction* a : actions) {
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
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() +
                                                          3600'000 * qint64(t.ctx.items.AucItems.size()));
        t.ctx.items.AucItems.append(a);
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
    TestContext t;
    QtPrintPort printer{false}; // never a real printer: every job is a PDF
    LinuxSystemFacts facts{[] { return QSize(1024, 768); }};
    TrayIcon tray;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestExportPrintEndToEnd : public QObject {
    Q_OBJECT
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
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // header, three items, nothing after the last line end
        QVERIFY(lines.at(1).startsWith("1001\tBrass lamp\t"));
        QVERIFY(lines.at(2).startsWith("1002\tTin drum\t"));
        QVERIFY(lines.at(3).startsWith("1003\tOak chair\t"));
        QVERIFY(lines.at(3).endsWith("\tGeneral\talice\r"));
    }

    void printAllItemsToPdf() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is missing");
        Fixture f;
        const QString pdf = f.t.dir.path() + QStringLiteral("/items.pdf");
        f.t.dialogs.answers << Dialogs::Answer::Ok;
        f.t.dialogs.files << pdf;
        QAction* entry = menuEntry(*f.window, {"File", "Print", "All Items"});
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(f.t.dialogs.messages.at(0).title, QStringLiteral("Print All Items"));
        QVERIFY(QFile::exists(pdf));

        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30'000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* s : {"1001", "Brass lamp", "1002", "Tin drum", "1003", "Oak chair", "Bids = 3",
                              "High Bidder = bidder1", "Current Bid = US $10.00", "User = alice",
                              "Category = General", "Category = Toys", "Seller = seller1"})
            QVERIFY2(text.contains(QLatin1String(s)), s);
        QVERIFY(text.indexOf(QLatin1String("1001")) < text.indexOf(QLatin1String("1002")));
        QVERIFY(text.indexOf(QLatin1String("1002")) < text.indexOf(QLatin1String("1003")));
    }

    void systemInformationOverTheGrid() {
        Fixture f;
        QAction* entry = menuEntry(*f.window, {"View", "System Information"});
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QPlainTextEdit* box = f.window->opLog();
        QVERIFY(box->isVisible());
        QCOMPARE(box->geometry(), f.window->grid()->geometry());
        const QString text = box->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******")));
        QVERIFY(text.contains(QStringLiteral("Horizontal =  1024")));
        QVERIFY(text.contains(QStringLiteral("<Drives>")));
        QVERIFY(text.contains(QStringLiteral("****** TESSALY QUILLON II INFORMATION ******")));
        QCOMPARE(f.window->msgLab()->text(), QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT"));
        // Escape hides it again.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : f.window.get(), Qt::Key_Escape);
        QVERIFY(!box->isVisible());
    }
};

QTEST_MAIN(TestExportPrintEndToEnd)
#include "tst_exportprint_e2e.moc"
