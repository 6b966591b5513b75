/*
 * Checks that an item's end instant, written as EndTime text in a given zone and locale, reads
 * back as the same instant and yields the right remaining seconds and text. Most tests build a
 * Fixture, whose set clock and loaded locale values stand in for the running program, and store
 * only the text, so the remaining time has to come from reading it back. Get_Remaining_Secs leaves
 * its answer in the context's RemainSecs, while Get_Remaining_Time returns a string. The last two
 * tests also keep the page's own instant beside the text, and check when it counts and what
 * remains once the list is saved and loaded.
 */
#include "PageChannelProbe.h"
#include "TestContext.h"
#include "items/GeneralTime.h"
#include "items/ItemList.h"
#include "items/PageParser.h"
#include "items/RemainingTime.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {
// Everything is given in UTC so that the expected values do not depend on the zone of the machine
// that runs the tests.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A context in the zone and locale with the locale values loaded and one item at index 1.
struct Fixture {
    // The clockSetting follows the rows below: 0 takes the clock of the locale (12 hours for
    // en_US, 24 for en_GB), 1 forces 12 hours and 2 forces 24.
    Fixture(const QString& zone, const QString& locale, const QDateTime& now, int clockSetting = 0)
        : t(QTimeZone(zone.toLatin1()), QLocale(locale)) {
        t.clock.setUtc(now);
        // The setting has to be in place before LoadLocaleValues runs, or the context would be
        // loaded without the clock the row asks for.
        t.settings.setValue("TQRev12", "Locale", "TimeFormat", QString::number(clockSetting));
        General::LoadLocaleValues(t.ctx);
        // Items count from 1, so one item needs a list of two with slot 0 left unused, and
        // ItemCount is 1 rather than the list's size.
        t.ctx.items.AucItems.resize(2);
        t.ctx.items.ItemCount = 1;
    }
    // Stores the text alone, with no instant beside it. The text ends at whole seconds, so an end
    // with a fraction of a second would not read back exactly.
    void setEnd(qint64 utcMs) { t.ctx.items.AucItems[1].EndTime = General::FormatItemEndTime(t.ctx, utcMs); }
    // The result comes through the shared RemainSecs field, so each call overwrites what the field
    // held before.
    qint32 remainSecs() {
        Get_Remaining_Secs(t.ctx, 1);
        return t.ctx.items.RemainSecs;
    }
    TestContext t;
};
} // namespace

class TestRemainingTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endTimeText_data();
    void endTimeText();
    void endTimeReadsBackInEveryZoneAndLocale_data();
    void endTimeReadsBackInEveryZoneAndLocale();
    void clockSwitchStillReads();
    void remainingSeconds_data();
    void remainingSeconds();
    void acrossDaylightSavingChanges_data();
    void acrossDaylightSavingChanges();
    void unreadableEndTime_data();
    void unreadableEndTime();
    void remainingTimeText_data();
    void remainingTimeText();
    void fallBackNight_data();
    void fallBackNight();
    void theInstantFollowsTheText();
};

void TestRemainingTime::endTimeText_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("clock");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("text");
    // Late in the UTC day on purpose: Los Angeles (UTC-8) is still on the 5th at 15:04:05, while
    // Berlin (UTC+1) is already on the 6th at 00:04:05. Kolkata and Darwin add half hours, so
    // their minutes change too: 23:04 plus 5:30 is 04:34.
    const QDateTime end = utc(2003, 1, 5, 23, 4, 5);
    QTest::newRow("Los Angeles en_US") << "America/Los_Angeles"
                                       << "en_US" << 0 << end << "Jan-05-03    3:04:05 PM";
    QTest::newRow("Los Angeles 24h") << "America/Los_Angeles"
                                     << "en_US" << 2 << end << "Jan-05-03    15:04:05";
    QTest::newRow("UTC en_GB") << "UTC"
                               << "en_GB" << 0 << end << "05-Jan-03    23:04:05";
    QTest::newRow("Berlin de_DE") << "Europe/Berlin"
                                  << "de_DE" << 0 << end << "06.Jan.03    00:04:05";
    QTest::newRow("Kolkata fr_FR") << "Asia/Kolkata"
                                   << "fr_FR" << 0 << end << "06-janv-03    04:34:05";
    QTest::newRow("Darwin en_GB 12h") << "Australia/Darwin"
                                      << "en_GB" << 1 << end << "06-Jan-03    8:34:05 AM";
    // The order of the parts changes here as well as the month's name: year, month, day, so 03 is
    // the year and 06 the day.
    QTest::newRow("Tokyo ja_JP") << "Asia/Tokyo"
                                 << "ja_JP" << 0 << end << "03-1月-06    08:04:05";
}

