/*
 * Checks how an auction item page is turned into plain text, a name, an end time and an item
 * number. The reading functions are tested in two ways: directly, with a page and a locale going
 * in and a result coming back, and through a ParserContext, whose operations work on the page it
 * holds and write to p.items(). The second way needs a fixed order: build the context, hold the
 * page, run the operation, then look at the fields. Pages are either fixture files or short
 * strings built in the row. Expected end times are UTC instants, or finished texts where the
 * display itself is tested.
 */
#include "PageChannelProbe.h"
#include "PageFixtures.h"
#include "items/ItemPage.h"
#include "items/ItemStats.h"
#include "items/PageParser.h"
#include "items/RemainingTime.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {
// The Result of a successful read; a failed one gives kDateTitleError instead.
const QString kOK = QStringLiteral("OK");

// Wraps a title in a small page. The title goes in unescaped, so entities and line breaks in a row
// reach the parser exactly as written there.
QString titledPage(const QString& title) {
    return QStringLiteral("<html><head><title>") + title +
           QStringLiteral("</title></head><body><b>Description</b></body></html>");
}
} // namespace

// QTest runs each private slot as a test and takes its rows from the slot of the same name ending
// in _data, so a pair has to be renamed together. The class has no data members: a test that needs
// a ParserContext builds its own, and nothing carries over from one row to the next.
class TestPageParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseHtml_data();
    void parseHtml();
    void pageWithoutMarkersKeepsThePreviousText();
    void headIsCutAtItsMarker_data();
    void headIsCutAtItsMarker();
    void itemDateTitle_data();
    void itemDateTitle();
    void endTimeText_data();
    void endTimeText();
    void titleShapes_data();
    void titleShapes();
    void failedNameKeepsTheNewEndTime();
    void theContextsOperationsFillItsFields();
    void checkSpecChar_data();
    void checkSpecChar();
    void findPattern_data();
    void findPattern();
    void pageItemNumber_data();
    void pageItemNumber();
    void sameItemNumber_data();
    void sameItemNumber();
};

// The columns are a fixture file, the pieces its plain text must contain and the pieces it must
// not. A \r\n inside an expected piece also pins the line break at that spot.
void TestPageParser::parseHtml_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("basic")
        << "basic.html"
        << QStringList{"Current bid: US $1,234.56",        "History: 17 bids",
                       "High bidder: brassfan (212)",      "Seller information\r\nlampseller (1042)",
                       "Description\r\nYour maximum bid:", "(Enter US $1,259.56 or more)"}
        << QStringList{"Antique brass lamp, circa", "Height 14.5", "pays shipping", "pageName", "eBay item"};
    QTest::newRow("capitals") << "capitals.html"
                              << QStringList{"CURRENT BID: US $4.50", "HISTORY: 3 BIDS",
                                             "SELLER INFORMATION\r\nTOYSHOP (310)",
                                             "(ENTER US $5.00 OR MORE)"}
                              << QStringList{"TWELVE", "12 PIECES"};
    // Both amounts must appear, but 7.00 must not: text lying between the head and the last bid
    // box is dropped.
    QTest::newRow("several bid boxes: the last one")
        << "several-bid-boxes.html"
        << QStringList{"(Enter US $1.00 or more at the bottom", "(Enter US $7.50 or more)"}
        << QStringList{"7.00", "Ready to bid"};
    // No "<" may remain, so a tag sliced in two by the cut has to go as well as the complete ones.
    QTest::newRow("cut inside a tag")
        << "cut-fragment.html" << QStringList{"High bidder: marble.king (1203)", "(Enter US $25.50 or more)"}
        << QStringList{"subm", "<"};
    // The decoded <1940> has to survive in the text, so entities must not be turned into angle
    // brackets before the tags are removed. No-break spaces may remain neither as an entity nor as
    // the character U+00A0.
    QTest::newRow("entities") << "entities.html"
                              << QStringList{"Tom & Jerry \"cel\" <1940>", "Current bid: US $12.50",
                                             "High bidder: cartoon_fan ( 42 )", "(Enter US $13.00 or more)"}
                              << QStringList{"&nbsp;", "&amp;", "\u00a0"};
    // Without a description marker the head stops right at "Location:", so the place itself is
    // left out and the bid box follows on the next line.
    QTest::newRow("location only: head ends with the marker")
        << "location-only.html" << QStringList{"High bidder: chef_bob (40)\r\nLocation:\r\nYour maximum bid:"}
        << QStringList{"Duluth", "Seller information", "Seasoned"};
    QTest::newRow("foreign currency")
        << "foreign-currency.html"
        << QStringList{"Current bid: GBP \u00a3800.00\r\nApproximately US $1,200.00\r\n",
                       "(Enter GBP \u00a3810.00 or more)"}
        << QStringList{};
    // With no bid box on the page the text is the head alone; parseHtml() then also checks that
    // the box's marker is missing from the text.
    QTest::newRow("ended: no bid box")
        << "ended-winner.html" << QStringList{"Winning bid: US $26.00", "Winning bidder: ann_w (88)"}
        << QStringList{"Your maximum bid", "Sell yours"};
}

