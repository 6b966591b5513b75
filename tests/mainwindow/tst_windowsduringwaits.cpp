// Windows opened while the engine waits, on the real main window against the local site: a
// notice, a question, a file chooser, the About box, the bid set-up dialog and the question a
// newer version raises, each opened during an Update All with slow item pages, a bid's sign-in
// with slow sign-in pages or a review with a slow review page. Each stays open past two armed
// bids' moments; both bids reach the site on time and once, and the refresh is cancelled at the
// two-minute mark rather than held.
//
// Real time: the window's event loop sleeps on the pump driver's real timer, so on a fake clock
// nothing would bring the moments while a slow page holds the wire unless the test fired the ticks
// itself. The clock is only stepped forward, to shortly before the next thing to happen and never
// across a bid's moment, and without telling the pump: a step that woke the driver would revive
// one that a window had left asleep.
#include "LocalSite.h"
#include "ProgramInfo.h"
#include "bidding/BidChannels.h"
#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"
#include "bidding/ui/BidFormDialog.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/SplashWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/EventPump.h"
#include "platform/SnapshotWriter.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "platform/ui/PumpDriver.h"
#include "platform/ui/QtDialogs.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"
#include "ui/GridView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString kFirst = QStringLiteral("7301000001");
const QString kSecond = QStringLiteral("7301000002");
// Not armed: the bid set-up dialog opens on it.
const QString kSpare = QStringLiteral("7301000003");
const QString kUser = QStringLiteral("bidder");
const QString kBusy = QStringLiteral("Busy, Download In Progress....");
constexpr qint32 kLead = 3;
// How long each slow page takes; the windows open inside it.
constexpr int kSlowMs = 300;
// How late a bid may reach the site after its moment.
constexpr qint64 kLateMs = 60;
// Where the clock is stepped to: this long before the next moment, more than a scan tick, so the
// tick that finds the new time comes before the moment.
constexpr qint64 kAheadMs = 300;

enum class Wait { UpdateAll, SignIn, Review };
enum class Kind { Notice, Question, FileChooser, About, BidSetup, VersionQuestion };

struct Post {
    QString item;
    qint64 lateMs = 0;
    bool windowOpen = false;
    // When the status line said the bid was being placed: the tick's part of the lateness.
    qint64 placingLateMs = 0;
};

// The program's window side on the test's context: the real main window, the real dialogs port
// (which opens a notice without a loop of its own and knows whether a wait is below), the About
// box, the bid channels and the scheduler's timers, fired by the pump driver from whatever event
// loop runs.
struct Shown : LocalSite {
    Shown()
        : LocalSite(Setup{.transferTimeoutMs = 3000, .exchangeLimitMs = 6000}), dialogs(kProgramTitle),
          window(t.ctx, tray), driver(pump) {
        Context& c = ctx();
        General::GetTimeZone(c);
        General::LoadLocaleValues(c);
        QDir().mkpath(c.paths.savedItemsDir());
        site.addUser(kUser, QStringLiteral("secret"));
        General::StoreUserPass(c, kUser, QStringLiteral("secret"));
        c.settings.CurrentUser = kUser;
        MenuArray& menu = c.main.MnuSubSelectAucCat;
        menu.create(1);
        menu.setCaption(1, QStringLiteral("General"));
        c.items.CurCategory = 1;
        dialogs.setParent(&window);
        dialogs.setWaitBelow([this] { return pump.engaged(); });
        c.ports.dialogs = &dialogs;
        c.ports.mainWindow = &window;
        // As in the program: the list is saved on a thread of its own, not in the tick that posts.
        c.ports.listWriter = &listWriter;
        window.setAboutBox(&about);
        // A newer version is published: its question is asked once no wait is below it.
        SiteHosts::setAddress(c, SiteHost::UpdateServer, site.baseUrl());
        QFile version(updates.filePath(QStringLiteral("VerNum.dat")));
        if (version.open(QIODevice::WriteOnly)) version.write("99.9");
        version.close();
        site.setUpdateFolder(updates.path());
        BidChannels::connectHandlers(c);
        Scheduler::openTimers(c);
        driver.start();
        window.show();
        QApplication::setActiveWindow(&window);
    }
    ~Shown() {
        driver.stop();
        for (int k = 1; k <= 4; ++k)
            if (auto* ch = BidChannels::channel(ctx(), k)) ch->cancel();
        PageChannel::cancel(ctx());
        if (ctx().main.VersionRead) ctx().main.VersionRead->cancel();
        // The timers go before the pump they are on, the writer before the context it reports to.
        ctx().bidding.ScanItems.reset();
        ctx().bidding.RequestHandler.reset();
        FinishListSaves(ctx());
        ctx().ports.listWriter = nullptr;
        site.stop();
    }