void TestRemainingTime::endTimeText() {
    QFETCH(QString, zone);
    QFETCH(QString, locale);
    QFETCH(int, clock);
    QFETCH(QDateTime, end);
    Fixture f(zone, locale, utc(2003, 1, 1, 0, 0), clock);
    QTEST(General::FormatItemEndTime(f.t.ctx, end.toMSecsSinceEpoch()), "text");
}

void TestRemainingTime::endTimeReadsBackInEveryZoneAndLocale_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("locale");
    // Five zones by six locales give 30 rows, each named after its pair so that a failure tells
    // which one broke.
    for (const char* zone : {"America/Los_Angeles", "UTC", "Asia/Kolkata", "Australia/Darwin", "Asia/Tokyo"})
        for (const char* locale : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "vi_VN"})
            QTest::addRow("%s %s", zone, locale) << zone << locale;
}

void TestRemainingTime::endTimeReadsBackInEveryZoneAndLocale() {
    QFETCH(QString, zone);
    QFETCH(QString, locale);
    // With the clock in February the January end is past and the others lie ahead, so reading must
    // not depend on the end being in the future. The text has only two digits for the year, and
    // the full instant must still come back.
    const QDateTime now = utc(2024, 2, 20, 12, 0);
    // Both clocks are forced in turn, so every locale is also read with the clock that is not its
    // own.
    for (int clock : {1, 2}) {
        Fixture f(zone, locale, now, clock);
        // One end time in each month, at hours around noon and midnight.
        for (int month = 1; month <= 12; ++month) {
            // The hours are UTC and land elsewhere locally: 11:07 on 28 January is 3:07 AM in Los
            // Angeles and 8:07 PM in Tokyo. Day 28 exists in every month and misses the nights
            // when Los Angeles changes its clock, so each text has one reading. At 23:07 on 28
            // February it is already the 29th in the Asian zones, which covers the leap day.
            for (int hour : {0, 11, 12, 23}) {
                const qint64 end = utc(2024, month, 28, hour, 7, 9).toMSecsSinceEpoch();
                const QString text = General::FormatItemEndTime(f.t.ctx, end);
                QCOMPARE(General::ReadItemEndTime(f.t.ctx, text), std::optional<qint64>(end));
            }
        }
    }
}

// Texts stay in the list when the user changes the clock setting, so a text written with one clock
// must read under the other. It is tried both ways, with 22:30:15 UTC being 2:30:15 PM or 14:30:15
// in Los Angeles.
void TestRemainingTime::clockSwitchStillReads() {
    Fixture f("America/Los_Angeles", "en_US", utc(2024, 2, 20, 12, 0), 1);
    const qint64 end = utc(2024, 2, 21, 22, 30, 15).toMSecsSinceEpoch();
    const QString twelve = General::FormatItemEndTime(f.t.ctx, end);
    QCOMPARE(twelve, "Feb-21-24    2:30:15 PM");
    // Changes the clock of a context already loaded, without building a new fixture.
    General::ApplyTimeFormat(f.t.ctx, 2);
    const QString twentyFour = General::FormatItemEndTime(f.t.ctx, end);
    QCOMPARE(twentyFour, "Feb-21-24    14:30:15");
    QCOMPARE(General::ReadItemEndTime(f.t.ctx, twelve), std::optional<qint64>(end));
    General::ApplyTimeFormat(f.t.ctx, 1);
    QCOMPARE(General::ReadItemEndTime(f.t.ctx, twentyFour), std::optional<qint64>(end));
}

void TestRemainingTime::remainingSeconds_data() {
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<int>("secs");
    const qint64 base = utc(2024, 2, 20, 12, 0).toMSecsSinceEpoch();
    QTest::newRow("at the end") << base << base << 0;
    QTest::newRow("one second before") << base << base + 1000 << 1;
    // The seconds are rounded up, before and after the end alike: 2.5 seconds left count as 3,
    // half a second past the end as 0, and 1.5 seconds past as -1. An item therefore turns
    // negative only a full second after its end.
    QTest::newRow("part of a second before rounds up") << base + 500 << base + 3000 << 3;
    QTest::newRow("a day before") << base << base + 86'400'000 << 86400;
    QTest::newRow("part of a second after") << base + 500 << base << 0;
    QTest::newRow("a second and a half after") << base + 1500 << base << -1;
    QTest::newRow("an hour after") << base + 3'600'000 << base << -3600;
}

