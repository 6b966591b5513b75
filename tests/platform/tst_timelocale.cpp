/*
 * Compares TimeLocale with fixed expected values and with Qt's own time zone answers. A TimeLocale
 * is built from a zone and a locale: the locale decides date and number formats, month names and
 * language ids, while the zone decides offsets, change dates and the instant a wall-clock time
 * stands for. Tests name both explicitly, so the machine's own settings don't matter, and use UTC
 * or en_US for the half that plays no part. No application object or event loop is needed.
 */
#include "platform/TimeLocale.h"

#include <QTest>

namespace {
// Besides real UTC instants, this also carries wall-clock readings in some tables, where just its
// date and time are used.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}
TimeLocale at(const char* zone, const char* locale = "en_US") {
    return TimeLocale(QTimeZone(zone), QLocale(QString::fromLatin1(locale)));
}
} // namespace

class TestTimeLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localeItems_data();
    void localeItems();
    void picturesForLogAndClock();
    void generalDateTime_data();
    void generalDateTime();
    void monthNamesForPictures();
    void windowsLocaleIds();
    void zoneQuery_data();
    void zoneQuery();
    void zoneQueryNamesAndChanges();
    void unknownZoneFailsAndKeepsRecord();
    void wallClockToInstant_data();
    void wallClockToInstant();
    void keptOffsetsMatchTheZone_data();
    void keptOffsetsMatchTheZone();
};

// In the order column 0 is month first, 1 day first and 2 year first, matching the short date of
// the row. In the clock column 0 is a 12-hour clock and 1 a 24-hour clock.
void TestTimeLocale::localeItems_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("shortDate");
    QTest::newRow("en_US") << "en_US"
                           << "United States"
                           << "0"
                           << "."
                           << ","
                           << "0"
                           << "M/d/yyyy";
    QTest::newRow("en_GB") << "en_GB"
                           << "United Kingdom"
                           << "1"
                           << "."
                           << ","
                           << "1"
                           << "dd/MM/yyyy";
    QTest::newRow("de_DE") << "de_DE"
                           << "Germany"
                           << "1"
                           << ","
                           << "."
                           << "1"
                           << "dd.MM.yyyy";
    // The French thousands separator is a narrow no-break space, given by its code because it
    // can't be told from a plain space in the source.
    QTest::newRow("fr_FR") << "fr_FR"
                           << "France"
                           << "1"
                           << "," << QString(QChar(0x202F)) << "1"
                           << "dd/MM/yyyy";
    QTest::newRow("ja_JP") << "ja_JP"
                           << "Japan"
                           << "2"
                           << "."
                           << ","
                           << "1"
                           << "yyyy/MM/dd";
    QTest::newRow("en_CA") << "en_CA"
                           << "Canada"
                           << "2"
                           << "."
                           << ","
                           << "0"
                           << "yyyy-MM-dd";
}

void TestTimeLocale::localeItems() {
    QFETCH(QString, locale);
    const TimeLocale tl(QTimeZone::utc(), QLocale(locale));
    QTEST(tl.countryName(), "country");
    QTEST(tl.dateOrder(), "order");
    QTEST(tl.decimalSeparator(), "decimal");
    QTEST(tl.thousandsSeparator(), "thousands");
    QTEST(tl.clockDigit(), "clock");
    QTEST(tl.shortDatePicture(), "shortDate");
    // The same values must come back through the numeric item ids as through the named methods.
    QTEST(tl.localeItem(WinLocale::LOCALE_IDATE), "order");
    QTEST(tl.localeItem(WinLocale::LOCALE_SSHORTDATE), "shortDate");
    // An unknown item id gives an empty string.
    QCOMPARE(tl.localeItem(0xFFFF), QString());
}

