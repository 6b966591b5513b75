/*
 * Runs the time and locale functions of General against a TestContext with a chosen time zone,
 * QLocale and clock, so that results do not depend on the machine's own settings. A slot ending in
 * _data fills a table, and the slot of the same name without the suffix runs once per row. The
 * functions share ctx.items: the zone queries write the zone state there, and LoadLocaleValues
 * writes the separators and the date and time pictures. The last test follows the whole path, from
 * a Pacific wall time to an instant, to local text and back.
 */
#include "TestContext.h"
#include "items/GeneralTime.h"
#include "items/RemainingTime.h"

#include <QTest>

namespace {
// The tests of Pacific times also use this just to carry a date and a time in one table cell;
// there only date() and time() are read and the UTC mark means nothing.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}
} // namespace

// QTest finds the slots by name and pairs a _data slot with its test, so the two must be renamed
// together.
class TestGeneralTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pacificOffsetFromBias_data();
    void pacificOffsetFromBias();
    void getTimeZone_data();
    void getTimeZone();
    void failedZoneQueryKeepsName();
    void localeQueries();
    void numberSignsTheListFileHolds_data();
    void numberSignsTheListFileHolds();
    void localeStringForOtherLocaleIds();
    void itemDateFormat_data();
    void itemDateFormat();
    void monthFromName_data();
    void monthFromName();
    void timeFormatRule_data();
    void timeFormatRule();
    void loadLocaleValues();
    void loadLocaleValuesDefaults();
    void formatLongDate();
    void pacificToInstant_data();
    void pacificToInstant();
    void pacificToInstantRefreshesZoneState();
    void pacificTimeShownLocally_data();
    void pacificTimeShownLocally();
};

// Bias is in minutes west of UTC, so the offset is (480 - bias) / 60 hours: 300 gives 180 / 60 =
// 3. Half hours land on the even hour: -330 gives 13.5 and then 14, -570 gives 17.5 and then 18,
// but 210 gives 4.5 and then 4. Rounding halves upwards would break that last row.
void TestGeneralTime::pacificOffsetFromBias_data() {
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("hours");
    for (const auto& [bias, hours] : std::initializer_list<std::pair<int, int>>{
             {480, 0}, {420, 1}, {300, 3}, {0, 8}, {-60, 9}, {-330, 14}, {-345, 14}, {-570, 18}, {210, 4}})
        QTest::addRow("bias %d", bias) << bias << hours;
}

void TestGeneralTime::pacificOffsetFromBias() {
    QFETCH(int, bias);
    QTEST(int(General::PacificOffsetForBias(bias)), "hours");
}

// State is 1 in standard time, 2 in daylight time and 0 for a zone without daylight saving.
void TestGeneralTime::getTimeZone_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("name");
    const QDateTime winter = utc(2024, 1, 15, 12, 0), summer = utc(2024, 7, 1, 12, 0);
    QTest::newRow("Los Angeles winter")
        << "America/Los_Angeles" << winter << 1 << 0 << "Pacific Standard Time";
    // Summer changes the state and the name but not the offset, which rests on the standard bias:
    // 480 gives 0 here too, not the 1 that a bias of 420 would give.
    QTest::newRow("Los Angeles summer")
        << "America/Los_Angeles" << summer << 2 << 0 << "Pacific Daylight Time";
    QTest::newRow("Kolkata") << "Asia/Kolkata" << summer << 0 << 14 << "India Standard Time";
    QTest::newRow("Darwin") << "Australia/Darwin" << summer << 0 << 18 << "Australian Central Standard Time";
    QTest::newRow("Tokyo") << "Asia/Tokyo" << summer << 0 << 17 << "Japan Standard Time";
    QTest::newRow("UTC") << "UTC" << summer << 0 << 8 << "UTC";
}

void TestGeneralTime::getTimeZone() {
    QFETCH(QString, zone);
    QFETCH(QDateTime, now);
    TestContext t(QTimeZone(zone.toLatin1()));
    // Must precede GetTimeZone, since the state depends on the current instant: the two Los
    // Angeles rows differ in nothing else.
    t.clock.setUtc(now);
    General::GetTimeZone(t.ctx);
    QTEST(int(t.ctx.items.TimeZoneState), "state");
    QTEST(int(t.ctx.items.PacificOffsetHours), "offset");
    QTEST(t.ctx.items.TimeZoneName, "name");
}