void TestPageParser::parseHtml() {
    QFETCH(QString, file);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    const QString page = loadPage(file);
    // An empty page would also give no plain text, so this separates a fixture that failed to load
    // from a parser that refused the page.
    QVERIFY(!page.isEmpty());
    const std::optional<QString> plain = ItemPlainText(page);
    // A failing QVERIFY returns from the test, so the optional is not dereferenced when it is
    // empty.
    QVERIFY(plain);
    const QString& text = *plain;
    for (const QString& s : shown)
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
    for (const QString& s : absent)
        QVERIFY2(!text.contains(s), qPrintable(s + QStringLiteral(" in:\n") + text));
    // The bid box is appended after one line break only when there is one.
    const bool hasBox = page.contains(QLatin1String(">Your maximum bid:<"), Qt::CaseInsensitive);
    // The raw page is searched for the marker with its angle brackets, the plain text without
    // them, since the tags are gone there. Both searches ignore case because a page may be written
    // in capitals.
    QCOMPARE(text.contains(QLatin1String("Your maximum bid:"), Qt::CaseInsensitive), hasBox);
    QVERIFY(!text.endsWith(QLatin1String("\r\n")));
}

// A page with neither head marker is no item page, and that must show in three places: no text
// from ItemPlainText(), IsItemPage false from ReadItemPage(), and false from ParseHTML(). The two
// short strings miss a marker by a little: ">Descriptio" stops before the last letter, and
// "Location:<" lacks the ">" in front.
void TestPageParser::pageWithoutMarkersKeepsThePreviousText() {
    ParserContext p(QStringLiteral("en_US"));
    for (const QString& page :
         {loadPage(QStringLiteral("error-page.html")), loadPage(QStringLiteral("site/invalid-item.html")),
          loadPage(QStringLiteral("site/mature-refused.html")), QString(), QStringLiteral(">Descriptio"),
          QStringLiteral("Location:<")}) {
        QVERIFY(!ItemPlainText(page));
        QVERIFY(!ReadItemPage(page, p.locale()).IsItemPage);
        // The context's operation leaves the text it held.
        PageChannelProbe::holdPage(p.ctx(), page);
        // A known value tells a field left alone from one that was cleared.
        p.items().PagePlainText = QStringLiteral("previous");
        QVERIFY(!ParseHTML(p.ctx()));
        QCOMPARE(p.items().PagePlainText, QStringLiteral("previous"));
    }
}

// Short pages whose complete plain text is given, so a stray blank or line break fails the row.
// They also show the separators: a paragraph end gives \r\n, a table cell end one blank, and a
// bold tag nothing.
void TestPageParser::headIsCutAtItsMarker_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    // One character after ">Description<" belongs to the head; the location marker ends it.
    QTest::newRow("description") << "<p>a</p><b>Description</b>tail"
                                 << "a\r\nDescription";
    // The marker is complete but no character follows it, so the cut has to stop at the end of the
    // page.
    QTest::newRow("description at the very end") << "<p>a</p><b>Description<"
                                                 << "a\r\nDescription";
    // The marker is found in either case, and the text keeps the capitals of the page.
    QTest::newRow("description marker in capitals") << "x<B>DESCRIPTION</B>y"
                                                    << "xDESCRIPTION";
    QTest::newRow("location") << "<td>Location:</td><td>Here</td>"
                              << "Location:";
    // The location marker counts only when there is no description marker. Here the head runs on
    // past "Location:" and takes in "Here" and "Description".
    QTest::newRow("description wins over an earlier location")
        << "<td>Location:</td><td>Here</td><b>Description</b>"
        << "Location: Here Description";
    // "long text" lies between the head and the bid box and is dropped; the box starts on a new
    // line.
    QTest::newRow("bid box after the head") << "<b>Description</b><p>long text</p><b>Your maximum bid:</b>"
                                               "(Enter US $1.00 or more)"
                                            << "Description\r\nYour maximum bid:(Enter US $1.00 or more)";
    // Nothing follows the box's marker, so the box consists of the marker alone; the "x" before it
    // belongs to neither part.
    QTest::newRow("bid box marker only") << "<b>Description</b>x>Your maximum bid:<"
                                         << "Description\r\nYour maximum bid:";
}