void TestRemainingTime::remainingSeconds() {
    QFETCH(qint64, nowMs);
    QFETCH(qint64, endMs);
    Fixture f("America/Los_Angeles", "en_US", utc(2024, 2, 20, 12, 0));
    f.setEnd(endMs);
    // The clock moves only after the end is stored, so the same text is read at the row's own
    // moment, which may be past the end.
    f.t.clock.setUtc(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC));
    QTEST(int(f.remainSecs()), "secs");
}

void TestRemainingTime::acrossDaylightSavingChanges_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("endText");
    // 00:30 PST; three hours later it is 04:30 PDT.
    QTest::newRow("spring forward") << utc(2024, 3, 10, 8, 30) << "Mar-10-24    4:30:00 AM";
    // 00:30 PDT; three hours later it is 02:30 PST.
    QTest::newRow("fall back") << utc(2024, 11, 3, 7, 30) << "Nov-03-24    2:30:00 AM";
}

void TestRemainingTime::acrossDaylightSavingChanges() {
    QFETCH(QDateTime, now);
    Fixture f("America/Los_Angeles", "en_US", now);
    // Three hours of elapsed time, not of wall clock. The local time moves on by four hours in
    // spring and by two in autumn, yet 10800 seconds must remain in both. The autumn end, 2:30 AM,
    // lies after the repeated hour and so has only one reading.
    f.setEnd(now.toMSecsSinceEpoch() + 3 * 3'600'000);
    QTEST(f.t.ctx.items.AucItems[1].EndTime, "endText");
    QCOMPARE(f.remainSecs(), 3 * 3600);
    QCOMPARE(Get_Remaining_Time(f.t.ctx, 1), "03:00:00");
}

void TestRemainingTime::unreadableEndTime_data() {
    QTest::addColumn<QString>("endTime");
    QTest::newRow("empty") << "";
    QTest::newRow("no blank") << "Jan-05-03";
    QTest::newRow("no date") << "soon    3:04:05 PM";
    // A date without a readable time is refused as a whole; it is not taken as midnight of that
    // day.
    QTest::newRow("no time") << "Jan-05-03    later";
}

void TestRemainingTime::unreadableEndTime() {
    QFETCH(QString, endTime);
    Fixture f("UTC", "en_US", utc(2003, 1, 1, 0, 0));
    f.t.ctx.items.AucItems[1].EndTime = endTime;
    QCOMPARE(General::ReadItemEndTime(f.t.ctx, endTime), std::nullopt);
    // Unknown is a value of its own, so callers can tell it from an ended item's zero or negative
    // seconds. The text makes no such difference and says "Closed" for both.
    QCOMPARE(f.remainSecs(), RemainSecsUnknown);
    QCOMPARE(Get_Remaining_Time(f.t.ctx, 1), "Closed");
    // An index outside the list is unknown too.
    Get_Remaining_Secs(f.t.ctx, 5);
    QCOMPARE(f.t.ctx.items.RemainSecs, RemainSecsUnknown);
    // A negative index gets the same answer as an unreadable end.
    QCOMPARE(Get_Remaining_Time(f.t.ctx, -1), "Closed");
}

void TestRemainingTime::remainingTimeText_data() {
    QTest::addColumn<qint64>("spanSecs");
    QTest::addColumn<QString>("dayWord");
    QTest::addColumn<QString>("text");
    // Zero seconds already count as closed, so the last text before that is 00:00:01.
    QTest::newRow("at the end") << qint64(0) << "Day"
                                << "Closed";
    QTest::newRow("one second") << qint64(1) << "Day"
                                << "00:00:01";
    QTest::newRow("five seconds") << qint64(5) << "Day"
                                  << "00:00:05";
    QTest::newRow("under an hour") << qint64(3599) << "Day"
                                   << "00:59:59";
    QTest::newRow("one day") << qint64(86400) << "Day"
                             << "1 Day 00:00:00";
    // The span is 273906 seconds. Whole days are taken off first (3 times 86400), and the
    // remaining 14706 seconds give 04:05:06, so the hours stay below 24.
    QTest::newRow("days and time") << qint64(3 * 86400 + 4 * 3600 + 5 * 60 + 6) << "Day"
                                   << "3 Day 04:05:06";
    // The word is put in as it stands, and the rows use the same one for one day and for several.
    QTest::newRow("word of the site") << qint64(2 * 86400 + 59) << "Tage"
                                      << "2 Tage 00:00:59";
    QTest::newRow("ended") << qint64(-10) << "Day"
                           << "Closed";
}