    // The two armed items, their moments (end less lead) a second apart from firstMoment, and an
    // item without a bid. Ends are whole seconds, as the site's pages write them.
    void list(qint64 firstMoment) {
        const struct {
            const QString& num;
            qint64 end;
            qint32 lead;
        } lots[] = {{kFirst, firstMoment + kLead * 1000, kLead},
                    {kSecond, firstMoment + 1000 + kLead * 1000, kLead},
                    {kSpare, firstMoment + 3'600'000, 0}};
        for (const auto& lot : lots) {
            MockAuction a;
            a.item = lot.num;
            a.title = QStringLiteral("Lamp ") + lot.num;
            a.seller = QStringLiteral("seller");
            a.endUtcMs = lot.end;
            site.addAuction(a);
            AuctionItem it;
            it.ItemNum = lot.num;
            it.Title = a.title;
            it.EndTime = General::FormatItemEndTime(ctx(), lot.end);
            it.Category = QStringLiteral("General");
            it.Qty = QStringLiteral("1");
            it.ChangeFlags = QStringLiteral("0");
            if (lot.lead > 0) {
                it.MaxBid = QStringLiteral("25.00");
                it.BidUser = kUser;
                it.BidLead = lot.lead;
            }
            items().AucItems.append(it);
        }
        items().ItemCount = qint16(items().AucItems.size() - 1);
        Load_ItemGrid(ctx());
    }

    // Steps the clock (the program's and the site's) forward to utc, as the machine's clock may be
    // stepped: nothing is told, so the pump driver is not woken by it, and the ticks find the new
    // time at their next due moment.
    void setClockTo(qint64 utc) { clock.setUtc(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC)); }

    QAction* menuAction(const QString& menuTitle, const QString& text) {
        for (QAction* top : window.menuBar()->actions())
            if (top->text() == menuTitle && top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }
    QToolButton* toolButton(const char* key) {
        auto* bar = window.findChild<QToolBar*>();
        auto* action = window.findChild<QAction*>(QString::fromLatin1(key));
        return bar && action ? qobject_cast<QToolButton*>(bar->widgetForAction(action)) : nullptr;
    }
    // Clicks the grid row showing the item.
    void clickRowOf(const QString& num) {
        GridView* grid = window.grid();
        for (int r = 1; r <= items().GridCount; ++r) {
            const int i = items().GridIndex.value(r);
            if (i < 1 || items().AucItems[i].ItemNum != num) continue;
            const QRect cell = grid->visualRect(grid->model()->index(r - 1, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    }

    QTemporaryDir updates;
    SnapshotWriter listWriter;
    QtDialogs dialogs;
    TrayIcon tray;
    SplashWindow about;
    MainWindow window;
    PumpDriver driver;
};

Wait waitNamed(const QString& name) {
    if (name == u"update all") return Wait::UpdateAll;
    if (name == u"sign-in") return Wait::SignIn;
    return Wait::Review;
}

Kind kindNamed(const QString& name) {
    if (name == u"notice") return Kind::Notice;
    if (name == u"question") return Kind::Question;
    if (name == u"file chooser") return Kind::FileChooser;
    if (name == u"about") return Kind::About;
    if (name == u"version question") return Kind::VersionQuestion;
    return Kind::BidSetup;
}

// The window of the kind that is open now, if any.
QWidget* openWindow(Kind kind, Shown& f) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        switch (kind) {
        case Kind::Notice:
            if (qobject_cast<QMessageBox*>(w)) return w;
            break;
        case Kind::Question:
            if (qobject_cast<QInputDialog*>(w)) return w;
            break;
        case Kind::FileChooser:
            if (qobject_cast<QFileDialog*>(w)) return w;
            break;
        case Kind::About:
            if (w == &f.about) return w;
            break;
        case Kind::BidSetup:
            if (qobject_cast<BidFormDialog*>(w)) return w;
            break;
        case Kind::VersionQuestion:
            if (qobject_cast<QMessageBox*>(w) && w->windowTitle() == u"Version Alert") return w;
            break;
        }
    }
    return nullptr;
}

// As the user closes it: Esc, its OK, its Exit button, a key on the About box.
void closeWindow(Kind kind, QWidget* w) {
    if (kind == Kind::BidSetup) {
        if (auto* exit = w->findChild<QAbstractButton*>(QStringLiteral("Exit")))
            QTest::mouseClick(exit, Qt::LeftButton);
        return;
    }
    QTest::keyClick(w, Qt::Key_Escape);
}

} // namespace