void TestGeneralTime::failedZoneQueryKeepsName() {
    // An unknown zone id makes an invalid QTimeZone, so the query fails. The offset is still
    // worked out, from the bias already stored: (480 + 60) / 60 = 9.
    TestContext t(QTimeZone("No/Such_Zone"));
    t.ctx.items.TimeZoneName = "Earlier";
    t.ctx.items.TZInfo.Bias = -60;
    General::GetTimeZone(t.ctx);
    QCOMPARE(t.ctx.items.TimeZoneState, -1);
    QCOMPARE(t.ctx.items.TimeZoneName, "Earlier");
    QCOMPARE(t.ctx.items.PacificOffsetHours, 9);
}

// Numeric settings come back as text. Date order "1" is day first; time format "1" is the 24-hour
// clock and "0" the 12-hour one.
void TestGeneralTime::localeQueries() {
    TestContext t(QTimeZone::utc(), QLocale("de_DE"));
    QCOMPARE(General::GetLocaleCountry(t.ctx), "Germany");
    QCOMPARE(General::GetLocaleDateOrder(t.ctx), "1");
    QCOMPARE(General::GetLocaleDecimal(t.ctx), ",");
    QCOMPARE(General::GetLocaleThousand(t.ctx), ".");
    QCOMPARE(General::GetLocaleTimeFormat(t.ctx), "1");
    TestContext us;
    QCOMPARE(General::GetLocaleTimeFormat(us.ctx), "0");
}

// Locale id 0 means the context's own locale. Another id picks its locale regardless of the
// context, so 1031 gives the German comma under en_US.
void TestGeneralTime::localeStringForOtherLocaleIds() {
    TestContext t; // en_US
    using namespace WinLocale;
    QCOMPARE(General::GetLocaleString(t.ctx, 0, LOCALE_SENGCOUNTRY), "United States");
    QCOMPARE(General::GetLocaleString(t.ctx, 1033, LOCALE_SDECIMAL), ".");
    QCOMPARE(General::GetLocaleString(t.ctx, 1031, LOCALE_SDECIMAL), ",");
    QCOMPARE(General::GetLocaleString(t.ctx, 1036, LOCALE_SENGCOUNTRY), "France");
    // An unknown locale id and an unknown query both give an empty string, with no fallback to the
    // context's locale. QString holds null and empty equal, so either passes.
    QCOMPARE(General::GetLocaleString(t.ctx, 9999, LOCALE_SDECIMAL), QString());
    QCOMPARE(General::GetLocaleString(t.ctx, 0, 0xFFFF), QString());
}

// DateOrder decides where month, day and year stand, while the locale's short date supplies the
// sign between them. That is why de_DE with order 0 gives mmm.dd.yy, with its dots kept.
void TestGeneralTime::itemDateFormat_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("picture");
    QTest::newRow("en_US") << "en_US" << 0 << "mmm-dd-yy";
    QTest::newRow("de_DE dots") << "de_DE" << 1 << "dd.mmm.yy";
    QTest::newRow("ja_JP slash becomes dash") << "ja_JP" << 2 << "yy-mmm-dd";
    QTest::newRow("en_GB") << "en_GB" << 1 << "dd-mmm-yy";
    QTest::newRow("nl_NL dashes") << "nl_NL" << 1 << "dd-mmm-yy";
    QTest::newRow("dots with month first") << "de_DE" << 0 << "mmm.dd.yy";
    // An order other than 0, 1 or 2 has no picture of its own, so the locale's short date comes
    // back unchanged.
    QTest::newRow("other order keeps short date") << "de_DE" << 7 << "dd.MM.yyyy";
}

void TestGeneralTime::itemDateFormat() {
    QFETCH(QString, locale);
    QFETCH(int, order);
    TestContext t(QTimeZone::utc(), QLocale(locale));
    // Set directly, without LoadLocaleValues, so that an order foreign to the locale can be tried.
    t.ctx.items.DateOrder = order;
    QTEST(General::GetItemDateFormat(t.ctx), "picture");
}

void TestGeneralTime::monthFromName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("month");
    // Months are tried from January on, not in the order of the text, so Jan is found although Mar
    // stands first.
    QTest::newRow("calendar order wins") << "Mar/Jan"
                                         << "1";
    QTest::newRow("short name") << "Sept-05"
                                << "9";
    // Full names are tried before short ones. May is a full name, so it beats the short Jan, which
    // would win by calendar order alone.
    QTest::newRow("full name first") << "May Jan"
                                     << "5";
    QTest::newRow("weekday") << "Mon"
                             << "";
    QTest::newRow("any case") << "DECEMBER 14"
                              << "12";
    QTest::newRow("time page") << "Tuesday, December 14, 2004 10:15:30 PST"
                               << "12";
    QTest::newRow("empty") << ""
                           << "";
}

