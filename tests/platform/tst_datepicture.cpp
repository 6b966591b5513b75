/*
 * Checks how DatePicture writes and reads dates by a picture such as mmm-dd-yy in a given locale,
 * and clock times by one such as h:mm:ss AM/PM. Each slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name without that ending once for each row, where QFETCH takes
 * the columns by name. The current year is passed to readDate as an argument, so the readings of
 * two-digit years do not change with the day of the run. Text that cannot be read has to come back
 * as an empty optional.
 */
#include "platform/DatePicture.h"

#include <QTest>

class TestDatePicture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesAndReadsBack_data();
    void writesAndReadsBack();
    void readsOtherSpellingsOfMonths_data();
    void readsOtherSpellingsOfMonths();
    void rejectsWhatIsNoDate_data();
    void rejectsWhatIsNoDate();
    void twoDigitYearsLieNearTheCurrentYear_data();
    void twoDigitYearsLieNearTheCurrentYear();
    void writesClockPictures_data();
    void writesClockPictures();
    void readsEitherClockPicture_data();
    void readsEitherClockPicture();
    void readingsKeptApartByTextPictureAndYear();
};

void TestDatePicture::writesAndReadsBack_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US month first") << "en_US"
                                       << "mmm-dd-yy" << QDate(2003, 1, 5) << "Jan-05-03";
    // mmm stands for the locale's short month name, whatever its length, so September is the
    // four-letter Sept here.
    QTest::newRow("en_GB day first") << "en_GB"
                                     << "dd-mmm-yy" << QDate(2024, 9, 7) << "07-Sept-24";
    // The picture's own dot follows the month, so the name is written without an abbreviation dot:
    // 05.Jan.24, not 05.Jan..24.
    QTest::newRow("de_DE dots, no double dot") << "de_DE"
                                               << "dd.mmm.yy" << QDate(2024, 1, 5) << "05.Jan.24";
    QTest::newRow("de_DE umlaut") << "de_DE"
                                  << "dd.mmm.yy" << QDate(2024, 3, 5) << "05.März.24";
    // 29 February exists only in a leap year, so reading this back works only if 24 is taken as
    // 2024 before the day is checked.
    QTest::newRow("fr_FR") << "fr_FR"
                           << "dd-mmm-yy" << QDate(2024, 2, 29) << "29-févr-24";
    // The Japanese month name starts with digits itself, so the reader has to take 11月 as one name
    // and not stop at the 11.
    QTest::newRow("ja_JP year first") << "ja_JP"
                                      << "yy-mmm-dd" << QDate(2024, 11, 5) << "24-11月-05";
    QTest::newRow("ja_JP one-digit month name") << "ja_JP"
                                                << "yy.mmm.dd" << QDate(2024, 1, 31) << "24.1月.31";
    // Single letters write no leading zero, and yyyy writes the year in full: 5 January 2003 gives
    // 1/5/2003.
    QTest::newRow("Windows short date") << "en_US"
                                        << "M/d/yyyy" << QDate(2003, 1, 5) << "1/5/2003";
    // Text in single quotes is copied without the quotes, and its letters are not taken as parts
    // of the date.
    QTest::newRow("quoted literal") << "en_US"
                                    << "d 'of' MMMM yyyy" << QDate(2003, 1, 5) << "5 of January 2003";
}

void TestDatePicture::writesAndReadsBack() {
    QFETCH(QString, locale);
    QFETCH(QString, picture);
    QFETCH(QDate, date);
    QFETCH(QString, text);
    // The braces matter: with round ones this line would declare a function p that takes a
    // QLocale, not an object.
    const DatePicture p{QLocale(locale)};
    QCOMPARE(p.formatDate(date, picture), text);
    // With 2024 as the current year, 03 is read as 2003 and 24 as 2024, so the two-digit texts
    // lead back to the full dates in the table.
    QCOMPARE(p.readDate(text, picture, 2024), std::optional<QDate>(date));
}

