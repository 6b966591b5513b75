// The whole program under Xvfb against the local site: it starts without the web engine (as root
// a view asked for says why it cannot open), and File > Exit chosen while a slowed refresh waits
// ends it at once: the wait gives up, the site sees nothing more and no tick runs again.
#include "Context.h"
#include "FreshFolders.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "OperationLog.h"
#include "Settings.h"
#include "bidding/Scheduler.h"
#include "items/ItemList.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/EventPump.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

class TestExit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsLightAndExitEndsARefresh();
};

namespace {
constexpr int kSlowMs = 8000;

// The web engine's helper processes this process started.
int webEngineChildren() {
    int n = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        const QByteArray comm = text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1);
        if (rest.size() > 1 && rest[1] == self.toLatin1() && comm.startsWith("QtWebEngine")) ++n;
    }
    return n;
}

QAction* fileExit(MainWindow& w) {
    for (QAction* m : w.menuBar()->actions())
        if (m->menu() && m->text() == QLatin1String("&File"))
            for (QAction* a : m->menu()->actions())
                if (a->text() == QLatin1String("Exit")) return a;
    return nullptr;
}
} // namespace

void TestExit::startsLightAndExitEndsARefresh() {
    FreshFolders fresh("program/Help");
    const bool root = geteuid() == 0;
    // As root the sandbox is on, as a user starts the program.
    if (root) qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");

    MockSite site;
    QVERIFY(site.start());
    site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
    const QStringList items{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003")};
    for (const QString& n : items) {
        MockAuction lot;
        lot.item = n;
        lot.title = QStringLiteral("Lot ") + n;
        lot.seller = QStringLiteral("seller");
        lot.endUtcMs = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
        site.addAuction(lot);
    }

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
    MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Start-up did not touch the web engine.
    QCOMPARE(webEngineChildren(), 0);
    if (root) {
        QString said;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                box->accept();
            }
        });
        answer.start(50);
        MnuSubGS_Click(ctx);
        QVERIFY2(said.contains(QLatin1String("sandbox")), qPrintable(said));
        QCOMPARE(webEngineChildren(), 0);
    }

    for (const QString& n : items) {
        window.itemNumBox()->setFocus();
        window.itemNumBox()->selectAll();
        QTest::keyClicks(window.itemNumBox(), n);
        QCOMPARE(ctx.main.ItemNumBox.text(), n);
        window.toolbarAction(QStringLiteral("Add"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(FindItemIndex(ctx, n) > 0 && !ctx.site().DLBusy(), 15000);
    }

    // Every item page now comes slowly; Exit is chosen while the refresh waits for the first.
    site.setFault(MockPage::ViewItem, MockFault::slow(kSlowMs));
    const int before = int(site.requests(MockPage::ViewItem).size());
    qint64 exitUtc = 0;
    qint64 exitMono = 0;
    QElapsedTimer sinceExit;
    int ticksAfterExit = 0;
    connect(&ctx.main.TimeIs, &TextControl::changed, this, [&] {
        if (exitUtc) ++ticksAfterExit;
    });
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (exitUtc || site.requests(MockPage::ViewItem).size() <= before) return;
        exitUtc = QDateTime::currentMSecsSinceEpoch();
        exitMono = ctx.clock().monotonicMs();
        sinceExit.start();
        fileExit(window)->trigger();
    });
    watch.start(20);
    QTimer::singleShot(0, &window, [&] { window.toolbarAction(QStringLiteral("UpdateAll"))->trigger(); });

    QCOMPARE(program.exec(), 0);
    const qint64 ended = sinceExit.elapsed();
    watch.stop();
    QVERIFY(exitUtc > 0);
    // The loop ended long before the slowed page would have come: the wait gave up.
    QVERIFY2(ended < kSlowMs / 2, qPrintable(QString::number(ended)));
    QVERIFY(ctx.pump().isEnding());
    QVERIFY(!ctx.site().Updating());
    QVERIFY(!window.isVisible());

    // Nothing more reaches the site, and no tick runs on the closed log: by the time the longest
    // of the program's timers has come round once more on its clock, each would have ticked,
    // and a zero timer started then runs after the driver of any tick due before it.
    qint64 longest = 0;
    for (const PumpTimer* timer :
         {ctx.bidding.ScanItems.get(), ctx.bidding.RequestHandler.get(), ctx.main.DisplayTime.get(),
          ctx.connection.SyncAutoDial.get(), ctx.connection.HangupTimer.get()})
        if (timer) longest = qMax(longest, timer->interval());
    QVERIFY(longest > 0);
    const qint64 roundDone = exitMono + longest + Scheduler::kTickPhaseMs;
    QTRY_VERIFY_WITH_TIMEOUT(ctx.clock().monotonicMs() > roundDone, int(longest) * 10);
    bool after = false;
    QTimer::singleShot(0, this, [&] { after = true; });
    QTRY_VERIFY(after);
    for (const MockRequest& r : site.requests(MockPage::ViewItem))
        QVERIFY2(r.arrivalUtcMs <= exitUtc, qPrintable(r.path));
    QCOMPARE(ticksAfterExit, 0);
    QFile log(OpLog::FilePath(ctx));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = Cp1252::decodeUtf8OrCp1252(log.readAll());
    QVERIFY(text.trimmed().endsWith(QLatin1String(" - Program Ended")));
}

QTEST_MAIN(TestExit)
#include "tst_x11_exit.moc"