void TestGeneralTime::monthFromName() {
    QFETCH(QString, text);
    TestContext t;
    QTEST(General::MonthFromName(t.ctx, text), "month");
}

// Setting 0 follows the locale's clock, 1 forces 12 hours and 2 forces 24. The stored mode is the
// outcome, 1 for 12 hours and 2 for 24, so a setting of 0 ends as one of these.
void TestGeneralTime::timeFormatRule_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("picture");
    QTest::newRow("auto, 12-hour locale") << "en_US" << 0 << 1 << "h:mm:ss AM/PM";
    QTest::newRow("auto, 24-hour locale") << "de_DE" << 0 << 2 << "hh:mm:ss";
    QTest::newRow("24 chosen") << "en_US" << 2 << 2 << "hh:mm:ss";
    QTest::newRow("12 chosen") << "de_DE" << 1 << 1 << "h:mm:ss AM/PM";
    QTest::newRow("unknown value is auto") << "en_US" << 7 << 1 << "h:mm:ss AM/PM";
}

void TestGeneralTime::numberSignsTheListFileHolds_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("thousands");
    QTest::newRow("en_US") << "en_US"
                           << "."
                           << ",";
    QTest::newRow("de_DE") << "de_DE"
                           << ","
                           << ".";
    // Qt gives the narrow no-break space; Windows-1252 has only the no-break space.
    QTest::newRow("fr_FR") << "fr_FR"
                           << "," << QStringLiteral("\u00A0");
    // The right single quotation mark is in the code page: kept.
    QTest::newRow("de_CH") << "de_CH"
                           << "." << QStringLiteral("\u2019");
    // The Arabic separators U+066B and U+066C are not in Windows-1252, so a plain comma and
    // apostrophe are expected in their place.
    QTest::newRow("ar_EG") << "ar_EG"
                           << ","
                           << "'";
}

// The signs are what the list file can hold, as queried and as loaded at start-up.
void TestGeneralTime::numberSignsTheListFileHolds() {
    QFETCH(QString, locale);
    QFETCH(QString, decimal);
    QFETCH(QString, thousands);
    TestContext t(QTimeZone::utc(), QLocale(locale));
    // The queries run before the load, which shows that they do not need the values it stores.
    QCOMPARE(General::GetLocaleDecimal(t.ctx), decimal);
    QCOMPARE(General::GetLocaleThousand(t.ctx), thousands);
    General::LoadLocaleValues(t.ctx);
    QCOMPARE(t.ctx.items.DecimalSep, decimal);
    QCOMPARE(t.ctx.items.ThousandsSep, thousands);
}

void TestGeneralTime::timeFormatRule() {
    QFETCH(QString, locale);
    QFETCH(int, setting);
    TestContext t(QTimeZone::utc(), QLocale(locale));
    General::ApplyTimeFormat(t.ctx, setting);
    QTEST(int(t.ctx.items.TimeFormatMode), "mode");
    QTEST(t.ctx.items.TimeFormatStr, "picture");
}

void TestGeneralTime::loadLocaleValues() {
    TestContext t(QTimeZone("Europe/Berlin"), QLocale("de_DE"));
    // The settings must be written before the load, which copies them into ctx.items. TimeFormat 1
    // overrules the locale: German left on automatic would give mode 2.
    t.settings.setValue("TQRev12", "Locale", "Currency", "EUR");
    t.settings.setValue("TQRev12", "Locale", "Day", "Tage");
    t.settings.setValue("TQRev12", "Locale", "TimeFormat", "1");
    General::LoadLocaleValues(t.ctx);
    const ItemsState& s = t.ctx.items;
    QCOMPARE(s.DateOrder, 1);
    QCOMPARE(s.DecimalSep, ",");
    QCOMPARE(s.ThousandsSep, ".");
    QCOMPARE(s.ItemDateFmt, "dd.mmm.yy");
    QCOMPARE(s.CurrencyPrefix, "EUR");
    QCOMPARE(s.DayWord, "Tage");
    QCOMPARE(s.TimeFormatMode, 1);
    QCOMPARE(s.TimeFormatStr, "h:mm:ss AM/PM");
}