class TestWindowsDuringWaits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bidsGoOutWhileAWindowIsOpen_data();
    void bidsGoOutWhileAWindowIsOpen();
};

void TestWindowsDuringWaits::bidsGoOutWhileAWindowIsOpen_data() {
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("kind");
    // "opens", "refused" or "either". Questions and file choosers the user asks for are refused
    // while one of the engine's waits runs, and the bid set-up while a download is busy; a notice
    // and the About box always open, and so does the question a version check's answer raises, once
    // the wait below has returned. A review on a bid channel is no such wait. A sign-in need not
    // hold the download, so there either may hold.
    QTest::addColumn<QString>("expect");
    for (const char* wait : {"update all", "sign-in", "review"})
        for (const char* kind :
             {"notice", "question", "file chooser", "about", "bid set-up", "version question"}) {
            const QLatin1String w(wait);
            const QString k = QString::fromLatin1(kind);
            const bool alwaysOpens = k == u"notice" || k == u"about" || k == u"version question";
            const char* expect = alwaysOpens || w == QLatin1String("review") ? "opens"
                                 : w == QLatin1String("sign-in")             ? "either"
                                                                             : "refused";
            QTest::addRow("%s, %s", wait, kind) << QString(w) << k << QString::fromLatin1(expect);
        }
}