// Reads the page directly first, then through a context, and expects the same text from both.
void TestPageParser::headIsCutAtItsMarker() {
    QFETCH(QString, page);
    const std::optional<QString> text = ItemPlainText(page);
    QVERIFY(text);
    QTEST(*text, "text");
    // The context's operation fills PagePlainText with it.
    ParserContext p(QStringLiteral("en_US"));
    PageChannelProbe::holdPage(p.ctx(), page);
    QVERIFY(ParseHTML(p.ctx()));
    QCOMPARE(p.items().PagePlainText, *text);
}

// Runs the fixture pages under each parser locale. The locale may change how the end time is
// written, but not the result, the name or the instant.
void TestPageParser::itemDateTitle_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDateTime>("end");

    struct Row {
        const char* file;
        const char* title;
        QDateTime end;
    };
    // The ends are in UTC, eight hours ahead of PST and seven ahead of PDT. The last two rows are
    // neighbouring seconds around the change to daylight time on 3 April 2005: 01:59:59 PST is
    // 09:59:59 UTC, and the next second, 03:00:00 PDT, is 10:00:00 UTC.
    const Row rows[] = {
        {"basic.html", "Antique brass lamp", utcAt(2003, 1, 5, 20, 34, 56)},
        {"capitals.html", "WOODEN TOY TRAIN SET", utcAt(2003, 2, 14, 17, 5, 0)},
        {"several-bid-boxes.html", "Pocket watch, silver", utcAt(2003, 3, 4, 1, 30, 15)},
        {"cut-fragment.html", "Box of glass marbles", utcAt(2003, 4, 20, 15, 0, 0)},
        {"entities.html", "Tom & Jerry \"cel\" <1940>", utcAt(2003, 5, 10, 6, 59, 59)},
        {"dutch.html", "Ten blank CD-R discs (Dutch)", utcAt(2003, 6, 1, 17, 0, 0)},
        {"buy-it-now.html", "Jazz records, set of three", utcAt(2003, 6, 16, 3, 15, 0)},
        // 01:30 PDT on the night the clocks go back: the first of the two 01:30s.
        {"foreign-currency.html", "Penny Black stamp", utcAt(2003, 10, 26, 8, 30, 0)},
        {"ended-winner.html", "Mantel clock, oak case", utcAt(2003, 1, 21, 3, 2, 33)},
        {"private-bidder.html", "Diamond ring, 0.5 carat", utcAt(2003, 2, 28, 22, 0, 0)},
        // "Lipstick" holds "pst"; the end stamp says PDT.
        {"name-with-pst.html", "Vintage Lipstick case", utcAt(2005, 7, 4, 19, 0, 0)},
        {"pdt.html", "Surfboard, 9 ft longboard", utcAt(2003, 8, 16, 1, 45, 10)},
        {"location-only.html", "Cast iron skillet", utcAt(2003, 9, 9, 14, 7, 7)},
        {"no-bids.html", "Plain desk lamp", utcAt(2003, 11, 11, 19, 11, 11)},
        // Month first, as the site writes it, whatever the user's date order.
        {"numeric-date.html", "Tin robot", utcAt(2003, 1, 5, 20, 34, 56)},
        // Pages served by the local site.
        {"site/no-bids.html", "Plain lamp", utcAt(2004, 12, 14, 19, 15, 30)},
        {"site/bids.html", "Lamp & shade", utcAt(2004, 12, 14, 19, 15, 30)},
        {"site/ended-winner.html", "Clock", utcAt(2004, 12, 14, 18, 14, 30)},
        {"site/pdt-lipstick.html", "Red Lipstick", utcAt(2005, 7, 4, 19, 0, 0)},
        {"site/last-pst-second.html", "Fan", utcAt(2005, 4, 3, 9, 59, 59)},
        {"site/first-pdt-second.html", "Heater", utcAt(2005, 4, 3, 10, 0, 0)},
    };
    for (const QString& locale : kParserLocales) {
        for (const Row& r : rows)
            QTest::addRow("%s %s", qPrintable(locale), r.file)
                << locale << r.file << kOK << QString::fromUtf8(r.title) << r.end;
        // These pages have no end stamp to read, so their rows carry an empty name and a null
        // date.
        for (const char* file : {"error-page.html", "site/invalid-item.html", "site/mature-refused.html"})
            QTest::addRow("%s %s", qPrintable(locale), file)
                << locale << file << kDateTitleError << QString() << QDateTime();
    }
}

