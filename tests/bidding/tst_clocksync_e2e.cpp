// Clock synchronisation against the local site in real time: its time page and its daytime
// server, with the site's clock 37 s ahead of the program's; the daytime server's modes; a bid
// armed afterwards. About forty seconds.
#include "DaytimeServer.h"
#include "LocalSite.h"
#include "PageChannelProbe.h"
#include "Settings.h"
#include "bidding/BidChannels.h"
#include "bidding/ClockSync.h"
#include "bidding/Scheduler.h"
#include "items/AddItem.h"
#include "items/ItemList.h"
#include "mainwindow/Commands.h"
#include "site/StoredPasswords.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

// Time really passes here, so comparisons of the two clocks allow 1.5 s. Each test builds its own
// SyncSite, and with it a new site, clock and log.
class TestClockSyncEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void siteAhead_data();
    void siteAhead();
    void serverSequence_data();
    void serverSequence();
    void tickStaysOffWhenTheProgramEnds();
    void unreadablePageFails();
    void missingPageEndsSilently_data();
    void missingPageEndsSilently();
    void bidAfterSyncLandsAtItsLeadTime();
};

namespace {
constexpr qint64 kSiteAheadMs = 37'000;

using Mode = DaytimeServer::Mode;

// The local site 37 s ahead of this machine, its daytime server behind all seven entries, and
// the one-second tick running.
struct SyncSite : LocalSite {
    // The site's clock is a function of the machine's clock, so it runs on and stays 37 s ahead
    // however long a test takes. DisplayTime is given an empty function: the tests look only at
    // whether the timer is on.
    SyncSite() {
        site.setNow([] { return QDateTime::currentMSecsSinceEpoch() + kSiteAheadMs; });
        startDaytime();
        ctx().main.DisplayTime = std::make_unique<PumpTimer>(pump, 1000, [] {});
        ctx().main.DisplayTime->setEnabled(true);
    }
    void timeSync(const char* value) {
        WriteSetting(ctx(), kAppName, QStringLiteral("Options"), QStringLiteral("TimeSync"),
                     QString::fromLatin1(value));
    }
    // Negative while the program is behind the site, so it starts near -37000 and should be near 0
    // after a setting.
    qint64 programMinusSiteMs() const { return clock.nowUtcMs() - site.nowUtcMs(); }
};
} // namespace

void TestClockSyncEndToEnd::siteAhead_data() {
    QTest::addColumn<QByteArray>("timeSync");
    QTest::addColumn<QString>("logText");
    // Calls made on the main window: the daytime path holds it off while it asks, the site path
    // does not touch it.
    QTest::addColumn<QStringList>("windowCalls");
    QTest::newRow("the site's time page")
        << QByteArray("1") << " - Clock Set - eBay Time  - " << QStringList();
    QTest::newRow("the daytime server")
        << QByteArray("0") << " - Clock Set - Time Server  0 - " << QStringList{"disable", "enable"};
}