void TestDatePicture::readsOtherSpellingsOfMonths_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("English name in German") << "de_DE"
                                            << "dd.mmm.yy"
                                            << "05.Mar.24" << QDate(2024, 3, 5);
    // The first dot ends the abbreviation and the second is the picture's separator; the reader
    // takes the name with or without its own dot.
    QTest::newRow("abbreviation dot before dot") << "de_DE"
                                                 << "dd.mmm.yy"
                                                 << "05.Jan..24" << QDate(2024, 1, 5);
    // Ignoring case has to cover the umlaut too, which folding ASCII letters alone would miss.
    QTest::newRow("any letter case") << "de_DE"
                                     << "dd.mmm.yy"
                                     << "05.MÄRZ.24" << QDate(2024, 3, 5);
    QTest::newRow("French with its dot") << "fr_FR"
                                         << "dd-mmm-yy"
                                         << "05-févr.-24" << QDate(2024, 2, 5);
    QTest::newRow("English in French") << "fr_FR"
                                       << "dd-mmm-yy"
                                       << "05-Dec-24" << QDate(2024, 12, 5);
    QTest::newRow("English in Japanese") << "ja_JP"
                                         << "yy-mmm-dd"
                                         << "24-Nov-05" << QDate(2024, 11, 5);
    QTest::newRow("one-digit day") << "en_US"
                                   << "mmm-dd-yy"
                                   << "Jan-5-03" << QDate(2003, 1, 5);
    // A year of four digits is accepted where the picture says yy, and is taken as it stands.
    QTest::newRow("four-digit year") << "en_US"
                                     << "mmm-dd-yy"
                                     << "Jan-05-2003" << QDate(2003, 1, 5);
    QTest::newRow("blanks around") << "en_US"
                                   << "mmm-dd-yy"
                                   << " Jan-05-03 " << QDate(2003, 1, 5);
    QTest::newRow("full English name") << "en_GB"
                                       << "dd-mmm-yy"
                                       << "05-September-24" << QDate(2024, 9, 5);
    // The picture decides the order: 05-1-03 is 5 January, not 1 May. A single d also takes two
    // digits.
    QTest::newRow("numeric order of the locale") << "en_GB"
                                                 << "d-M-yy"
                                                 << "05-1-03" << QDate(2003, 1, 5);
}

void TestDatePicture::readsOtherSpellingsOfMonths() {
    QFETCH(QString, locale);
    QFETCH(QString, picture);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(DatePicture(QLocale(locale)).readDate(text, picture, 2024), std::optional<QDate>(date));
}

void TestDatePicture::rejectsWhatIsNoDate_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("day 32") << "Jan-32-03";
    // Fits the picture in form, but February has no day 30, so the calendar has to be checked as
    // well.
    QTest::newRow("no such day") << "Feb-30-03";
    QTest::newRow("no month name") << "Foo-05-03";
    // Mon is a short weekday name, and it must not pass where a month name is wanted.
    QTest::newRow("weekday is no month") << "Mon-05-03";
    QTest::newRow("no year") << "Jan-05";
    // The whole text has to be used up; a date followed by anything but blanks is refused.
    QTest::newRow("trailing text") << "Jan-05-03x";
    QTest::newRow("wrong separator") << "Jan/05/03";
    QTest::newRow("empty") << "";
}

void TestDatePicture::rejectsWhatIsNoDate() {
    QFETCH(QString, text);
    // Compared with nullopt, so an optional that holds an invalid QDate would fail as well.
    QCOMPARE(DatePicture(QLocale("en_US")).readDate(text, "mmm-dd-yy", 2024), std::nullopt);
}

// A two-digit year falls in the hundred years from 50 before the current year to 49 after it, so
// each pair of digits has just one meaning. For 2031 that is 1981 to 2080: 80 gives 2080 and 81
// gives 1981.
void TestDatePicture::twoDigitYearsLieNearTheCurrentYear_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<int>("year");
    QTest::newRow("this year") << "Jan-05-24" << 2024 << 2024;
    QTest::newRow("last century") << "Jan-05-99" << 2024 << 1999;
    QTest::newRow("after 2029") << "Jan-05-31" << 2031 << 2031;
    QTest::newRow("49 ahead") << "Jan-05-80" << 2031 << 2080;
    QTest::newRow("50 back") << "Jan-05-81" << 2031 << 1981;
    QTest::newRow("end of the century") << "Dec-31-99" << 2099 << 2099;
    // 2100 is one year ahead of 2099, while 2000 would be 99 back and outside the range.
    QTest::newRow("across the century") << "Jan-01-00" << 2099 << 2100;
    QTest::newRow("just before the century") << "Dec-31-99" << 2100 << 2099;
}

void TestDatePicture::twoDigitYearsLieNearTheCurrentYear() {
    QFETCH(QString, text);
    QFETCH(int, currentYear);
    QFETCH(int, year);
    const auto d = DatePicture(QLocale("en_US")).readDate(text, "mmm-dd-yy", currentYear);
    // A failed QVERIFY returns from the slot, so the empty optional is not dereferenced below.
    QVERIFY(d);
    QCOMPARE(d->year(), year);
}

