// Clock synchronisation on the fake clock: reading the site's time page and the daytime reply,
// the daytime setting with its wait and correction, the report, and the callers.
#include "BidFixture.h"
#include "OperationLog.h"
#include "Settings.h"
#include "TestContext.h"
#include "bidding/ClockSync.h"
#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"
#include "items/ItemRefresh.h"
#include "mainwindow/Commands.h"
#include "platform/Cp1252.h"
#include "site/PageChannel.h"

#include <QFile>
#include <QTest>

// Each test builds a context or fixture of its own, so no clock offset, setting or reply carries
// over from one row to the next. The fake clock stands still unless it is set or advanced, which
// lets times be compared to the millisecond.
class TestClockSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void siteTime_data();
    void siteTime();
    void daytimeReply_data();
    void daytimeReply();
    void daytimeSetting_data();
    void daytimeSetting();
    void report_data();
    void report();
    void otherSourceReportsNoDifference();
    void refusedWhileBusy();
    void serverEntries_data();
    void serverEntries();
    void callersReachOneOperation_data();
    void callersReachOneOperation();
    void schedulerReachesTheSameOperation();
    void theScanTickFollowsTheNewSeconds();
};

namespace {
// Returns an empty string when the log cannot be opened or holds no line, so a caller's endsWith
// check then fails. Empty parts are dropped because the text after the last CR LF would otherwise
// count as the last line.
QString lastLogLine(const Context& ctx) {
    QFile f(OpLog::FilePath(ctx));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QStringList lines =
        Cp1252::decodeUtf8OrCp1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Counts occurrences in the whole file, not lines. A log that cannot be opened gives 0.
int logCount(const Context& ctx, const QString& text) {
    QFile f(OpLog::FilePath(ctx));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return int(Cp1252::decodeUtf8OrCp1252(f.readAll()).count(text));
}

// Chooses the time source: 1 reads the site's time page, 0 asks the daytime servers, and with 2
// neither is asked, so SetSysClock runs to its report without any network.
void setTimeSync(Context& ctx, const QString& value) {
    WriteSetting(ctx, kAppName, QStringLiteral("Options"), QStringLiteral("TimeSync"), value);
}

// The text has no zone, so Qt reads it as local time. setTimeSpec then relabels it as UTC and
// keeps the digits; toUTC would shift them by the machine's offset.
QDateTime utc(const char* iso) {
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// The zones the page is read in, with their offset from UTC in December 2004.
struct Zone {
    const char* name;
    const char* id;
    // Minutes to add to UTC for local time: 18:15:31 UTC is 13:15:31 at -300 and 23:45:31 at 330.
    int minutes;
};
// The minutes are fixed, so rows with dates in another season would need other values: New York is
// at -240 in July.
const Zone kZones[] = {
    {"UTC-5 standard", "America/New_York", -300},
    {"UTC", "UTC", 0},
    {"UTC+5:30", "Asia/Kolkata", 330},
    {"daylight time", "Australia/Sydney", 660},
    {"Pacific", "America/Los_Angeles", -480},
};
} // namespace

void TestClockSync::siteTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fetchSecs");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("zoneMinutes");
    QTest::addColumn<QDateTime>("expected"); // invalid: no time is read

    // The page as the renderer gives it: blocks end in CR LF.
    const auto page = [](const char* line) {
        return QStringLiteral("eBay Official Time\r\nThe official eBay time is:\r\n%1\r\n")
            .arg(QString::fromLatin1(line));
    };
    // The expected time is the page's time in UTC plus one second plus the fetch seconds: 10:15:30
    // PST is 18:15:30 UTC, so 18:15:31 with no fetch seconds and 18:15:33 with two. PDT is seven
    // hours behind UTC instead of eight, giving 17:15:31. In the rollover row 23:59:59 PST on
    // December 31 becomes 08:00:00 UTC on January 1.
    const struct {
        const char* name;
        // The word Upstate holds pst, so a search for the zone that ignores case must go on past a
        // match with no time before it. Two blanks before the zone are accepted and three are not.
        QString text;
        int fetchSecs;
        QDateTime expected;
    } pages[] = {
        {"PST", page("Tuesday, December 14, 2004 10:15:30 PST"), 0, utc("2004-12-14T18:15:31")},
        {"PDT", page("Tuesday, December 14, 2004 10:15:30 PDT"), 0, utc("2004-12-14T17:15:31")},
        {"one-digit hour", page("Tuesday, December 14, 2004 9:05:07 PST"), 0, utc("2004-12-14T17:05:08")},
        {"fetch seconds", page("Tuesday, December 14, 2004 10:15:30 PST"), 2, utc("2004-12-14T18:15:33")},
        {"rolls to the next day", page("Friday, December 31, 2004 23:59:59 PST"), 0,
         utc("2005-01-01T08:00:00")},
        {"earlier word holding pst",
         QStringLiteral("Upstate collectors welcome\r\n") + page("Tuesday, December 14, 2004 10:15:30 PST"),
         0, utc("2004-12-14T18:15:31")},
        {"two blanks before the zone", page("Tuesday, December 14, 2004 10:15:30  PST"), 0,
         utc("2004-12-14T18:15:31")},
        {"three blanks before the zone", page("Tuesday, December 14, 2004 10:15:30   PST"), 0, {}},
        {"missing commas", page("Tuesday December 14 2004 10:15:30 PST"), 0, {}},
        {"no zone word", page("Tuesday, December 14, 2004 10:15:30"), 0, {}},
        {"unreadable month", page("Tuesday, Xyzzy 14, 2004 10:15:30 PST"), 0, {}},
        {"impossible date", page("Monday, February 30, 2004 10:15:30 PST"), 0, {}},
        {"impossible time", page("Tuesday, December 14, 2004 10:75:30 PST"), 0, {}},
    };
    // Thirteen pages in five zones make 65 rows. The expected UTC time is the same in each zone,
    // because the page states its own.
    for (const auto& p : pages)
        for (const Zone& z : kZones)
            QTest::addRow("%s in %s", p.name, z.name)
                << p.text << p.fetchSecs << QByteArray(z.id) << z.minutes << p.expected;
}

void TestClockSync::siteTime() {
    QFETCH(QString, text);
    QFETCH(int, fetchSecs);
    QFETCH(QByteArray, zone);
    QFETCH(int, zoneMinutes);
    QFETCH(QDateTime, expected);

    const qint64 now = utc("2004-12-14T12:00:00").toMSecsSinceEpoch();
    qint32 scanPos = 0;
    const std::optional<qint64> read = ClockSync::ReadSiteTime(text, fetchSecs, now, scanPos);
    // The whole page rendered reads the same.
    const ClockSync::TimePage timePage = ClockSync::ReadTimePage(
        QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"), fetchSecs, now);
    // The two readings are compared only when rendering gives back the very same text, since
    // otherwise they have had different input.
    if (!timePage.PagePlainText.contains(u'<') && timePage.PagePlainText == text)
        QCOMPARE(timePage.NewTime, read);

    // The context's operation reads PagePlainText with the context's FetchSecs and clock.
    TestContext t{QTimeZone(zone)};
    t.clock.setUtc(utc("2004-12-14T12:00:00"));
    t.ctx.items.PagePlainText = text;
    t.ctx.bidding.FetchSecs = fetchSecs;
    // Two empty results also compare equal, so this holds for the rows where no time is read.
    QCOMPARE(ClockSync::ReadSiteTime(t.ctx), read);
    QCOMPARE(t.ctx.items.ScanPos, scanPos);
    if (!expected.isValid()) {
        QVERIFY(!read);
        return;
    }
    QVERIFY(read);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(*read, Qt::UTC), expected);
    // The program's clock shows it on the local clock of the zone.
    ClockSync::SetProgramClock(t.ctx, *read);
    QCOMPARE(t.clock.nowUtcMs(), *read);
    // The first 19 characters are the date and time to the second; what follows is the zone
    // suffix, which can differ between the two sides.
    QCOMPARE(t.timeLocale.toLocal(t.clock.nowUtcMs()).toString(Qt::ISODate).left(19),
             expected.addSecs(zoneMinutes * 60).toString(Qt::ISODate).left(19));
}

void TestClockSync::daytimeReply_data() {
    QTest::addColumn<QStringList>("writes");
    // What TakeTimeData returns after the piece at the same index: true once the reply holds its
    // star or has reached 256 bytes.
    QTest::addColumn<QList<bool>>("wholeAfter");
    QTest::addColumn<QDateTime>("expected"); // invalid: the reply does not read
    QTest::addColumn<int>("msAdv");

    QTest::newRow("the service's line")
        << QStringList{"\n60262 23-11-14 22:13:20 00 0 0  50.0 UTC(NIST) * \n"} << QList<bool>{true}
        << utc("2023-11-14T22:13:20") << 50;
    // The fraction of a millisecond is cut off, not rounded.
    QTest::newRow("msADV 725.9") << QStringList{"\n60262 23-11-14 22:13:20 00 0 0 725.9 UTC(NIST) * \n"}
                                 << QList<bool>{true} << utc("2023-11-14T22:13:20") << 725;
    // The year 40 reads as 2040, not 1940.
    QTest::newRow("two-digit year near today")
        << QStringList{"\n65000 40-01-02 03:04:05 00 0 0   0.0 UTC(NIST) * \n"} << QList<bool>{true}
        << utc("2040-01-02T03:04:05") << 0;
    QTest::newRow("no dash") << QStringList{"\n60262 231114 22:13:20 00 0 0  50.0 UTC(NIST) * \n"}
                             << QList<bool>{true} << QDateTime() << 0;
    QTest::newRow("impossible date") << QStringList{"\n60262 23-02-30 22:13:20 00 0 0  50.0 UTC(NIST) * \n"}
                                     << QList<bool>{true} << QDateTime() << 0;
    QTest::newRow("impossible time") << QStringList{"\n60262 23-11-14 25:13:20 00 0 0  50.0 UTC(NIST) * \n"}
                                     << QList<bool>{true} << QDateTime() << 0;
    // The first piece breaks off inside the minutes, so the reply is whole only after the second
    // brings the star.
    QTest::newRow("a line split in two writes")
        << QStringList{"\n60262 23-11-14 22:1", "3:20 00 0 0  50.0 UTC(NIST) * \n"}
        << QList<bool>{false, true} << utc("2023-11-14T22:13:20") << 50;
    // 200 bytes are not enough to stop, and 300 would pass the limit. The reply then counts as
    // whole although no star came, is kept at 256 bytes at most, and does not read.
    QTest::newRow("256 bytes without a star") << QStringList{QString(200, u'x'), QString(100, u'y')}
                                              << QList<bool>{false, true} << QDateTime() << 0;
}

void TestClockSync::daytimeReply() {
    QFETCH(QStringList, writes);
    QFETCH(QList<bool>, wholeAfter);
    QFETCH(QDateTime, expected);
    QFETCH(int, msAdv);

    TestContext t;
    for (int i = 0; i < writes.size(); ++i)
        QCOMPARE(ClockSync::TakeTimeData(t.ctx, writes[i].toLatin1()), wholeAfter[i]);
    QVERIFY(t.ctx.bidding.TimeReply.size() <= 256);
    const auto reading = ClockSync::ReadDaytimeReply(t.ctx, t.ctx.bidding.TimeReply);
    if (!expected.isValid()) {
        QVERIFY(!reading);
        return;
    }
    QVERIFY(reading);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(reading->utcMs, Qt::UTC), expected);
    QCOMPARE(reading->msAdv, msAdv);
}