void TestPageParser::itemDateTitle() {
    QFETCH(QString, locale);
    QFETCH(QString, file);
    QFETCH(QString, result);
    QFETCH(QString, title);
    QFETCH(QDateTime, end);
    ParserContext p(locale);
    const ItemDateTitle read = ReadItemDateTitle(loadPage(file), p.locale());
    QCOMPARE(read.Result, result);
    // The row has no end to compare, so the test stops here. EndRead must be false, unlike in
    // failedNameKeepsTheNewEndTime(), where the date is read and only the name fails.
    if (result != kOK) {
        QVERIFY(read.ParsedTitle.isEmpty());
        QVERIFY(!read.EndRead);
        return;
    }
    QCOMPARE(read.ParsedTitle, title);
    // The text differs by locale, so the expected one is made with the same context. The next
    // check compares the instant itself and does not depend on the formatter.
    QCOMPARE(read.ParsedEndTime, General::FormatItemEndTime(p.ctx(), end.toMSecsSinceEpoch()));
    QCOMPARE(read.ParsedEndUtcMs, end.toMSecsSinceEpoch());
    // What is stored reads back as the same instant.
    QCOMPARE(General::ReadItemEndTime(p.ctx(), read.ParsedEndTime), end.toMSecsSinceEpoch());
}

// Gives the exact text shown for a stamp in a given zone and locale, with the current time fixed
// per row. The stamp goes from Pacific time to UTC and from there to the local zone.
void TestPageParser::endTimeText_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("text");

    const QDateTime winter = utcAt(2003, 1, 2, 12, 0);
    // 12:34:56 PST is 20:34:56 UTC, and New York is five hours behind that in January: 15:34:56,
    // shown as 3:34:56 PM.
    QTest::newRow("three hours east, standard time") << "America/New_York"
                                                     << "en_US" << winter << "Jan-05-03 12:34:56 PST"
                                                     << "Jan-05-03    3:34:56 PM";
    // No shift at all, and the hour after noon is written as 12, not 0.
    QTest::newRow("Pacific itself") << "America/Los_Angeles"
                                    << "en_US" << winter << "Jan-05-03 12:34:56 PST"
                                    << "Jan-05-03    12:34:56 PM";
    // 18:00 PST is 02:00 UTC on the 6th and 03:00 in Berlin, so the day moves on along with the
    // hour.
    QTest::newRow("day first, 24-hour, next day") << "Europe/Berlin"
                                                  << "de_DE" << winter << "Jan-05-03 18:00:00 PST"
                                                  << "06.Jan.03    03:00:00";
    // The local zone's rules at the end decide, not the ones in force when the page is read.
    const QDateTime october = utcAt(2003, 10, 20, 12, 0);
    // On 20 October Los Angeles is still on daylight time. Taking that day's offset for the
    // November end would show 1:00:00 PM instead of noon.
    QTest::newRow("read in daylight time, ends in standard time")
        << "America/Los_Angeles"
        << "en_US" << october << "Nov-05-03 12:00:00 PST"
        << "Nov-05-03    12:00:00 PM";
    // 12:00 PST is 20:00 UTC. New York's standard offset of five hours gives 3 PM; the daylight
    // offset in force on the reading day would give 4 PM.
    QTest::newRow("east, read in daylight time, ends in standard time")
        << "America/New_York"
        << "en_US" << october << "Nov-05-03 12:00:00 PST"
        << "Nov-05-03    3:00:00 PM";
    // The reverse case: 12:00 PDT is 19:00 UTC, and the winter offset of the reading day would
    // show 11:00:00 AM.
    QTest::newRow("read in standard time, ends in daylight time")
        << "America/Los_Angeles"
        << "en_US" << utcAt(2003, 3, 1, 12, 0) << "Apr-10-03 12:00:00 PDT"
        << "Apr-10-03    12:00:00 PM";
    // Europe changes a week before the Pacific coast in spring and on the same day in autumn.
    QTest::newRow("Europe in summer time, site still in standard time")
        << "Europe/Berlin"
        << "de_DE" << utcAt(2003, 3, 25, 12, 0) << "Apr-01-03 12:00:00 PST"
        << "01.Apr.03    22:00:00";
    // 01:30 PDT is 08:30 UTC. Berlin left summer time earlier that same night, so it is one hour
    // ahead and shows 09:30. The month name comes out in German.
    QTest::newRow("first 01:30 PDT of the night the clocks go back")
        << "Europe/Berlin"
        << "de_DE" << utcAt(2003, 10, 20, 12, 0) << "Oct-26-03 01:30:00 PDT"
        << "26.Okt.03    09:30:00";
    // The same clock time one hour later: 01:30 PST is 09:30 UTC. Only the zone name in the stamp
    // tells the two apart.
    QTest::newRow("second 01:30, PST") << "Europe/Berlin"
                                       << "de_DE" << utcAt(2003, 10, 20, 12, 0) << "Oct-26-03 01:30:00 PST"
                                       << "26.Okt.03    10:30:00";
    // 12:00 PDT is 19:00 UTC, and Tokyo's nine hours lead to 04:00 on the following day.
    QTest::newRow("zone without daylight saving, PDT end") << "Asia/Tokyo"
                                                           << "en_US" << october << "Jul-04-05 12:00:00 PDT"
                                                           << "Jul-05-05    4:00:00 AM";
    QTest::newRow("year placed near the current one")
        << "America/Los_Angeles"
        << "en_US" << utcAt(2026, 1, 1, 12, 0) << "Dec-31-75 23:59:59 PST"
        << "Dec-31-75    11:59:59 PM";
}