void TestDatePicture::writesClockPictures_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon 12h") << QTime(15, 4, 5) << "h:mm:ss AM/PM"
                                   << "3:04:05 PM";
    // On the 12-hour clock hour 0 is written as 12 AM and hour 12 as 12 PM; taking the hour modulo
    // 12 alone would give 0 for both.
    QTest::newRow("after midnight 12h") << QTime(0, 0, 1) << "h:mm:ss AM/PM"
                                        << "12:00:01 AM";
    QTest::newRow("noon 12h") << QTime(12, 0, 0) << "h:mm:ss AM/PM"
                              << "12:00:00 PM";
    QTest::newRow("morning 12h") << QTime(9, 59, 59) << "h:mm:ss AM/PM"
                                 << "9:59:59 AM";
    QTest::newRow("afternoon 24h") << QTime(15, 4, 5) << "hh:mm:ss"
                                   << "15:04:05";
    QTest::newRow("morning 24h") << QTime(3, 4, 5) << "hh:mm:ss"
                                 << "03:04:05";
    // The marker turns hh into a two-digit 12-hour field, so 15 becomes 03, and the marker is
    // written in the picture's letter case.
    QTest::newRow("small marker") << QTime(15, 4, 5) << "hh:mm am/pm"
                                  << "03:04 pm";
}

void TestDatePicture::writesClockPictures() {
    QFETCH(QTime, time);
    QFETCH(QString, picture);
    QFETCH(QString, text);
    QCOMPARE(DatePicture::formatTime(time, picture), text);
}

// A default QTime is invalid and marks the rows whose text must be refused.
void TestDatePicture::readsEitherClockPicture_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("time");
    QTest::newRow("12h") << "3:04:05 PM" << QTime(15, 4, 5);
    QTest::newRow("12h small") << "3:04:05 pm" << QTime(15, 4, 5);
    QTest::newRow("12h no blank") << "3:04:05PM" << QTime(15, 4, 5);
    QTest::newRow("12h mixed case, blanks around") << " 3:04 aM " << QTime(3, 4, 0);
    QTest::newRow("marker and more") << "3:04:05 PMX" << QTime();
    QTest::newRow("midnight 12h") << "12:00:00 AM" << QTime(0, 0, 0);
    QTest::newRow("noon 12h") << "12:30:00 PM" << QTime(12, 30, 0);
    QTest::newRow("24h") << "15:04:05" << QTime(15, 4, 5);
    QTest::newRow("24h leading zero") << "03:04:05" << QTime(3, 4, 5);
    QTest::newRow("no seconds") << "15:04" << QTime(15, 4, 0);
    // With a marker the hour may not go past 12, so 13 PM is refused and not read as 13:00.
    QTest::newRow("13 PM") << "13:00:00 PM" << QTime();
    QTest::newRow("hour 24") << "24:00:00" << QTime();
    // The hour may have one digit, but minutes need two.
    QTest::newRow("one-digit minute") << "3:4:05" << QTime();
    QTest::newRow("second 60") << "3:04:60" << QTime();
    QTest::newRow("other marker") << "3:04:05 XM" << QTime();
    QTest::newRow("words") << "soon" << QTime();
}

void TestDatePicture::readsEitherClockPicture() {
    QFETCH(QString, text);
    QFETCH(QTime, time);
    const auto t = DatePicture::readTime(text);
    // Ties the two kinds of nothing together: the optional must be empty exactly where the table
    // holds an invalid time.
    QCOMPARE(t.has_value(), time.isValid());
    if (t) QCOMPARE(*t, time);
}

// One reader asked in turn about the same text under other pictures and years, and about texts
// that differ only in letter case or blanks, answers each as a reader of its own would.
void TestDatePicture::readingsKeptApartByTextPictureAndYear() {
    struct Read {
        const char* text;
        const char* picture;
        int year;
    };
    // The first two rows differ only in the year and must give different dates; the last repeats
    // the second after other questions have come between. Feb-30-24 brings in a reading that
    // fails, which has to stay a failure when asked again.
    const Read reads[] = {
        {"Jan-05-24", "mmm-dd-yy", 2024}, {"Jan-05-24", "mmm-dd-yy", 2080},  {"Jan-05-24", "dd-mmm-yy", 2024},
        {"jan-05-24", "mmm-dd-yy", 2080}, {" Jan-05-24", "mmm-dd-yy", 2024}, {"05-Jan-24", "dd-mmm-yy", 2024},
        {"Feb-30-24", "mmm-dd-yy", 2024}, {"Jan-05-24", "mmm-dd-yy", 2080},
    };
    const DatePicture shared{QLocale("en_US")};
    // In the second pass every question has been put to the shared reader before, so an answer
    // wrongly carried over from another row would show against the fresh reader.
    for (int pass = 0; pass < 2; ++pass)
        for (const Read& r : reads)
            QCOMPARE(shared.readDate(QString::fromLatin1(r.text), r.picture, r.year),
                     DatePicture(QLocale("en_US")).readDate(QString::fromLatin1(r.text), r.picture, r.year));
    // The loop only compares one reader with another, so this pins a date: 24 seen from 2080 is
    // 2124, 44 ahead, as 2024 would be 56 back.
    QCOMPARE(shared.readDate(u"Jan-05-24", "mmm-dd-yy", 2080), QDate(2124, 1, 5));
}

QTEST_APPLESS_MAIN(TestDatePicture)
#include "tst_datepicture.moc"