void TestClockSyncEndToEnd::siteAhead() {
    QFETCH(QByteArray, timeSync);
    QFETCH(QString, logText);
    QFETCH(QStringList, windowCalls);

    SyncSite s;
    s.timeSync(timeSync.constData());
    QVERIFY(s.programMinusSiteMs() < -36'000);
    Toolbar1_ButtonClick(s.ctx(), QStringLiteral("SetClock"));

    QVERIFY2(qAbs(s.programMinusSiteMs()) <= 1500, qPrintable(QString::number(s.programMinusSiteMs())));
    // The report's line: its date, then the text.
    const QRegularExpression line(QStringLiteral("^([^\r\n]+)") + QRegularExpression::escape(logText) +
                                      QStringLiteral("3[78] Seconds Behind\\.{6}\r$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(s.logText());
    QVERIFY2(m.hasMatch(), qPrintable(s.logText()));
    QVERIFY(QDateTime::fromString(m.captured(1), QStringLiteral("M/d/yyyy h:mm:ss AP")).isValid());
    const QString status = s.ctx().MsgLab().text();
    QVERIFY2(status == QLatin1String("Clock Set...... 37 Seconds Behind......") ||
                 status == QLatin1String("Clock Set...... 38 Seconds Behind......"),
             qPrintable(status));
    QCOMPARE(s.t.mainWindow.calls, windowCalls);
    QVERIFY(s.ctx().main.DisplayTime->isEnabled());
    QVERIFY(!s.ctx().site().DLBusy());
}

void TestClockSyncEndToEnd::serverSequence_data() {
    // Modes for the first connections, one each; later connections get standingMode. They are held
    // as int and turned back into Mode in the test.
    QTest::addColumn<QList<int>>("firstModes");
    QTest::addColumn<int>("standingMode");
    QTest::addColumn<QStringList>("servers"); // the status line's "Connecting to Server" texts
    QTest::addColumn<QString>("logText");     // the report's log line; empty: the failure

    // Gives the texts for servers 0 to n-1, so connecting(2) means that server 0 failed and server
    // 1 was asked next.
    const auto connecting = [](int n) {
        QStringList l;
        for (int i = 0; i < n; ++i)
            l << QStringLiteral("Retrieving NIST Time......Connecting to Server %1").arg(i);
        return l;
    };
    QTest::newRow("silent, then answering") << QList<int>{int(Mode::Silent)} << int(Mode::Answer)
                                            << connecting(2) << " - Clock Set - Time Server  1 - ";
    QTest::newRow("closed at once, then answering") << QList<int>{int(Mode::Close)} << int(Mode::Answer)
                                                    << connecting(2) << " - Clock Set - Time Server  1 - ";
    QTest::newRow("a line in two writes")
        << QList<int>{} << int(Mode::Split) << connecting(1) << " - Clock Set - Time Server  0 - ";
    QTest::newRow("all seven failing") << QList<int>{} << int(Mode::Close) << connecting(7) << QString();
}

void TestClockSyncEndToEnd::serverSequence() {
    QFETCH(QList<int>, firstModes);
    QFETCH(int, standingMode);
    QFETCH(QStringList, servers);
    QFETCH(QString, logText);

    SyncSite s;
    s.timeSync("0");
    QList<Mode> modes;
    for (int m : firstModes)
        modes << Mode(m);
    s.site.daytime()->setNextModes(modes);
    s.site.daytime()->setMode(Mode(standingMode));
    // The scheduler keeps ticking while the servers are asked, and its own call is refused; the
    // window and the one-second tick are held off.
    int scans = 0;
    // Each pass runs from the pump while SetSysClock below is still waiting. The first one calls
    // SetSysClock again, which has to be refused without upsetting the call in progress; once is
    // enough to see the busy text.
    PumpTimer scan(s.pump, 250, [&] {
        if (++scans == 1) SetSysClock(s.ctx());
    });
    scan.setEnabled(true);
    bool heldWhileAsking = true;
    QObject::connect(&s.t.status, &StatusLine::changed, [&](const QString& text) {
        // Checked at each text as it appears, because after the call the window and the tick are
        // on again. The &= keeps a single miss from being covered by a later success.
        if (text.startsWith(QLatin1String("Retrieving NIST")))
            heldWhileAsking &= !s.t.mainWindow.enabled && !s.ctx().main.DisplayTime->isEnabled();
    });
    const qint64 offsetBefore = s.clock.offsetMs();

    SetSysClock(s.ctx());

    // This also shows that the check above ran, since heldWhileAsking starts as true.
    QCOMPARE(s.statusTexts.filter(QStringLiteral("Connecting to Server")), servers);
    QVERIFY(heldWhileAsking);
    QCOMPARE(s.t.mainWindow.calls, QStringList({"disable", "enable"}));
    QVERIFY(s.t.mainWindow.enabled);
    QVERIFY(s.ctx().main.DisplayTime->isEnabled());
    QVERIFY(!s.ctx().site().DLBusy());
    QVERIFY(s.logText().contains(QStringLiteral(" - Retrieving NIST Time Information\r\n")));
    if (logText.isEmpty()) {
        QCOMPARE(s.ctx().MsgLab().text(), QStringLiteral("Clock Set Failed......"));
        QVERIFY(s.logText().contains(QStringLiteral(" - Clock Set Failed\r\n")));
        QCOMPARE(s.clock.offsetMs(), offsetBefore);
    } else {
        QVERIFY2(s.logText().contains(logText), qPrintable(s.logText()));
        QVERIFY2(qAbs(s.programMinusSiteMs()) <= 1500, qPrintable(QString::number(s.programMinusSiteMs())));
    }
    // The other rows may end before the first scan pass, so the passes are counted for the silent
    // server alone: 15 passes at 250 ms mean about 3.75 s of waiting with the timers still served.
    if (firstModes.contains(int(Mode::Silent))) {
        QVERIFY2(scans >= 15, qPrintable(QString::number(scans)));
        QVERIFY(s.statusTexts.contains(QStringLiteral("Busy, Download In Progress....")));
        QCOMPARE(s.site.daytime()->connections().size(), 2);
    }
}

void TestClockSyncEndToEnd::tickStaysOffWhenTheProgramEnds() {
    SyncSite s;
    s.timeSync("0");
    s.site.daytime()->setMode(Mode::Close);
    QObject::connect(&s.t.status, &StatusLine::changed, [&](const QString& text) {
        // Sets the flag in the middle of the call, as server 3 is being asked. On the way out the
        // window is enabled as usual, but the tick must stay off.
        if (text.endsWith(QLatin1String("Server 3"))) s.ctx().main.ProgramEnded = true;
    });
    SetSysClock(s.ctx());
    QCOMPARE(s.ctx().MsgLab().text(), QStringLiteral("Clock Set Failed......"));
    QCOMPARE(s.t.mainWindow.calls, QStringList({"disable", "enable"}));
    QVERIFY(!s.ctx().main.DisplayTime->isEnabled());
    QVERIFY(!s.ctx().site().DLBusy());
}

void TestClockSyncEndToEnd::unreadablePageFails() {
    SyncSite s;
    s.timeSync("1");
    MockFault f;
    f.kind = MockFault::Kind::HttpError;
    // With status 200 this kind of fault serves the body below as an ordinary page. It arrives
    // whole but its month cannot be read, which must end as a reported failure and leave the clock
    // alone.
    f.status = 200;
    f.body = "<html><body><p>The official eBay time is:</p><p>Tuesday, Xyzzy 14, 2004 10:15:30 "
             "PST</p></body></html>";
    s.site.setFault(MockPage::TimeShow, f);
    SetSysClock(s.ctx());
    QCOMPARE(s.ctx().MsgLab().text(), QStringLiteral("Clock Set Failed......"));
    QVERIFY(s.logText().contains(QStringLiteral(" - Clock Set Failed\r\n")));
    QCOMPARE(s.clock.offsetMs(), qint64(0));
    QVERIFY(!s.ctx().site().DLBusy());
    QVERIFY(s.t.mainWindow.calls.isEmpty());
}

void TestClockSyncEndToEnd::missingPageEndsSilently_data() {
    QTest::addColumn<bool>("channelBusy");
    QTest::newRow("an empty reply") << false;
    QTest::newRow("the channel busy") << true;
}

void TestClockSyncEndToEnd::missingPageEndsSilently() {
    QFETCH(bool, channelBusy);
    SyncSite s;
    s.timeSync("1");
    MockFault f;
    f.kind = MockFault::Kind::Empty;
    s.site.setFault(MockPage::TimeShow, f);
    // An open exchange keeps the page from being requested at all, while SetSysClock itself is not
    // refused: the status shows the retrieval, not the busy text.
    PageChannelProbe::setExchangeOpen(s.ctx(), channelBusy);
    SetSysClock(s.ctx());
    // Closed before the checks, because a failing check leaves the function at once.
    PageChannelProbe::setExchangeOpen(s.ctx(), false);
    // Without a page neither a result nor a failure is reported, so the status stays at its last
    // text.
    QCOMPARE(s.ctx().MsgLab().text(), QStringLiteral("Retrieving eBay Time Information......"));
    QVERIFY(!s.logText().contains(QStringLiteral("Clock Set")));
    QCOMPARE(s.site.requests(MockPage::TimeShow).size(), channelBusy ? 0 : 1);
    QCOMPARE(s.clock.offsetMs(), qint64(0));
    QVERIFY(!s.ctx().site().DLBusy());
}

void TestClockSyncEndToEnd::bidAfterSyncLandsAtItsLeadTime() {
    SyncSite s;
    s.timeSync("1");
    QDir(s.t.programDir()).mkpath(QStringLiteral("Saved Items"));
    s.site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("bidder"), QStringLiteral("secret")));
    s.ctx().settings.CurrentUser = QStringLiteral("bidder");
    Toolbar1_ButtonClick(s.ctx(), QStringLiteral("SetClock"));
    QVERIFY(qAbs(s.programMinusSiteMs()) <= 1500);

    constexpr qint32 kLead = 4;
    MockAuction a;
    a.item = QStringLiteral("8101");
    a.title = QStringLiteral("Mantel Clock");
    a.seller = QStringLiteral("seller");
    // Cut to a whole second of the site's clock, so the auction ends between 15 and 16 s from
    // here: at 5.400 s the end is 21.000 s.
    a.endUtcMs = (s.site.nowUtcMs() / 1000 + 16) * 1000;
    s.site.addAuction(a);
    s.ctx().main.ItemNumBox.setText(a.item);
    Add_Auction_Item(s.ctx(), a.item);
    const int i = FindItemIndex(s.ctx(), a.item);
    // Index 0 does not count as found, so a failed add is caught here before AucItems is indexed.
    QVERIFY2(i > 0, qPrintable(s.ctx().MsgLab().text()));
    AuctionItem& it = s.items().AucItems[i];
    it.MaxBid = QStringLiteral("20.00");
    it.Qty = QStringLiteral("1");
    it.BidLead = kLead;
    it.BidUser = QStringLiteral("bidder");
    Save_Auction_Items(s.ctx(), false);

    BidChannels::connectHandlers(s.ctx());
    Scheduler::openTimers(s.ctx());
    // The bid is due about 11 to 12 s after the end time was worked out, so 30 s leaves room. With
    // the clock still 37 s behind, it would be due later than that.
    QVERIFY(s.pump.waitUntil([&] { return !s.site.requests(MockPage::BidPost).isEmpty(); }, 30'000));
    s.ctx().bidding.ScanItems->setEnabled(false);
    const qint64 due = a.endUtcMs - kLead * 1000;
    // Both times are on the site's clock, so an error of the setting and the delay of sending
    // count together; negative means early.
    const qint64 late = s.site.requests(MockPage::BidPost).first().arrivalUtcMs - due;
    QVERIFY2(late > -1500 && late < 1500, qPrintable(QString::number(late)));
}

QTEST_GUILESS_MAIN(TestClockSyncEndToEnd)
#include "tst_clocksync_e2e.moc"