void TestRemainingTime::remainingTimeText() {
    QFETCH(qint64, spanSecs);
    QFETCH(QString, dayWord);
    const QDateTime now = utc(2024, 2, 20, 12, 0);
    Fixture f("Asia/Kolkata", "en_GB", now);
    f.t.ctx.items.DayWord = dayWord;
    f.setEnd(now.toMSecsSinceEpoch() + spanSecs * 1000);
    // Get_Remaining_Time must leave RemainSecs as it was, since that field carries the answer of
    // Get_Remaining_Secs. None of the rows has a span of 42 seconds, so a stray write would show.
    const qint32 before = f.t.ctx.items.RemainSecs = 42;
    QTEST(Get_Remaining_Time(f.t.ctx, 1), "text");
    QCOMPARE(f.t.ctx.items.RemainSecs, before);
}

// In the repeated hour two instants share one text, so each row gives both the true end and the
// one read back from the text. For 1:30 AM in Los Angeles these are 08:30 UTC (PDT) and 09:30 UTC
// (PST). The text names no zone, and the earlier one is taken.
void TestRemainingTime::fallBackNight_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("stamp");     // the end as the site's page gives it
    QTest::addColumn<QDateTime>("end");     // the instant it stands for
    QTest::addColumn<QString>("text");      // EndTime as stored
    QTest::addColumn<QDateTime>("restart"); // the instant read back from the text alone
    QTest::addColumn<bool>("uncertain");

    // Los Angeles goes back from 02:00 PDT to 01:00 PST on 3 November 2024.
    const QDateTime la = utc(2024, 11, 2, 12, 0);
    QTest::newRow("LA, hour before") << "America/Los_Angeles" << la << "Nov-03-24 00:30:00 PDT"
                                     << utc(2024, 11, 3, 7, 30) << "Nov-03-24    12:30:00 AM"
                                     << utc(2024, 11, 3, 7, 30) << false;
    QTest::newRow("LA, repeated hour, first")
        << "America/Los_Angeles" << la << "Nov-03-24 01:30:00 PDT" << utc(2024, 11, 3, 8, 30)
        << "Nov-03-24    1:30:00 AM" << utc(2024, 11, 3, 8, 30) << true;
    QTest::newRow("LA, repeated hour, second")
        << "America/Los_Angeles" << la << "Nov-03-24 01:30:00 PST" << utc(2024, 11, 3, 9, 30)
        << "Nov-03-24    1:30:00 AM" << utc(2024, 11, 3, 8, 30) << true;
    // At 02:00 PDT the clock falls to 01:00, so 2:30 comes only once that night, in PST, and is
    // certain again.
    QTest::newRow("LA, hour after") << "America/Los_Angeles" << la << "Nov-03-24 02:30:00 PST"
                                    << utc(2024, 11, 3, 10, 30) << "Nov-03-24    2:30:00 AM"
                                    << utc(2024, 11, 3, 10, 30) << false;
    // Berlin goes back from 03:00 CEST to 02:00 CET on 27 October 2024; the site is on PDT.
    const QDateTime be = utc(2024, 10, 26, 12, 0);
    QTest::newRow("Berlin, hour before")
        << "Europe/Berlin" << be << "Oct-26-24 16:30:00 PDT" << utc(2024, 10, 26, 23, 30)
        << "Oct-27-24    1:30:00 AM" << utc(2024, 10, 26, 23, 30) << false;
    QTest::newRow("Berlin, repeated hour, first")
        << "Europe/Berlin" << be << "Oct-26-24 17:30:00 PDT" << utc(2024, 10, 27, 0, 30)
        << "Oct-27-24    2:30:00 AM" << utc(2024, 10, 27, 0, 30) << true;
    QTest::newRow("Berlin, repeated hour, second")
        << "Europe/Berlin" << be << "Oct-26-24 18:30:00 PDT" << utc(2024, 10, 27, 1, 30)
        << "Oct-27-24    2:30:00 AM" << utc(2024, 10, 27, 0, 30) << true;
    QTest::newRow("Berlin, hour after")
        << "Europe/Berlin" << be << "Oct-26-24 19:30:00 PDT" << utc(2024, 10, 27, 2, 30)
        << "Oct-27-24    3:30:00 AM" << utc(2024, 10, 27, 2, 30) << false;
}