// Passing the zone and the current time to the context keeps the result independent of the
// machine's own settings.
void TestPageParser::endTimeText() {
    QFETCH(QString, zone);
    QFETCH(QString, locale);
    QFETCH(QDateTime, now);
    QFETCH(QString, stamp);
    ParserContext p(locale, zone, now);
    const ItemDateTitle read = ReadItemDateTitle(
        titledPage(QStringLiteral("eBay item 1 (Ends ") + stamp + QStringLiteral(") - Lamp")), p.locale());
    QCOMPARE(read.Result, kOK);
    QTEST(read.ParsedEndTime, "text");
    QCOMPARE(read.ParsedTitle, QStringLiteral("Lamp"));
}

// Variations of one title: first those that must be read, then those that must give the error.
void TestPageParser::titleShapes_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDateTime>("end");

    const QDateTime jan5 = utcAt(2003, 1, 5, 20, 34, 56);
    const QDateTime jul4 = utcAt(2005, 7, 4, 19, 0, 0);
    QTest::newRow("plain") << titledPage("eBay item 1 (Ends Jan-05-03 12:34:56 PST) - Lamp") << kOK << "Lamp"
                           << jan5;
    QTest::newRow("title tags in capitals, CR LF after the opening tag")
        << "<HTML><HEAD><TITLE>\r\neBay item 1 (Ends Jan-05-03 12:34:56 PST) - Lamp</TITLE>" << kOK << "Lamp"
        << jan5;
    // Dashes and blanks are removed only in front of the name; the " - " inside it stays.
    QTest::newRow("dashes and blanks before the name")
        << titledPage("eBay item 1 (Ends Jan-05-03 12:34:56 PST) - - Lamp - blue") << kOK << "Lamp - blue"
        << jan5;
    QTest::newRow("line break before the closing tag")
        << titledPage("eBay item 1 (Ends Jan-05-03 12:34:56 PST) - Lamp\r\n") << kOK << "Lamp" << jan5;
    // "&amp;amp;" has two layers of encoding, and both must come off to leave "&".
    QTest::newRow("doubly encoded ampersand")
        << titledPage("eBay item 1 (Ends Jan-05-03 12:34:56 PST) - Salt &amp;amp; pepper") << kOK
        << "Salt & pepper" << jan5;
    QTest::newRow("pst in the name, PDT in the stamp")
        << titledPage("eBay item 1 (Ends Jul-04-05 12:00:00 PDT) - Lipstick") << kOK << "Lipstick" << jul4;
    // The zone in the stamp goes before the one in the name. If PST were taken from the name, the
    // end would be 20:00 UTC and not 19:00.
    QTest::newRow("PST in the name, PDT in the stamp")
        << titledPage("eBay item 1 (Ends Jul-04-05 12:00:00 PDT) - PST-1 tube radio") << kOK
        << "PST-1 tube radio" << jul4;
    // The fallback when the stamp has no zone: PDT is found ahead of "(Ends". The next row finds
    // it in the name, in small letters.
    QTest::newRow("stamp names no zone: the whole title is asked")
        << titledPage("eBay item 1 PDT (Ends Jul-04-05 12:00:00) - Fan") << kOK << "Fan" << jul4;
    QTest::newRow("stamp names no zone, name does")
        << titledPage("eBay item 1 (Ends Jul-04-05 12:00:00) - pdt") << kOK << "pdt" << jul4;
    QTest::newRow("zone in small letters")
        << titledPage("eBay item 1 (Ends Jul-04-05 12:00:00 pdt) - Fan") << kOK << "Fan" << jul4;
    QTest::newRow("numeric date") << titledPage("eBay item 1 (Ends 01/05/03 12:34:56 PST) - Lamp") << kOK
                                  << "Lamp" << jan5;
    // An empty name is a valid result, not an error.
    QTest::newRow("empty name") << titledPage("eBay item 1 (Ends Jan-05-03 12:34:56 PST)") << kOK << ""
                                << jan5;

    const QString e = kDateTitleError;
    QTest::newRow("no zone") << titledPage("eBay item 1 (Ends Jan-05-03 12:34:56) - Lamp") << e << ""
                             << QDateTime();
    // The day must have two digits, so "Jan-5-03" does not count as a date.
    QTest::newRow("no date") << titledPage("eBay item 1 (Ends Jan-5-03 12:34:56 PST) - Lamp") << e << ""
                             << QDateTime();
    // Here the date has the right shape but the wrong content, so matching the pattern alone is
    // not enough; the same holds for 30 February and month 13 below.
    QTest::newRow("no month name") << titledPage("eBay item 1 (Ends Xyz-05-03 12:34:56 PST) - Lamp") << e
                                   << "" << QDateTime();
    QTest::newRow("no such day") << titledPage("eBay item 1 (Ends Feb-30-03 12:34:56 PST) - Lamp") << e << ""
                                 << QDateTime();
    QTest::newRow("no such numeric month")
        << titledPage("eBay item 1 (Ends 13/05/03 12:34:56 PST) - Lamp") << e << "" << QDateTime();
    // Hours and minutes without seconds are not accepted as a time.
    QTest::newRow("no time") << titledPage("eBay item 1 (Ends Jan-05-03 12:34 PST) - Lamp") << e << ""
                             << QDateTime();
    QTest::newRow("no such time") << titledPage("eBay item 1 (Ends Jan-05-03 24:34:56 PST) - Lamp") << e << ""
                                  << QDateTime();
    QTest::newRow("no closing tag") << "<title>eBay item 1 (Ends Jan-05-03 12:34:56 PST) - Lamp" << e << ""
                                    << QDateTime();
    QTest::newRow("no opening tag") << "eBay item 1 (Ends Jan-05-03 12:34:56 PST) - Lamp</title>" << e << ""
                                    << QDateTime();
    // Both tags are present but in the wrong order. The closing tag has to be looked for after the
    // opening one, or the title would get a negative length.
    QTest::newRow("closing tag first")
        << "</title><title>eBay item 1 (Ends Jan-05-03 12:34:56 PST) - Lamp" << e << "" << QDateTime();
    QTest::newRow("only control characters") << "<title>\r\n\t\r\n" << e << "" << QDateTime();
    QTest::newRow("empty page") << "" << e << "" << QDateTime();
    // The opening tag is the last thing on the page, so the title would start just past its end.
    QTest::newRow("opening tag at the very end") << "</title><title>" << e << "" << QDateTime();
}