void TestTimeLocale::picturesForLogAndClock() {
    // h counts to 12 and needs the AM/PM mark tt; H counts to 24. A doubled letter pads to two
    // digits, so nine o'clock is 09 in the German picture and 9 in the Spanish one.
    QCOMPARE(at("UTC", "en_US").longTimePicture(), "h:mm:ss tt");
    QCOMPARE(at("UTC", "de_DE").longTimePicture(), "HH:mm:ss");
    QCOMPARE(at("UTC", "es_ES").longTimePicture(), "H:mm:ss");
    QCOMPARE(at("UTC", "en_US").longDatePicture(), "dddd, MMMM d, yyyy");
    QCOMPARE(at("UTC", "en_US").formatLongDate(QDate(2004, 12, 14)), "Tuesday, December 14, 2004");
}

void TestTimeLocale::generalDateTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("text");
    const QDate day(2024, 3, 10);
    QTest::newRow("en_US") << "en_US" << QDateTime(day, QTime(15, 4, 5)) << "3/10/2024 3:04:05 PM";
    QTest::newRow("en_US morning") << "en_US" << QDateTime(day, QTime(0, 0, 1)) << "3/10/2024 12:00:01 AM";
    // Exactly midnight drops the time and leaves the date alone; one second later, in the row
    // above, the time is back as 12:00:01 AM.
    QTest::newRow("en_US midnight") << "en_US" << QDateTime(day, QTime(0, 0)) << "3/10/2024";
    QTest::newRow("en_GB") << "en_GB" << QDateTime(day, QTime(15, 4, 5)) << "10/03/2024 15:04:05";
    QTest::newRow("de_DE") << "de_DE" << QDateTime(day, QTime(9, 4, 5)) << "10.03.2024 09:04:05";
    QTest::newRow("de_DE midnight") << "de_DE" << QDateTime(day, QTime(0, 0)) << "10.03.2024";
    QTest::newRow("ja_JP") << "ja_JP" << QDateTime(day, QTime(15, 4, 5)) << "2024/03/10 15時04分05秒";
}

void TestTimeLocale::generalDateTime() {
    QFETCH(QString, locale);
    QFETCH(QDateTime, local);
    // The row's date and time are already local, so the text must show them unshifted.
    QTEST(TimeLocale(QTimeZone::utc(), QLocale(locale)).formatGeneralDateTime(local), "text");
}

void TestTimeLocale::monthNamesForPictures() {
    QCOMPARE(at("UTC", "de_DE").monthShortName(3), "März");
    QCOMPARE(at("UTC", "de_DE").monthShortName(1), "Jan");
    // Short names are expected without the full stop that marks an abbreviation.
    QCOMPARE(at("UTC", "fr_FR").monthShortName(2), "févr");
    // Months count from 1 in monthShortName, while the item ids run on from January's, so December
    // is January's id plus 11.
    QCOMPARE(at("UTC", "de_DE").localeItem(WinLocale::LOCALE_SABBREVMONTHNAME1 + 11), "Dez");
    QCOMPARE(at("UTC", "de_DE").localeItem(WinLocale::LOCALE_SMONTHNAME1 + 11), "Dezember");
}

void TestTimeLocale::windowsLocaleIds() {
    QCOMPARE(at("UTC", "en_US").windowsLocaleId(), 1033u);
    QCOMPARE(at("UTC", "de_CH").windowsLocaleId(), 2055u);
    QCOMPARE(at("UTC", "es_ES").windowsLocaleId(), 3082u);
    // A locale with no id of its own gets this general value instead of a failure.
    QCOMPARE(at("UTC", "fi_FI").windowsLocaleId(), WinLocale::LOCALE_CUSTOM_UNSPECIFIED);
    // The item is the id in four hexadecimal digits: 1033 is 0409.
    QCOMPARE(at("UTC", "en_US").localeItem(WinLocale::LOCALE_ILANGUAGE), "0409");
    QCOMPARE(TimeLocale::localeForWindowsId(1031), std::optional<QLocale>(QLocale("de_DE")));
    QCOMPARE(TimeLocale::localeForWindowsId(9999), std::nullopt);
}