// With no settings written, the currency prefix and the day word have fixed defaults whatever the
// locale, while the date order, date picture and clock still follow ja_JP.
void TestGeneralTime::loadLocaleValuesDefaults() {
    TestContext t(QTimeZone::utc(), QLocale("ja_JP"));
    General::LoadLocaleValues(t.ctx);
    const ItemsState& s = t.ctx.items;
    QCOMPARE(s.DateOrder, 2);
    QCOMPARE(s.ItemDateFmt, "yy-mmm-dd");
    QCOMPARE(s.CurrencyPrefix, "US");
    QCOMPARE(s.DayWord, "Day");
    QCOMPARE(s.TimeFormatMode, 2);
    QCOMPARE(s.TimeFormatStr, "hh:mm:ss");
}

void TestGeneralTime::formatLongDate() {
    TestContext t;
    t.clock.setUtc(utc(2004, 12, 1, 0, 0));
    using namespace WinLocale;
    // The date may be a QDate or text, and text may be ISO, month/day/year or the item date form
    // mmm-dd-yy.
    QCOMPARE(General::FormatLongDate(t.ctx, QDate(2004, 12, 14), 0, DATE_LONGDATE),
             "Tuesday, December 14, 2004");
    QCOMPARE(General::FormatLongDate(t.ctx, QStringLiteral("2004-12-14"), 0, DATE_LONGDATE),
             "Tuesday, December 14, 2004");
    QCOMPARE(General::FormatLongDate(t.ctx, QStringLiteral("12/14/2004"), 0, DATE_LONGDATE),
             "Tuesday, December 14, 2004");
    QCOMPARE(General::FormatLongDate(t.ctx, QStringLiteral("Dec-14-04"), 0, DATE_LONGDATE),
             "Tuesday, December 14, 2004");
    QCOMPARE(General::FormatLongDate(t.ctx, QDate(2004, 12, 14), 0, DATE_SHORTDATE), "12/14/2004");
    QCOMPARE(General::FormatLongDate(t.ctx, QDate(2004, 12, 14), 1031, DATE_LONGDATE),
             "Dienstag, 14. Dezember 2004");
    // A bad locale id and text that is no date give the same empty result, so a caller cannot tell
    // them apart.
    QCOMPARE(General::FormatLongDate(t.ctx, QDate(2004, 12, 14), 9999, DATE_LONGDATE), QString());
    QCOMPARE(General::FormatLongDate(t.ctx, QStringLiteral("someday"), 0, DATE_LONGDATE), QString());
}

// PST is 8 hours behind UTC and PDT 7, so 10:15:30 becomes 18:15:30 or 17:15:30. An invalid
// QDateTime in the instant column means that no result is expected.
void TestGeneralTime::pacificToInstant_data() {
    QTest::addColumn<QString>("zoneWord");
    QTest::addColumn<QDateTime>("pacific");
    QTest::addColumn<QDateTime>("instant");
    QTest::newRow("PST") << "PST" << utc(2004, 12, 14, 10, 15, 30) << utc(2004, 12, 14, 18, 15, 30);
    QTest::newRow("PDT") << "PDT" << utc(2004, 7, 14, 10, 15, 30) << utc(2004, 7, 14, 17, 15, 30);
    QTest::newRow("small letters") << "pdt" << utc(2004, 7, 14, 10, 15, 30) << utc(2004, 7, 14, 17, 15, 30);
    QTest::newRow("across midnight") << "PST" << utc(2004, 12, 31, 23, 59, 59) << utc(2005, 1, 1, 7, 59, 59);
    QTest::newRow("other zone word") << "EST" << utc(2004, 7, 14, 10, 15, 30) << QDateTime();
}

void TestGeneralTime::pacificToInstant() {
    QFETCH(QString, zoneWord);
    QFETCH(QDateTime, pacific);
    QFETCH(QDateTime, instant);
    // Tokyo is 17 hours ahead of Pacific standard time, so a conversion that mixed in the local
    // zone would miss the expected instants.
    TestContext t(QTimeZone("Asia/Tokyo"));
    const auto got = General::PacificToInstant(t.ctx, pacific.date(), pacific.time(), zoneWord);
    // Presence is compared first, so the EST row passes only if nothing is returned. A value is
    // then compared in milliseconds since the epoch.
    QCOMPARE(got.has_value(), instant.isValid());
    if (got) QCOMPARE(*got, instant.toMSecsSinceEpoch());
}

