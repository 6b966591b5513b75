// The whole program under Xvfb: SIGTERM or SIGHUP (a logout, `systemctl --user stop`, `kill`)
// while a save of the item list is on its way ends the program as the session's end does: the
// save reaches the disk, the signal is in the log, and nothing is asked.
#include "Context.h"
#include "FreshFolders.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "OperationLog.h"
#include "Settings.h"
#include "items/ItemList.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/Cp1252.h"
#include "platform/ItemListNumbers.h"
#include "platform/WholeFile.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <unistd.h>

class TestEndSignal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalDuringAQueuedSaveSavesAndEnds_data();
    void signalDuringAQueuedSaveSavesAndEnds();
};

namespace {

QString logPath;
std::atomic<int> heldSaves{0};

QString logText() {
    QFile f(logPath);
    return f.open(QIODevice::ReadOnly) ? Cp1252::decodeUtf8OrCp1252(f.readAll()) : QString();
}

// The list's save waits in the writer's thread until the program has taken the signal, so the
// signal comes while the save is on its way.
int holdListSave(int fd, const QByteArray& path) {
    if (path.contains("Auction Items.dat.tmp")) {
        ++heldSaves;
        const QDeadlineTimer limit(20000);
        while (!logText().contains(QLatin1String(" Received - Program Ending")) && !limit.hasExpired())
            QThread::msleep(5);
    }
    return ::fsync(fd);
}

} // namespace

void TestEndSignal::signalDuringAQueuedSaveSavesAndEnds_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

void TestEndSignal::signalDuringAQueuedSaveSavesAndEnds() {
    QFETCH(int, signal);
    QFETCH(QString, name);
    FreshFolders fresh;
    MockSite site;
    QVERIFY(site.start());
    site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));

    Program program;
    Context& ctx = program.ctx();
    LocalSite::pointAt(ctx, site);
    const QString options = QStringLiteral("Options");
    WriteSetting(ctx, kAppName, options, QStringLiteral("LastUser"), QStringLiteral("bidder"));
    WriteSetting(ctx, kAppName, options, QStringLiteral("Sound"), QStringLiteral("0"));
    WriteSetting(ctx, kAppName, options, QStringLiteral("AutoDialType"), QStringLiteral("2"));
    WriteSetting(ctx, kAppName, QStringLiteral("Locale"), QStringLiteral("CGI"), site.baseUrl() + u'/');
    WriteSetting(ctx, kAppName, QStringLiteral("Install"), QStringLiteral("Started"), QStringLiteral("1"));
    QVERIFY(General::StoreUserPass(ctx, QStringLiteral("bidder"), QStringLiteral("secret")));
    QVERIFY(program.start());
    QVERIFY(QTest::qWaitForWindowExposed(&program.window()));
    logPath = OpLog::FilePath(ctx);
    const QString list = ctx.paths.file(QStringLiteral("Auction Items.dat"));

    heldSaves = 0;
    WholeFile::setSyncer(holdListSave);
    QTimer::singleShot(0, &program.window(), [&] {
        AuctionItem item;
        item.ItemNum = QStringLiteral("9100");
        item.Title = QStringLiteral("Brass Lamp");
        ctx.items.AucItems.append(item);
        ctx.items.ItemCount = qint16(ctx.items.AucItems.size() - 1);
        Save_Auction_Items(ctx, false);
        ::kill(::getpid(), signal);
    });
    QCOMPARE(program.exec(), 0);
    WholeFile::setSyncer(nullptr);

    QVERIFY(heldSaves > 0);
    QVERIFY(ctx.main.ProgramEnded);
    QVERIFY(!ctx.main.ExitQuestionOpen);
    QCOMPARE(ItemListNumbers::readFile(list).value_or(QStringList{}), QStringList{"9100"});
    const QString text = logText();
    QVERIFY2(text.contains(" - " + name + " Received - Program Ending"), qPrintable(text));
    QVERIFY2(text.trimmed().endsWith(QLatin1String(" - Program Ended")), qPrintable(text));
}

QTEST_MAIN(TestEndSignal)
#include "tst_x11_endsignal.moc"