// The state is 0 for a zone without changes, 1 in standard time and 2 in daylight time. Biases are
// minutes to add to local time to get UTC. Los Angeles keeps 480 in summer too, and the daylight
// bias of -60 makes it 420, or seven hours behind UTC.
void TestTimeLocale::zoneQuery_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("daylightBias");
    const QDateTime winter = utc(2024, 1, 15, 12, 0), summer = utc(2024, 7, 1, 12, 0);
    QTest::newRow("Los Angeles winter") << "America/Los_Angeles" << winter << 1 << 480 << -60;
    QTest::newRow("Los Angeles summer") << "America/Los_Angeles" << summer << 2 << 480 << -60;
    QTest::newRow("Berlin summer") << "Europe/Berlin" << summer << 2 << -60 << -60;
    // January is summer in Darwin, hence the winter instant; the zone still has no daylight time.
    QTest::newRow("Darwin summer") << "Australia/Darwin" << winter << 0 << -570 << 0;
    QTest::newRow("Kolkata") << "Asia/Kolkata" << summer << 0 << -330 << 0;
    QTest::newRow("Tokyo") << "Asia/Tokyo" << summer << 0 << -540 << 0;
    QTest::newRow("UTC") << "UTC" << summer << 0 << 0 << 0;
}

void TestTimeLocale::zoneQuery() {
    QFETCH(QString, zone);
    QFETCH(QDateTime, when);
    TimeZoneRecord r;
    const qint32 state =
        TimeLocale(QTimeZone(zone.toLatin1()), QLocale("en_US")).queryTimeZone(when.toMSecsSinceEpoch(), r);
    QTEST(int(state), "state");
    QTEST(int(r.Bias), "bias");
    QTEST(int(r.DaylightBias), "daylightBias");
    // Change dates are filled in exactly when the zone has changes.
    QCOMPARE(r.StandardDate.isValid(), state != 0);
    QCOMPARE(r.DaylightDate.isValid(), state != 0);
}

void TestTimeLocale::zoneQueryNamesAndChanges() {
    TimeZoneRecord r;
    QCOMPARE(at("America/Los_Angeles").queryTimeZone(utc(2024, 1, 15, 12, 0).toMSecsSinceEpoch(), r), 1);
    QCOMPARE(r.StandardName, "Pacific Standard Time");
    QCOMPARE(r.DaylightName, "Pacific Daylight Time");
    // Both changes come at 2:00 local time: 10:00 UTC in March, while eight hours behind, and 9:00
    // UTC in November, while seven hours behind.
    QCOMPARE(r.DaylightDate.toUTC(), utc(2024, 3, 10, 10, 0));
    QCOMPARE(r.StandardDate.toUTC(), utc(2024, 11, 3, 9, 0));
    QCOMPARE(at("Asia/Kolkata").queryTimeZone(0, r), 0);
    QCOMPARE(r.StandardName, "India Standard Time");
}

void TestTimeLocale::unknownZoneFailsAndKeepsRecord() {
    TimeZoneRecord r;
    // These marker values would be lost if the failing query touched the record.
    r.Bias = 123;
    r.StandardName = "Kept";
    QCOMPARE(TimeLocale(QTimeZone("No/Such_Zone"), QLocale("en_US")).queryTimeZone(0, r), -1);
    QCOMPARE(r.Bias, 123);
    QCOMPARE(r.StandardName, "Kept");
}