// The conversion also updates the stored zone state and bias, but unlike GetTimeZone it leaves the
// name alone. 99 and "Untouched" are markers that show which fields were written. The bias is 480
// even in July, because daylight time shows in the state only.
void TestGeneralTime::pacificToInstantRefreshesZoneState() {
    TestContext t(QTimeZone("America/Los_Angeles"));
    t.clock.setUtc(utc(2024, 7, 1, 12, 0));
    t.ctx.items.TimeZoneState = 99;
    t.ctx.items.TimeZoneName = "Untouched";
    General::PacificToInstant(t.ctx, QDate(2024, 7, 5), QTime(12, 0), "PDT");
    QCOMPARE(t.ctx.items.TimeZoneState, 2);
    QCOMPARE(t.ctx.items.TZInfo.Bias, 480);
    QCOMPARE(t.ctx.items.TimeZoneName, "Untouched");
}

// The site's time as the local end-time text: the zone rules at the instant decide, not the
// zone's state at the moment of reading, and half-hour zones keep their half hour.
void TestGeneralTime::pacificTimeShownLocally_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("zoneWord");
    QTest::addColumn<QDateTime>("pacific");
    QTest::addColumn<QString>("endTime");
    const QDateTime winter = utc(2024, 1, 15, 12, 0), summer = utc(2024, 7, 1, 12, 0);
    QTest::newRow("Los Angeles PST") << "America/Los_Angeles" << winter << "PST"
                                     << utc(2024, 1, 20, 12, 34, 56) << "Jan-20-24    12:34:56 PM";
    // 12:00 PDT is 19:00 UTC, and Los Angeles is 7 hours behind in July, so noon comes out again.
    // The 8 hours in force at the time of reading would give 11:00:00 AM.
    QTest::newRow("summer end read in winter")
        << "America/Los_Angeles" << winter << "PDT" << utc(2024, 7, 5, 12, 0) << "Jul-05-24    12:00:00 PM";
    QTest::newRow("winter end read in summer")
        << "America/Los_Angeles" << summer << "PST" << utc(2024, 12, 5, 12, 0) << "Dec-05-24    12:00:00 PM";
    QTest::newRow("Tokyo, no daylight saving, PDT")
        << "Asia/Tokyo" << summer << "PDT" << utc(2024, 7, 5, 12, 0) << "Jul-06-24    4:00:00 AM";
    // 10:15:30 PST is 18:15:30 UTC, and 5:30 more makes 23:45:30. The rounded offset of 14 hours
    // would give 00:15:30 on the next day.
    QTest::newRow("Kolkata half hour")
        << "Asia/Kolkata" << winter << "PST" << utc(2004, 12, 14, 10, 15, 30) << "Dec-14-04    11:45:30 PM";
    QTest::newRow("Darwin half hour")
        << "Australia/Darwin" << winter << "PDT" << utc(2024, 7, 5, 12, 0) << "Jul-06-24    4:30:00 AM";
    QTest::newRow("UTC") << "UTC" << winter << "PST" << utc(2024, 1, 20, 20, 0) << "Jan-21-24    4:00:00 AM";
}

void TestGeneralTime::pacificTimeShownLocally() {
    QFETCH(QString, zone);
    QFETCH(QDateTime, now);
    QFETCH(QString, zoneWord);
    QFETCH(QDateTime, pacific);
    TestContext t(QTimeZone(zone.toLatin1()));
    t.clock.setUtc(now);
    // Must come before the formatting, as it fills in the date and time pictures; the expected
    // texts follow the en_US ones, mmm-dd-yy and h:mm:ss AM/PM.
    General::LoadLocaleValues(t.ctx);
    const auto instant = General::PacificToInstant(t.ctx, pacific.date(), pacific.time(), zoneWord);
    // QVERIFY leaves the test on failure, so the dereference below is not reached with an empty
    // optional.
    QVERIFY(instant);
    const QString endTime = General::FormatItemEndTime(t.ctx, *instant);
    QTEST(endTime, "endTime");
    // The text names no zone, so reading it back to the same instant needs the same local rules as
    // writing it.
    QCOMPARE(General::ReadItemEndTime(t.ctx, endTime), instant);
}

// No application object is created. The moc include that follows is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestGeneralTime)
#include "tst_generaltime.moc"