// Reads each page under each parser locale. The English month names and the month-first numeric
// dates must be understood whatever the locale; only the end text may differ, so the expected one
// is formatted per context.
void TestPageParser::titleShapes() {
    QFETCH(QString, page);
    QFETCH(QString, result);
    QFETCH(QString, title);
    QFETCH(QDateTime, end);
    for (const QString& locale : kParserLocales) {
        ParserContext p(locale);
        const ItemDateTitle read = ReadItemDateTitle(page, p.locale());
        QCOMPARE(read.Result, result);
        if (result == kOK) {
            QCOMPARE(read.ParsedTitle, title);
            QCOMPARE(read.ParsedEndTime, General::FormatItemEndTime(p.ctx(), end.toMSecsSinceEpoch()));
        } else {
            QVERIFY(read.ParsedTitle.isEmpty());
        }
    }
}

void TestPageParser::failedNameKeepsTheNewEndTime() {
    // The end time is written before the name is cut from the title; without "(Ends" or its ")"
    // the result is the error, the end time the new one and the name the one before.
    for (const QString& title : {QStringLiteral("eBay item 1 Jan-05-03 12:34:56 PST - Lamp"),
                                 QStringLiteral("eBay item 1 (Ends Jan-05-03 12:34:56 PST - Lamp")}) {
        ParserContext p(QStringLiteral("en_US"));
        const ItemDateTitle read = ReadItemDateTitle(titledPage(title), p.locale());
        QCOMPARE(read.Result, kDateTitleError);
        QVERIFY(read.EndRead);
        // The context is built without a zone here, and its default shows a 12:34:56 PST stamp
        // unshifted.
        QCOMPARE(read.ParsedEndTime, QStringLiteral("Jan-05-03    12:34:56 PM"));
        QVERIFY(read.ParsedTitle.isEmpty());
        // The context's operation writes what was read, and keeps the name it held.
        PageChannelProbe::holdPage(p.ctx(), titledPage(title));
        p.items().ParsedTitle = QStringLiteral("before");
        // The return value reports the error although ParsedEndTime has been replaced, so after a
        // failure the context holds a new end time beside an old name.
        QCOMPARE(GetItemDateTitle(p.ctx()), kDateTitleError);
        QCOMPARE(p.items().ParsedTitle, QStringLiteral("before"));
        QCOMPARE(p.items().ParsedEndTime, QStringLiteral("Jan-05-03    12:34:56 PM"));
    }
}