void TestClockSync::daytimeSetting_data() {
    QTest::addColumn<qint64>("programMinusServerMs");
    QTest::addColumn<int>("msAdv");
    // Server minus program in whole seconds, taken before the wait, so its sign is opposite to the
    // correction's.
    QTest::addColumn<qint64>("difference");
    QTest::addColumn<bool>("corrected");
    // Program minus server in seconds, with the wait of msADV counted in. It is set for a
    // difference of 29 s and left out at 30 s.
    QTest::addColumn<double>("correction");

    // The program stands at 12:00:23.300 against 12:01:00. Its fraction is dropped, so the
    // difference is 37 and not 36.7.
    QTest::newRow("37 s behind") << qint64(-36'700) << 0 << qint64(37) << false << 0.0;
    // The program stands at 12:01:02.400, so the difference is -2. After a wait of 725 ms it would
    // read 12:01:03.125, which gives the correction 3.125.
    QTest::newRow("2 s ahead, msADV 725") << qint64(2'400) << 725 << qint64(-2) << true << 3.125;
    // At 12:00:59.800 the program is one whole second short of 12:01:00, while 50 ms later it is
    // 150 ms behind: the correction is -0.150.
    QTest::newRow("across a minute") << qint64(-200) << 50 << qint64(1) << true << -0.150;
    QTest::newRow("30 s behind") << qint64(-30'000) << 0 << qint64(30) << false << 0.0;
    QTest::newRow("29 s ahead") << qint64(29'500) << 0 << qint64(-29) << true << 29.5;
}

void TestClockSync::daytimeSetting() {
    QFETCH(qint64, programMinusServerMs);
    QFETCH(int, msAdv);
    QFETCH(qint64, difference);
    QFETCH(bool, corrected);
    QFETCH(double, correction);

    TestContext t;
    const qint64 server = utc("2023-11-14T12:01:00").toMSecsSinceEpoch();
    t.clock.setUtc(QDateTime::fromMSecsSinceEpoch(server + programMinusServerMs, Qt::UTC));
    const qint64 monoBefore = t.clock.monotonicMs();
    const ClockSync::Change c = ClockSync::ApplyDaytime(t.ctx, {server, msAdv});
    QCOMPARE(c.difference, difference);
    QCOMPARE(c.correction.has_value(), corrected);
    if (corrected)
        QVERIFY2(qAbs(*c.correction - correction) < 1e-9, qPrintable(QString::number(*c.correction)));
    // No wait: the clock reads at once what it read after waiting msADV and taking the stamp.
    QCOMPARE(t.clock.monotonicMs() - monoBefore, qint64(0));
    // The server's stamp is due msADV after now, so the clock is set that much earlier: with 725
    // it reads 12:00:59.275 at once and 12:01:00 after 725 ms.
    QCOMPARE(t.clock.nowUtcMs(), server - msAdv);
}

void TestClockSync::report_data() {
    QTest::addColumn<qint64>("difference");
    QTest::addColumn<QString>("timeSync");
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("corrected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("log");

    // Each difference is reported on both paths with the same words. The number is shown without
    // its sign, which picks Ahead or Behind, and -1 to 1 count as no difference.
    const struct {
        qint64 d;
        const char* result;
    } diffs[] = {{-37, "37 Seconds Ahead......"},    {-2, "2 Seconds Ahead......"},
                 {-1, "0 Seconds Difference......"}, {0, "0 Seconds Difference......"},
                 {1, "0 Seconds Difference......"},  {2, "2 Seconds Behind......"},
                 {37, "37 Seconds Behind......"}};
    for (const auto& d : diffs) {
        const QString result = QString::fromLatin1(d.result);
        QTest::addRow("site %lld", d.d) << d.d << "1" << 0 << false << "Clock Set...... " + result
                                        << " - Clock Set - eBay Time  - " + result;
        QTest::addRow("daytime %lld", d.d) << d.d << "0" << 0 << false << "Clock Set...... " + result
                                           << " - Clock Set - Time Server  3 - " + result;
    }
    // Shift+Ctrl shows the correction instead of the difference, so 37 does not appear. Without a
    // correction it is 0.000, and the log names the time server although the setting chooses the
    // site.
    QTest::newRow("Shift+Ctrl on the site path")
        << qint64(37) << "1" << 3 << false << "Clock Set...... 0.000 Second Correction....."
        << " - Clock Set - Time Server  3 - Change 0.000";
    QTest::newRow("Shift+Ctrl on the daytime path")
        << qint64(1) << "0" << 3 << true << "Clock Set...... -0.125 Second Correction....."
        << " - Clock Set - Time Server  3 - Change -0.125";
    // Shift without Ctrl leaves the usual text, though a correction is present.
    QTest::newRow("Shift alone") << qint64(2) << "0" << 1 << true << "Clock Set...... 2 Seconds Behind......"
                                 << " - Clock Set - Time Server  3 - 2 Seconds Behind......";
}

void TestClockSync::report() {
    QFETCH(qint64, difference);
    QFETCH(QString, timeSync);
    QFETCH(int, shift);
    QFETCH(bool, corrected);
    QFETCH(QString, status);
    QFETCH(QString, log);

    TestContext t;
    OpLog::Open(t.ctx);
    setTimeSync(t.ctx, timeSync);
    t.ctx.main.ShiftState = qint16(shift);
    ClockSync::Change c;
    c.difference = difference;
    if (corrected) c.correction = -0.125;
    // The 3 is the server number; in the usual text the log shows it for the daytime source and
    // leaves it out for the site's.
    ClockSync::Report(t.ctx, c, 3);
    QCOMPARE(t.status.text(), status);
    // The log is read before it is closed, so the line must have reached the file by the time
    // Report returns.
    QVERIFY2(lastLogLine(t.ctx).endsWith(log), qPrintable(lastLogLine(t.ctx)));
    // The log line is dated: the text follows the date and time.
    QVERIFY(!lastLogLine(t.ctx).startsWith(log));
    OpLog::Close(t.ctx);
}

void TestClockSync::otherSourceReportsNoDifference() {
    TestContext t;
    OpLog::Open(t.ctx);
    setTimeSync(t.ctx, QStringLiteral("2"));
    // An offset other than 0 shows that the clock is left alone: a reset to 0 would not pass
    // below.
    t.clock.setOffsetMs(1234);
    SetSysClock(t.ctx);
    QCOMPARE(t.status.text(), QStringLiteral("Clock Set...... 0 Seconds Difference......"));
    QVERIFY(lastLogLine(t.ctx).endsWith(
        QStringLiteral(" - Clock Set - eBay Time  - 0 Seconds Difference......")));
    QCOMPARE(t.clock.offsetMs(), qint64(1234));
    QVERIFY(!t.ctx.site().DLBusy());
    QVERIFY(t.mainWindow.calls.isEmpty());
    OpLog::Close(t.ctx);
}

void TestClockSync::refusedWhileBusy() {
    TestContext t;
    OpLog::Open(t.ctx);
    // This source needs no page, yet the call is refused: the busy check comes first.
    setTimeSync(t.ctx, QStringLiteral("2"));
    // Holds the channel until the end of the test. It is declared after the context it refers to,
    // so it is destroyed first.
    PageChannel::Lease other(t.ctx);
    SetSysClock(t.ctx);
    QCOMPARE(t.status.text(), QStringLiteral("Busy, Download In Progress...."));
    // The refused call must not release a channel that another holds.
    QVERIFY(t.ctx.site().DLBusy());
    QCOMPARE(logCount(t.ctx, QStringLiteral("Clock Set")), 0);
    QCOMPARE(t.clock.offsetMs(), qint64(0));
    OpLog::Close(t.ctx);
}

void TestClockSync::serverEntries_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("host"); // empty: not usable
    QTest::addColumn<int>("port");

    // The null string, as opposed to an empty one, marks that nothing is stored; entry 0 then
    // gives its default host with port 13.
    QTest::newRow("nothing stored") << QString() << "time-a-g.nist.gov" << 13;
    QTest::newRow("host") << "time.example.org"
                          << "time.example.org" << 13;
    QTest::newRow("host and port") << "127.0.0.1:4013"
                                   << "127.0.0.1" << 4013;
    QTest::newRow("IPv6 with port") << "[::1]:4013"
                                    << "::1" << 4013;
    QTest::newRow("port 0") << "127.0.0.1:0" << QString() << 0;
    QTest::newRow("port not a number") << "127.0.0.1:day" << QString() << 0;
    QTest::newRow("no host") << ":13" << QString() << 0;
}

void TestClockSync::serverEntries() {
    QFETCH(QString, stored);
    QFETCH(QString, host);
    QFETCH(int, port);

    TestContext t;
    TestSite::forgetAll(t.ctx);
    // Storing succeeds for entries that cannot be used as well; it is parseServer that refuses
    // them.
    if (!stored.isNull()) QVERIFY(ClockSync::setServer(t.ctx, 0, stored));
    const auto hp = ClockSync::parseServer(ClockSync::server(t.ctx, 0));
    if (host.isEmpty()) {
        QVERIFY(!hp);
        return;
    }
    QVERIFY(hp);
    QCOMPARE(hp->host, host);
    QCOMPARE(int(hp->port), port);
    // Each of the seven has its own default.
    QStringList defaults;
    for (int i = 0; i < ClockSync::kServerCount; ++i)
        defaults << ClockSync::defaultServer(i);
    defaults.removeDuplicates();
    QCOMPARE(defaults.size(), ClockSync::kServerCount);
}

void TestClockSync::callersReachOneOperation_data() {
    QTest::addColumn<QString>("caller");
    QTest::newRow("the start-up task") << "DisplayTime_Timer";
    QTest::newRow("the toolbar") << "Toolbar1_ButtonClick";
    QTest::newRow("the refresh, as the dispatcher starts it") << "RequestHandler_Timer";
}

void TestClockSync::callersReachOneOperation() {
    QFETCH(QString, caller);
    TestContext t;
    Context& ctx = t.ctx;
    OpLog::Open(ctx);
    setTimeSync(ctx, QStringLiteral("2"));
    const QString options = QStringLiteral("Options");
    // The settings are the same for each caller, so the rows differ only in the way in.
    WriteSetting(ctx, kAppName, options, QStringLiteral("ClockSet"), QStringLiteral("1"));
    WriteSetting(ctx, kAppName, options, QStringLiteral("AutoUpdateSync"), QStringLiteral("1"));
    WriteSetting(ctx, kAppName, options, QStringLiteral("VerChk"), QStringLiteral("True"));
    if (caller == QLatin1String("DisplayTime_Timer")) {
        ctx.main.StartupPending = true;
        DisplayTime_Timer(ctx);
    } else if (caller == QLatin1String("Toolbar1_ButtonClick")) {
        Toolbar1_ButtonClick(ctx, QStringLiteral("SetClock"));
    } else {
        // The refresh as the dispatcher starts it.
        ctx.bidding.PendingRequest = Dispatch::Request::refresh();
        RequestHandler_Timer(ctx);
    }
    QCOMPARE(logCount(ctx, QStringLiteral(" - Clock Set - eBay Time  - 0 Seconds Difference......")), 1);
    OpLog::Close(ctx);
}

void TestClockSync::schedulerReachesTheSameOperation() {
    BidFixture f;
    setTimeSync(f.ctx(), QStringLiteral("2"));
    WriteSetting(f.ctx(), kAppName, QStringLiteral("Options"), QStringLiteral("ClockSet"),
                 QStringLiteral("1"));
    f.addArmed(QStringLiteral("5101"), 130, 10);
    // The run stops when the bid is pending; by then the clock must have been set once, and no
    // later pass may have set it again.
    QVERIFY(f.runUntil([&] { return f.ctx().bidding.BidPending; }, 5000));
    QCOMPARE(f.logCount(QStringLiteral(" - Clock Set - eBay Time  - 0 Seconds Difference......")), 1);
}

QTEST_GUILESS_MAIN(TestClockSync)
#include "tst_clocksync.moc"

void TestClockSync::theScanTickFollowsTheNewSeconds() {
    TestContext t;
    // The program's clock is 0.4 s behind the server, 600 ms into its second.
    const qint64 server = utc("2023-11-14T12:01:00").toMSecsSinceEpoch();
    t.clock.setUtc(QDateTime::fromMSecsSinceEpoch(server - 400, Qt::UTC));
    Scheduler::openTimers(t.ctx);
    // With this timer off, the pump's next due time is the scan tick's.
    t.ctx.bidding.RequestHandler->setEnabled(false);
    // Locked 3 ms past each quarter of the old seconds: 153 ms away.
    QCOMPARE(t.pump.msToNextDue(), qint64(153));

    // Moves the clock from 12:00:59.600 to 12:01:00. A tick left on its old schedule would still
    // be 153 ms away.
    ClockSync::ApplyDaytime(t.ctx, {server, 0});
    QCOMPARE(t.clock.nowUtcMs(), server);
    // The pass that sees a bid's second comes a few milliseconds after that second, by the new clock.
    QCOMPARE(t.pump.msToNextDue(), Scheduler::kTickPhaseMs);
    t.clock.advance(Scheduler::kTickPhaseMs);
    // Later ticks keep the quarter-second step from the new seconds: 3 ms, 253 ms and so on.
    QCOMPARE(t.pump.fireDueAndNext(), qint64(250));
}