void TestWindowsDuringWaits::bidsGoOutWhileAWindowIsOpen() {
    QFETCH(QString, wait);
    QFETCH(QString, kind);
    QFETCH(QString, expect);
    const Wait w = waitNamed(wait);
    const Kind k = kindNamed(kind);
    Shown f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // The moments lie beyond the two-minute window, so an Update All can start before it. The
    // ends are whole seconds: the item pages and the list's end times carry no fraction, so with
    // one the program's moment would come that much before the site's end less the lead.
    const qint64 first = (f.clock.nowUtcMs() / 1000 + 200) * 1000;
    const qint64 second = first + 1000;
    f.list(first);
    const QMap<QString, qint64> moments{{kFirst, first}, {kSecond, second}};

    const MockPage slowPage = w == Wait::UpdateAll ? MockPage::ViewItem
                              : w == Wait::SignIn  ? MockPage::SignInPage
                                                   : MockPage::BidReview;
    f.site.setFault(slowPage, MockFault::slow(kSlowMs));
    if (w == Wait::SignIn) f.site.setFault(MockPage::SignInPost, MockFault::slow(kSlowMs));

    bool seen = false;
    // On the steady count, which the clock's steps leave alone.
    qint64 slowArrival = 0;
    qint64 askedAt = 0;
    bool asked = false;
    qsizetype statusBeforeAsk = 0;
    QStringList statusAtAsk;
    QPointer<QWidget> shown;
    bool everShown = false;
    qint64 shownAt = 0;
    QStringList statusWhenShown;
    bool closed = false;
    qint64 closedAt = 0;
    bool forced = false;
    QList<Post> posts;
    int ticks = 0;
    int ticksAtClose = 0;

    auto ask = [&] {
        asked = true;
        askedAt = f.clock.monotonicMs();
        statusBeforeAsk = f.statusTexts.size();
        switch (k) {
        case Kind::Notice: {
            Dialogs::Message m;
            m.text = QStringLiteral("Item List Saved");
            f.ctx().dialogs().message(m);
            break;
        }
        case Kind::Question:
            f.menuAction(QStringLiteral("&Categories"), QStringLiteral("Add"))->trigger();
            break;
        case Kind::FileChooser:
            f.menuAction(QStringLiteral("&View"), QStringLiteral("Archived Items"))->trigger();
            break;
        case Kind::About:
            f.menuAction(QStringLiteral("&Help"), QStringLiteral("About Tessaly Quillon II"))->trigger();
            break;
        case Kind::BidSetup:
            f.clickRowOf(kSpare);
            QTest::mouseClick(f.toolButton("BidSetup"), Qt::LeftButton);
            break;
        case Kind::VersionQuestion:
            // The published version is read now; its answer comes while the wait still runs.
            DisplayTime::StartVersionCheck(f.ctx());
            break;
        }
    };

    QMap<QString, qint64> placingAt;
    QObject::connect(&f.t.status, &StatusLine::changed, &f.site, [&](const QString& text) {
        for (const QString& item : {kFirst, kSecond})
            if (text.startsWith(QLatin1String("Placing Bid for User ")) && text.endsWith(item))
                placingAt.insert(item, f.clock.nowUtcMs());
    });
    // The wait is seen running when its slow page has reached the site: the window is asked for
    // at once, from inside that wait.
    QObject::connect(&f.site, &MockSite::requestArrived, &f.site, [&](int index) {
        const MockRequest& r = f.site.requestLog().at(index);
        if (r.page == MockPage::BidPost) {
            const QString item = r.value(QStringLiteral("item"));
            posts.append({item, r.arrivalUtcMs - moments.value(item), shown && shown->isVisible(),
                          placingAt.value(item, r.arrivalUtcMs) - moments.value(item)});
            return;
        }
        if (seen || r.page != slowPage) return;
        seen = true;
        slowArrival = f.clock.monotonicMs();
        QTimer::singleShot(0, &f.site, [&] {
            // The two-minute mark comes while the refresh still waits for its first page.
            if (w == Wait::UpdateAll) f.setClockTo(first - 3000);
            ask();
        });
    });
    auto validated = [&](const QString& item) {
        return f.statusTexts.contains(QStringLiteral("Bid Validated for Item ") + item);
    };
    auto postOf = [&](const QString& item) {
        for (const Post& p : posts)
            if (p.item == item) return true;
        return false;
    };
    // Watches from whichever loop runs: finds the window, sets the clock ahead once nothing is
    // left to happen before the next moment, and closes the window past the second one.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (asked && !shown && !closed) {
            shown = openWindow(k, f);
            if (shown) {
                everShown = true;
                shownAt = f.clock.monotonicMs();
                statusWhenShown = f.statusTexts;
            }
            if (statusAtAsk.isEmpty() && f.statusTexts.size() > statusBeforeAsk)
                statusAtAsk = f.statusTexts.mid(statusBeforeAsk);
        }
        const qint64 now = f.clock.nowUtcMs();
        if (asked && validated(kFirst) && validated(kSecond)) {
            const qint64 next = !postOf(kFirst) ? first : !postOf(kSecond) ? second : 0;
            if (next != 0 && now < next - 2 * kAheadMs) f.setClockTo(next - kAheadMs);
        }
        // Closed past the second moment also when a bid is missing, so a wait it holds ends.
        if (!closed && (posts.size() >= 2 || now > second + 2000)) {
            closed = true;
            closedAt = f.clock.monotonicMs();
            ticksAtClose = ticks;
            if (shown) closeWindow(k, shown);
        }
        // A window the user could not close still ends, so its loop does not hold the test.
        if (closed && shown && shown->isVisible() && f.clock.monotonicMs() > closedAt + 2000) {
            forced = true;
            shown->hide();
        }
    });
    watch.start(2);
    PumpTimer tickCount(f.pump, 250, [&] { ++ticks; });
    tickCount.lockToClock(100);
    tickCount.setEnabled(true);

    // The wait under the window.
    if (w == Wait::UpdateAll) {
        QTest::mouseClick(f.toolButton("UpdateAll"), Qt::LeftButton);
    } else {
        // Inside the two-minute window: the validations start, each with its review, the first
        // with a sign-in.
        f.setClockTo(first - 3000);
    }

    // The program's own loop, until the window has closed and two more of the pump's ticks have
    // run after it.
    const auto settled = [&] {
        return closed && ticks >= ticksAtClose + 2 && (!shown || !shown->isVisible()) &&
               f.logText().count(QStringLiteral(" - Bid Placed for Item ")) >= 2;
    };
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (settled()) loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    watch.stop();
    tickCount.setEnabled(false);
    QVERIFY2(settled(), qPrintable(f.statusTexts.join(QStringLiteral(" | "))));
    QVERIFY(!forced);

    // Asked for inside the wait, before its slow page was answered; then open past both moments,
    // or refused at once.
    QVERIFY(asked);
    QVERIFY2(askedAt < slowArrival + kSlowMs, qPrintable(QString::number(askedAt - slowArrival)));
    if (expect == u"opens") QVERIFY(everShown);
    if (expect == u"refused") QVERIFY(!everShown);
    if (!everShown)
        QVERIFY2(statusAtAsk.contains(kBusy), qPrintable(statusAtAsk.join(QStringLiteral(" | "))));
    // The question the version's answer raised inside the wait is asked once that wait is over:
    // the refresh has ended, the sign-in's slow pages have been answered.
    if (k == Kind::VersionQuestion && w == Wait::UpdateAll)
        QVERIFY2(statusWhenShown.contains(QStringLiteral("Update Cancelled.....")) ||
                     statusWhenShown.contains(QStringLiteral("Update Completed.....")),
                 qPrintable(statusWhenShown.join(QStringLiteral(" | "))));
    if (k == Kind::VersionQuestion && w == Wait::SignIn)
        QVERIFY2(shownAt >= slowArrival + kSlowMs, qPrintable(QString::number(shownAt - slowArrival)));
    QCOMPARE(posts.size(), 2);
    for (const Post& p : posts) {
        const QString late =
            QStringLiteral("%1 reached the site %2 ms after its moment (placing shown at %3 ms)")
                .arg(p.item)
                .arg(p.lateMs)
                .arg(p.placingLateMs);
        qInfo("%s", qPrintable(late));
        QVERIFY2(p.lateMs >= 0 && p.lateMs < kLateMs, qPrintable(late));
        QCOMPARE(p.windowOpen, everShown);
    }
    // Nothing ran twice once it closed.
    QCOMPARE(f.site.postCount(kFirst), 1);
    QCOMPARE(f.site.postCount(kSecond), 1);
    const QString log = f.logText();
    QCOMPARE(log.count(QStringLiteral(" - Bid Placed for Item ") + kFirst), 1);
    QCOMPARE(log.count(QStringLiteral(" - Bid Placed for Item ") + kSecond), 1);
    if (w == Wait::UpdateAll) {
        // Cancelled at the two-minute mark, or over before it; never held by the window.
        QVERIFY2(log.contains(QLatin1String(" - Update Cancelled, Bid Pending....")) ||
                     f.statusTexts.contains(QStringLiteral("Update Completed.....")),
                 qPrintable(log));
        for (const QString& num : {kFirst, kSecond, kSpare}) {
            int pages = 0;
            for (const MockRequest& r : f.site.requests(MockPage::ViewItem))
                pages += r.value(QStringLiteral("item")) == num;
            QVERIFY2(pages <= 1, qPrintable(num));
        }
    }
}

QTEST_MAIN(TestWindowsDuringWaits)
#include "tst_windowsduringwaits.moc"