void TestPageParser::theContextsOperationsFillItsFields() {
    // ParseHTML, GetItemDateTitle and GetItemStats write what ReadItemPage gives back.
    for (const QString& locale : kParserLocales) {
        for (const char* file : {"basic.html", "dutch.html", "foreign-currency.html", "site/bids.html"}) {
            // A new context per page keeps fields filled by an earlier page from hiding a missing
            // write.
            ParserContext p(locale);
            const QString page = loadPage(QString::fromLatin1(file));
            const ItemPage read = ReadItemPage(page, p.locale());
            QVERIFY(read.IsItemPage);
            QCOMPARE(read.DateTitle, kOK);
            PageChannelProbe::holdPage(p.ctx(), page);
            QVERIFY(ParseHTML(p.ctx()));
            QCOMPARE(GetItemDateTitle(p.ctx()), kOK);
            GetItemStats(p.ctx());
            const ItemsState& s = p.items();
            QCOMPARE(s.PagePlainText, read.PagePlainText);
            QCOMPARE(s.ParsedTitle, read.ParsedTitle);
            QCOMPARE(s.ParsedEndTime, read.ParsedEndTime);
            QCOMPARE(s.ParsedEndUtcMs, read.ParsedEndUtcMs);
            QCOMPARE(s.ParsedBids, read.ParsedBids);
            QCOMPARE(s.ParsedHighBidder, read.ParsedHighBidder);
            QCOMPARE(s.ParsedHighBid, read.ParsedHighBid);
            QCOMPARE(s.ParsedConvAmt, read.ParsedConvAmt);
            QCOMPARE(s.ParsedMinBid, read.ParsedMinBid);
            QCOMPARE(s.ParsedSeller, read.ParsedSeller);
            // The scan position is compared too, so both ways must also stop at the same place.
            QCOMPARE(s.ScanPos, read.ScanPos);
            // Without this check two empty high bids would count as agreement.
            QVERIFY(!read.ParsedHighBid.isEmpty());
        }
    }
}

// Only four entities are decoded: amp, quot, lt and gt, in either case and with their closing
// semicolon. Anything else stays as it was.
void TestPageParser::checkSpecChar_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("none") << "Lamp"
                          << "Lamp";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("four entities") << "&amp; &quot;x&quot; &lt;b&gt;"
                                   << "& \"x\" <b>";
    QTest::newRow("any case") << "&AMP; &Quot; &LT; &gT;"
                              << "& \" < >";
    QTest::newRow("doubly encoded ampersand") << "&amp;amp;"
                                              << "&";
    // Decoding the ampersand gives "&lt;", which must then be decoded as well. Handling lt before
    // amp in a single pass would stop at "&lt;".
    QTest::newRow("encoded ampersand, then lt") << "&amp;lt;"
                                                << "<";
    QTest::newRow("many of one") << "a&amp;b&amp;c&amp;d&amp;e"
                                 << "a&b&c&d&e";
    QTest::newRow("others left") << "&nbsp;&#39;&eacute;"
                                 << "&nbsp;&#39;&eacute;";
    QTest::newRow("unfinished") << "&amp &lt"
                                << "&amp &lt";
}

void TestPageParser::checkSpecChar() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString text = in;
    // CheckSpecChar() changes its argument in place and also returns the text, so both are
    // compared. The order matters, as the second check looks at what this call left behind.
    QCOMPARE(CheckSpecChar(text), out);
    QCOMPARE(text, out);
}