void TestRemainingTime::fallBackNight() {
    QFETCH(QString, zone);
    QFETCH(QDateTime, now);
    QFETCH(QString, stamp);
    QFETCH(QDateTime, end);
    QFETCH(QString, text);
    QFETCH(QDateTime, restart);
    QFETCH(bool, uncertain);
    Fixture f(zone, QStringLiteral("en_US"), now);
    Context& ctx = f.t.ctx;
    General::GetTimeZone(ctx);
    // The end is read from the page's title, where the stamp names its zone; that is what tells
    // the two 1:30s apart.
    PageChannelProbe::holdPage(
        ctx, QStringLiteral("<html><head><title>eBay item 1 (Ends ") + stamp +
                 QStringLiteral(") - Lamp</title></head><body><b>Description</b></body></html>"));
    QCOMPARE(GetItemDateTitle(ctx), QStringLiteral("OK"));
    QCOMPARE(ctx.items.ParsedEndTime, text);

    // After the parse: the page's own instant.
    AuctionItem& item = ctx.items.AucItems[1];
    item.ItemNum = QStringLiteral("1001");
    // Passing the instant along with the text keeps what the text loses. For the second 1:30 in
    // Los Angeles 77400 seconds remain, where the text alone would give 73800, an hour less.
    General::SetItemEnd(ctx, item, ctx.items.ParsedEndTime, ctx.items.ParsedEndUtcMs);
    const qint64 secs = now.secsTo(end);
    QCOMPARE(f.remainSecs(), qint32(secs));
    QVERIFY(!General::ItemEnd(ctx, item).uncertain);

    // After a restart only the text is left: the earlier reading, said to be uncertain when the
    // text has two.
    Save_Auction_Items(ctx, false);
    // Leaves only the unused slot 0, so the item and its kept instant are gone and whatever comes
    // back was read from the saved list. The item reference above belongs to the old list, hence
    // the fresh lookups below.
    ctx.items.AucItems = AuctionItemList(1);
    Load_Auction_Items(ctx);
    QCOMPARE(ctx.items.ItemCount, qint16(1));
    QCOMPARE(ctx.items.AucItems[1].EndTime, text);
    QCOMPARE(f.remainSecs(), qint32(now.secsTo(restart)));
    const EndInstant& read = General::ItemEnd(ctx, ctx.items.AucItems[1]);
    QCOMPARE(read.uncertain, uncertain);
    QVERIFY(!read.fromPage);
    // The later reading is checked only where the text has two; both zones go back by one hour.
    if (uncertain) QCOMPARE(read.laterUtcMs - read.utcMs, qint64(3'600'000));
}

void TestRemainingTime::theInstantFollowsTheText() {
    // Whoever writes EndTime, the remaining time follows the text, not an instant kept from before.
    Fixture f(QStringLiteral("America/Los_Angeles"), QStringLiteral("en_US"), utc(2025, 3, 1, 12, 0));
    const qint64 now = f.t.clock.nowUtcMs();
    AuctionItem& item = f.t.ctx.items.AucItems[1];
    General::SetItemEnd(f.t.ctx, item, General::FormatItemEndTime(f.t.ctx, now + 90'000), now + 90'000);
    QCOMPARE(f.remainSecs(), 90);
    // Writes the text without SetItemEnd, so the instant kept for 90 seconds is still there but no
    // longer matches and must be passed over.
    f.setEnd(now + 3'600'000);
    QCOMPARE(f.remainSecs(), 3600);
    // An instant that is not the text's is not taken.
    General::SetItemEnd(f.t.ctx, item, General::FormatItemEndTime(f.t.ctx, now + 60'000), now + 7'000);
    // The text says 60 seconds and the instant handed in with it says 7; the text wins.
    QCOMPARE(f.remainSecs(), 60);
    // An unreadable text gives unknown, not the seconds of the last good one.
    item.EndTime = QStringLiteral("not a time");
    QCOMPARE(f.remainSecs(), RemainSecsUnknown);
}

// Runs without an application object, so a test added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestRemainingTime)
#include "tst_remainingtime.moc"