// The skipped 2:30 is read with the offset before the change, eight hours, giving 10:30 UTC. The
// repeated 1:30 happens at 8:30 and again at 9:30 UTC, and the first is expected.
void TestTimeLocale::wallClockToInstant_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<QDateTime>("instant");
    QTest::newRow("Los Angeles winter")
        << "America/Los_Angeles" << utc(2024, 1, 5, 15, 4, 5) << utc(2024, 1, 5, 23, 4, 5);
    QTest::newRow("Los Angeles summer")
        << "America/Los_Angeles" << utc(2024, 7, 5, 15, 4, 5) << utc(2024, 7, 5, 22, 4, 5);
    // The skipped hour reads on the clock before the change; the repeated hour gives the earlier
    // instant, so a bid is never planned after the real end.
    QTest::newRow("skipped hour") << "America/Los_Angeles" << utc(2024, 3, 10, 2, 30)
                                  << utc(2024, 3, 10, 10, 30);
    QTest::newRow("repeated hour") << "America/Los_Angeles" << utc(2024, 11, 3, 1, 30)
                                   << utc(2024, 11, 3, 8, 30);
    QTest::newRow("Kolkata") << "Asia/Kolkata" << utc(2024, 1, 5, 5, 30) << utc(2024, 1, 5, 0, 0);
    QTest::newRow("Darwin") << "Australia/Darwin" << utc(2024, 1, 5, 9, 30) << utc(2024, 1, 5, 0, 0);
    QTest::newRow("UTC") << "UTC" << utc(2024, 1, 5, 9, 30) << utc(2024, 1, 5, 9, 30);
}

void TestTimeLocale::wallClockToInstant() {
    QFETCH(QString, zone);
    QFETCH(QDateTime, wall);
    QFETCH(QDateTime, instant);
    const TimeLocale tl(QTimeZone(zone.toLatin1()), QLocale("en_US"));
    QCOMPARE(tl.toUtcMs(wall.date(), wall.time()), std::optional<qint64>(instant.toMSecsSinceEpoch()));
    // An invalid date gives no instant rather than some default one.
    QCOMPARE(tl.toUtcMs(QDate(), wall.time()), std::nullopt);
}

void TestTimeLocale::keptOffsetsMatchTheZone_data() {
    QTest::addColumn<QString>("zone");
    QTest::newRow("Los Angeles") << "America/Los_Angeles";
    QTest::newRow("London") << "Europe/London";
    // The zones cover a change of less than an hour, a calendar day left out at the end of 2011,
    // and zones with no changes in the range.
    QTest::newRow("Lord Howe, half-hour change") << "Australia/Lord_Howe";
    QTest::newRow("Apia, a day skipped") << "Pacific/Apia";
    QTest::newRow("Kolkata, no change") << "Asia/Kolkata";
    QTest::newRow("UTC") << "UTC";
}

// The offsets kept from the zone's transitions are those the zone gives for every instant,
// right at each change, and after jumps far from the instants asked before.
void TestTimeLocale::keptOffsetsMatchTheZone() {
    QFETCH(QString, zone);
    const QTimeZone tz(zone.toLatin1());
    // One object answers for the whole list, so offsets it keeps from one instant are put to the
    // test by the next.
    const TimeLocale tl(tz, QLocale("en_US"));
    std::vector<qint64> instants;
    // A step of seven hours and 13 seconds drifts through the hours of the day and off the full
    // hour, so samples don't keep hitting the same local time.
    for (qint64 ms = utc(2009, 1, 1, 0, 0).toMSecsSinceEpoch();
         ms < utc(2013, 1, 1, 0, 0).toMSecsSinceEpoch(); ms += 3'600'000 * 7 + 13'000)
        instants.push_back(ms);
    for (const auto& t : tz.transitions(utc(2009, 1, 1, 0, 0), utc(2031, 1, 1, 0, 0)))
        for (qint64 d : {-1, 0, 1})
            instants.push_back(t.atUtc.toMSecsSinceEpoch() + d);
    // Jumps back before the sampled years, far ahead, then into their middle, so the answer can't
    // rest on the last range used.
    for (const QDateTime& far : {utc(1990, 6, 1, 12, 0), utc(2030, 6, 1, 12, 0), utc(2011, 6, 1, 12, 0)})
        instants.push_back(far.toMSecsSinceEpoch());
    for (const qint64 ms : instants) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        // Qt gives the offset in seconds, TimeLocale in milliseconds.
        QCOMPARE(tl.offsetMsAt(ms), qint64(tz.offsetFromUtc(at)) * 1000);
        QCOMPARE(tl.localYear(ms), QDateTime::fromMSecsSinceEpoch(ms, tz).date().year());
    }
}

QTEST_APPLESS_MAIN(TestTimeLocale)
#include "tst_timelocale.moc"