// In a pattern "*" stands for any character and "#" for a digit; other characters stand for
// themselves. Positions count from 1, and 0 means not found. The start is changed by the call: to
// the position of a match, or to one past the text after a failed search, as in the 13 characters
// of "Ends Jan-5-03", which give 14.
void TestPageParser::findPattern_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("startAfter");
    QTest::newRow("month date") << "Ends Jan-05-03"
                                << "***-##-##" << 1 << 6 << 6;
    QTest::newRow("one-digit day") << "Ends Jan-5-03"
                                   << "***-##-##" << 1 << 0 << 14;
    // The search begins at 2, so the match at 1 is passed over and the next one, at 14, is found.
    QTest::newRow("from a later start") << "01:02:03 and 04:05:06"
                                        << "##:##:##" << 2 << 14 << 14;
    QTest::newRow("start at the match") << "x12:34:56"
                                        << "##:##:##" << 2 << 2 << 2;
    // A start below 1 is treated as 1.
    QTest::newRow("start below 1") << "12:34:56"
                                   << "##:##:##" << -5 << 1 << 1;
    // A start already beyond the text is left as it is: it stays 20 and is not set back to 9.
    QTest::newRow("start past the end") << "12:34:56"
                                        << "##:##:##" << 20 << 0 << 20;
    // A star matches even where the text has run out, so three stars fit "ab" at 1. A "#" needs a
    // real character, as the next row shows.
    QTest::newRow("stars past the end") << "ab"
                                        << "***" << 1 << 1 << 1;
    QTest::newRow("digit past the end") << "ab1"
                                        << "*##" << 1 << 0 << 4;
    QTest::newRow("case counts") << "jan-05-03 Jan"
                                 << "Jan" << 1 << 11 << 11;
    QTest::newRow("empty text") << ""
                                << "***-##-##" << 1 << 0 << 1;
    // The first date is written with Arabic-Indic digits, which Unicode counts as digits but the
    // pattern must not. The match is therefore the second date, at 10.
    QTest::newRow("only a digit is a digit") << "\u0661\u0662/05/03 12/05/03"
                                             << "##/##/##" << 1 << 10 << 10;
}

void TestPageParser::findPattern() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    qint32 s = start;
    // The search must run before s is compared, since it changes s. The casts to int are there
    // because QTEST needs the exact type of the column.
    QTEST(int(General::FindPattern(s, text, pattern)), "found");
    QTEST(int(s), "startAfter");
}

// Supplies a main() without a GUI application. The slots defined further down are still run,
// because they are declared in the class.
QTEST_GUILESS_MAIN(TestPageParser)
#include "tst_pageparser.moc"

void TestPageParser::pageItemNumber_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("number");
    QTest::newRow("site page") << loadPage(QStringLiteral("basic.html")) << "3012345678";
    QTest::newRow("capitals, line break after the tag")
        << loadPage(QStringLiteral("capitals.html")) << "3022222222";
    QTest::newRow("local site page") << loadPage(QStringLiteral("site/bids.html")) << "1002";
    QTest::newRow("error page") << loadPage(QStringLiteral("error-page.html")) << "";
    // The number must stand ahead of the end stamp; "Item 77" here is part of the name, so there
    // is no item number.
    QTest::newRow("number in the name only")
        << titledPage(QStringLiteral("(Ends Jan-05-03 12:34:56 PST) - Item 77 of a set")) << "";
    // Two numbers follow the word "item"; the one before the stamp is taken, not the one in the
    // name.
    QTest::newRow("name with its own number")
        << titledPage(QStringLiteral("eBay item 1001 (Ends Jan-05-03 12:34:56 PST) - item 2002")) << "1001";
    QTest::newRow("hash sign") << titledPage(
                                      QStringLiteral("Item #4711 (Ends Jan-05-03 12:34:56 PST) - Lamp"))
                               << "4711";
    // "Items" contains the word but no number follows it, so the search has to go on to "item 55".
    QTest::newRow("word without a number first")
        << titledPage(QStringLiteral("Items of eBay item 55 (Ends Jan-05-03 12:34:56 PST) - Lamp")) << "55";
    // Only the title is searched; the same words in the body do not count.
    QTest::newRow("no title") << QStringLiteral("<html><body>eBay item 1001</body></html>") << "";
}

void TestPageParser::pageItemNumber() {
    QFETCH(QString, page);
    QFETCH(QString, number);
    QCOMPARE(PageItemNumber(page), number);
}

// Item numbers are compared by value although they are strings, so leading zeros make no
// difference.
void TestPageParser::sameItemNumber_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << "1001"
                           << "1001" << true;
    QTest::newRow("leading zeros") << "001001"
                                   << "1001" << true;
    // A number made only of zeros must still equal another one, even though dropping its leading
    // zeros may leave nothing.
    QTest::newRow("zero") << "0"
                          << "000" << true;
    QTest::newRow("another") << "1002"
                             << "1001" << false;
    // A number that merely begins with the wanted one is a different item.
    QTest::newRow("longer") << "10010"
                            << "1001" << false;
}

void TestPageParser::sameItemNumber() {
    QFETCH(QString, shown);
    QFETCH(QString, wanted);
    QFETCH(bool, same);
    QCOMPARE(SameItemNumber(shown, wanted), same);
}
