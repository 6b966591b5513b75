/*
 * Checks that the readers pick the right auction figures (bid count, high bidder, amounts, seller)
 * out of an item page. The table tests pair an input, a page file or a short plain text, with its
 * expected figures and read it under each locale in kParserLocales. Page files go two ways that
 * must agree: ReadItemPage, which returns a value, and the operations on a ParserContext, where
 * ParseHTML has to run before GetItemStats. Plain texts go straight to ReadItemStats or GetPrice.
 * Expected bids and prices are kept in the site's notation, and localAmount converts them just
 * before the comparison.
 */
#include "PageChannelProbe.h"
#include "PageFixtures.h"
#include "items/ItemPage.h"
#include "items/ItemStats.h"
#include "items/PageParser.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {
// The figures of one page; amounts as the site writes them.
struct Figures {
    // The rows fill these by position, and since all six are QString, a changed order would still
    // compile and shift the expected values. In {"3", "trainbuff", "US 4.50", "", "5.00",
    // "TOYSHOP"} the empty text is convAmt and "5.00" is minBid.
    QString bids, highBidder, highBid, convAmt, minBid, seller;
};

// Call it after the test's own columns: QTest matches streamed values to columns by order, so each
// row must stream its own values first and then the six figures in this order. The names are the
// ones checkFigures fetches.
void addFigureColumns() {
    QTest::addColumn<QString>("bids");
    QTest::addColumn<QString>("highBidder");
    QTest::addColumn<QString>("highBid");
    QTest::addColumn<QString>("convAmt");
    QTest::addColumn<QString>("minBid");
    QTest::addColumn<QString>("seller");
}

// The figures of a value the readers give back (ItemStats, ItemPage) or of the context.
template <typename Figures> void checkFigures(const Figures& s, const PageLocale& locale) {
    // A failed comparison returns from this helper only: the row is marked as failed, but the
    // calling test goes on. The template parameter hides the struct Figures here, so any type with
    // the six Parsed members will do.
    QTEST(s.ParsedBids, "bids");
    QTEST(s.ParsedHighBidder, "highBidder");
    QFETCH(QString, highBid);
    // The high bid and the minimum bid depend on the locale, so the expected text is converted
    // first. The converted amount below is compared as it stands, because it is a line of the page
    // taken over with the site's own separators.
    QCOMPARE(s.ParsedHighBid, localAmount(locale, highBid));
    QTEST(s.ParsedConvAmt, "convAmt");
    QFETCH(QString, minBid);
    QCOMPARE(s.ParsedMinBid, localAmount(locale, minBid));
    QTEST(s.ParsedSeller, "seller");
}

// Built from the character code, so the value does not depend on the encoding of this source file.
const QString kPound(QChar(0xA3));
} // namespace

// QtTest runs the slots in the order declared here and calls a test once for each row that its
// _data slot adds. A test without a _data slot runs once.
class TestItemStats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pages_data();
    void pages();
    void plainText_data();
    void plainText();
    void getPrice_data();
    void getPrice();
    void valuesOfTheLastPageOnly();
};

void TestItemStats::pages_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");
    addFigureColumns();
    struct Row {
        // The path handed to loadPage; it also forms part of the row's tag.
        const char* file;
        Figures f;
    };
    // The high bid carries its currency letters while the minimum bid is the bare number. For
    // auctions without a single named bidder, highBidder holds a fixed text such as "Dutch
    // Auction" instead of an ID.
    const Row rows[] = {
        {"basic.html", {"17", "brassfan", "US 1,234.56", "", "1,259.56", "lampseller"}},
        {"capitals.html", {"3", "trainbuff", "US 4.50", "", "5.00", "TOYSHOP"}},
        {"several-bid-boxes.html", {"4", "tick_tock", "US 6.50", "", "7.50", "watchman"}},
        {"cut-fragment.html", {"9", "marble.king", "US 25.00", "", "25.50", "glassworks"}},
        {"entities.html", {"2", "cartoon_fan", "US 12.50", "", "13.00", "anim8"}},
        {"dutch.html", {"10", "Dutch Auction", "US 2.00", "", "2.00", "disc_depot"}},
        {"buy-it-now.html", {"3", "Buy It Now Auction", "US 20.00", "", "20.00", "vinyl_vault"}},
        {"foreign-currency.html",
         {"11", "philatelist", "GBP 800.00", "Approximately US $1,200.00", "810.00", "stamps_uk"}},
        {"ended-winner.html", {"2", "ann_w", "US 26.00", "", "", "clockworks"}},
        {"private-bidder.html", {"6", "User ID kept private", "US 350.00", "", "360.00", "gemstones4u"}},
        {"name-with-pst.html", {"5", "upstart", "US 8.25", "", "8.75", "pstyle_shop"}},
        {"pdt.html", {"23", "hang10", "US 410.00", "", "420.00", "boardroom"}},
        // The head ends at ">Location:<": the seller stands after it and is not read.
        {"location-only.html", {"1", "chef_bob", "US 15.00", "", "15.50", ""}},
        {"no-bids.html", {"0", "No Bids Yet", "US 9.99", "", "9.99", "lampseller"}},
        {"numeric-date.html", {"8", "robo_rick", "US 75.00", "", "77.50", "toybox"}},
        // Pages served by the local site.
        {"site/no-bids.html", {"0", "No Bids Yet", "US 9.99", "", "9.99", "lampseller"}},
        {"site/bids.html", {"2", "upstart", "US 15.50", "", "16.00", "lampseller"}},
        {"site/dutch.html", {"5", "Dutch Auction", "US 1.00", "", "1.00", "lampseller"}},
        {"site/buy-it-now.html", {"2", "Buy It Now Auction", "US 20.00", "", "20.00", "lampseller"}},
        {"site/foreign.html",
         {"1", "ann", "GBP 800.00", "Approximately US $1,200.00", "810.00", "lampseller"}},
        {"site/ended-winner.html", {"2", "ann", "US 26.00", "", "", "lampseller"}},
        {"site/private.html", {"1", "User ID kept private", "US 30.00", "", "31.00", "lampseller"}},
        {"site/pdt-lipstick.html", {"0", "No Bids Yet", "US 5.00", "", "5.00", "lampseller"}},
        {"site/last-pst-second.html", {"0", "No Bids Yet", "US 12,345.67", "", "12,345.67", "lampseller"}},
        {"site/first-pdt-second.html", {"0", "No Bids Yet", "US 0.50", "", "0.50", "lampseller"}},
    };
    // Each page becomes one row per locale, with both in the tag, so a failure names the locale as
    // well as the file.
    for (const QString& locale : kParserLocales)
        for (const Row& r : rows)
            QTest::addRow("%s %s", qPrintable(locale), r.file)
                << locale << r.file << r.f.bids << r.f.highBidder << r.f.highBid << r.f.convAmt << r.f.minBid
                << r.f.seller;
}

void TestItemStats::pages() {
    QFETCH(QString, locale);
    QFETCH(QString, file);
    ParserContext p(locale);
    const ItemPage read = ReadItemPage(loadPage(file), p.locale());
    // Stops here if the page was not recognised as an item page, before its figures are compared.
    QVERIFY(read.IsItemPage);
    checkFigures(read, p.locale());
    // The context's operations give the same figures.
    PageChannelProbe::holdPage(p.ctx(), loadPage(file));
    // GetItemStats works on PagePlainText, so the held page has to be parsed into text first.
    QVERIFY(ParseHTML(p.ctx()));
    GetItemStats(p.ctx());
    checkFigures(p.items(), p.locale());
}

// Many rows come in pairs around a limit, one just inside and one just outside. With five blanks
// after "History:" the 7 is the sixth character and is read; with six blanks it is the seventh and
// the count stays empty.
void TestItemStats::plainText_data() {
    QTest::addColumn<QString>("text");
    addFigureColumns();
    // One blank more than pad15: counted from the digit 1, "Purchases" then ends on the 26th
    // character, so the text is read as an ordinary auction with 1 bid and bidder joe.
    const QString pad16 = QString(16, u' ');
    // Counted from the digit 1, "Purchases" ends exactly on the 25th character (1 + 15 + 9), so
    // the quantity 4 replaces the count.
    const QString pad15 = QString(15, u' ');
    // Makes IDs of a given length for the 40-character limits. For the bidder the blanks around
    // the ID count too: 1 + 38 + 1 = 40 is accepted, while an ID of 39 makes 41 and the next
    // marker is tried. The seller rows have no blanks, so there the ID itself may be 40 long.
    auto name = [](int n) { return QString(n, u'x'); };
    struct Row {
        const char* tag;
        QString text;
        // An empty text is an expectation too: the reader must leave that figure empty.
        Figures f;
    };
    // Columns: text, then bids, high bidder, high bid, converted amount, minimum bid, seller.
    // clang-format off
    const Row rows[] = {
        // Bid count: its first digit among the six characters after "History:".
        {"count", "History: 12 bids", {"12", "", "", "", "", ""}},
        {"digit sixth after History:", "History:     7 bids", {"7", "", "", "", "", ""}},
        {"digit seventh after History:", "History:      7 bids", {"", "", "", "", "", ""}},
        {"count 0: no bidder looked for", "History: 0 bids\r\nHigh bidder: joe (5)", {"0", "No Bids Yet", "", "", "", ""}},
        {"Purchases within 25 characters", "History: 1" + pad15 + "Purchases\r\nQuantity: 4", {"4", "Buy It Now Auction", "", "", "", ""}},
        {"Purchases beyond 25 characters", "History: 1" + pad16 + "Purchases\r\nQuantity: 4\r\nHigh bidder: joe (5)", {"1", "joe", "", "", "", ""}},
        {"Purchases without a count", "History: Purchases\r\nQuantity: 2", {"2", "Buy It Now Auction", "", "", "", ""}},
        {"Winning bidders list", "Quantity: 10\r\nHistory: 3 Winning bidders list", {"10", "Dutch Auction", "", "", "", ""}},
        {"quantity digit sixth", "History: 1 Purchases\r\nQuantity:     3", {"3", "Buy It Now Auction", "", "", "", ""}},
        {"quantity digit seventh", "History: 1 Purchases\r\nQuantity:      3", {"", "Buy It Now Auction", "", "", "", ""}},
        {"markers in any case", "HISTORY: 2 BIDS\r\nhigh bidder: joe (5)\r\nSELLER INFORMATION\r\nsam (1)", {"2", "joe", "", "", "", "sam"}},

        // High bidder: the ID before a "(" within 40 characters that holds a number or "private".
        {"bidder with blanks in the brackets", "History: 3\r\nHigh bidder: joe ( 12 )", {"3", "joe", "", "", "", ""}},
        {"bidder private in small letters", "History: 3\r\nHigh bidder: joe (private)", {"3", "joe", "", "", "", ""}},
        {"bidder 40 characters", "History: 3\r\nHigh bidder: " + name(38) + " (5)", {"3", name(38), "", "", "", ""}},
        {"bidder 41 characters: next marker", "History: 3\r\nHigh bidder: " + name(39) + " (5)\r\nHigh Bid amy (7)", {"3", "amy", "", "", "", ""}},
        {"bidder with a word in the brackets", "History: 3\r\nHigh bidder: joe (see below)", {"3", "", "", "", "", ""}},
        {"no fall back to an earlier marker", "History: 3\r\nWinning bidder: ann (5)\r\nHigh bidder: joe (none)", {"3", "", "", "", "", ""}},
        {"priority over text order", "History: 3\r\nWinning bidder: ann (5)\r\nHigh bidder: joe (6)", {"3", "joe", "", "", "", ""}},
        {"bidder trimmed of every white space", "History: 3\r\nHigh bidder:\r\n\tjoe\u00a0(12)", {"3", "joe", "", "", "", ""}},
        {"bracket at the very end", "History: 3\r\nHigh bidder: joe (", {"3", "", "", "", "", ""}},

        // Seller: the line after "Seller information", up to a "(" within 40 characters.
        {"seller trimmed of every white space", "Seller information\r\n\u00a0sam\t(5)", {"", "", "", "", "", "sam"}},
        {"seller 40 characters", "Seller information\r\n" + name(40) + "(5)", {"", "", "", "", "", name(40)}},
        {"seller 41 characters", "Seller information\r\n" + name(41) + "(5)", {"", "", "", "", "", ""}},
        {"seller without a next line", "Seller information sam (5)", {"", "", "", "", "", ""}},

        // Current bid.
        {"thousands", "Current bid: US $1,234,567.89", {"", "", "US 1,234,567.89", "", "", ""}},
        {"bid without letters: next marker", "Current bid: $5.00\r\nStarting bid: US $4.00", {"", "", "US 4.00", "", "", ""}},
        {"bid without letters: first amount of the text", "Current bid: $5.00", {"", "", "C 5.00", "", "", ""}},
        {"one decimal passed over", "Current bid: US $5.5 US $6.75", {"", "", "US 6.75", "", "", ""}},
        {"letters nine after the marker", "Current bid:        US $5.00", {"", "", "US 5.00", "", "", ""}},
        {"letters ten after the marker: first amount", "Item 1.50\r\nCurrent bid:         US $5.00", {"", "", "I 1.50", "", "", ""}},
        {"Starts at", "Starts at US $3.00", {"", "", "US 3.00", "", "", ""}},
        {"Lowest", "Lowest US $0.99", {"", "", "US 0.99", "", "", ""}},

        // Converted amount: only for a bid not in the site's currency, to the end of its line.
        {"foreign bid", "Current bid: GBP " + kPound + "800.00\r\nApproximately US $1,200.00\r\nx", {"", "", "GBP 800.00", "Approximately US $1,200.00", "", ""}},
        {"own currency: not read", "Current bid: US $5.00\r\nApproximately US $5.00\r\nx", {"", "", "US 5.00", "", "", ""}},
        {"Approximately without a line end", "Current bid: EUR 5.00\r\nApproximately US $4.00", {"", "", "EUR 5.00", "", "", ""}},

        // Minimum bid: after the last "Your maximum bid:".
        {"last bid box", "Your maximum bid: (Enter US $1.00 or more)\r\nYour maximum bid:\r\n(Enter US $12.50 or more)", {"", "", "US 1.00", "", "12.50", ""}},
        {"minimum far from (Enter", "Your maximum bid:\r\n(Enter an amount of US $12.50 or more)", {"", "", "US 12.50", "", "", ""}},

        // Short and odd texts read nothing and stop.
        {"empty", "", {"", "", "", "", "", ""}},
        {"dot", ".", {"", "", "", "", "", ""}},
        {"dot at the end", "Current bid: US $5.", {"", "", "", "", "", ""}},
        {"dot and one digit at the end", "Current bid: US $5.0", {"", "", "", "", "", ""}},
        {"amount at the start", ".50", {"", "", " .50", "", "", ""}},
        {"markers alone", "History:Quantity:High bidder:Seller informationApproximatelyYour maximum bid:(Enter", {"", "", "", "", "", ""}},
        {"markers at the end", "History:", {"", "", "", "", "", ""}},
    };
    // clang-format on
    for (const Row& r : rows)
        QTest::newRow(r.tag) << r.text << r.f.bids << r.f.highBidder << r.f.highBid << r.f.convAmt
                             << r.f.minBid << r.f.seller;
}

// The locales are looped inside the test, so one row covers them all. The text goes in directly,
// with no page to parse.
void TestItemStats::plainText() {
    QFETCH(QString, text);
    for (const QString& locale : kParserLocales) {
        const ParserContext p(locale);
        const PageLocale values = p.locale();
        checkFigures(ReadItemStats(text, values), values);
    }
}

void TestItemStats::getPrice_data() {
    QTest::addColumn<QString>("text");
    // Where the search starts, counted from 1: in the first row 11 is the "d" of "bid".
    QTest::addColumn<int>("sp");
    QTest::addColumn<bool>("withCurrency");
    QTest::addColumn<QString>("amount");
    // The position, counted from 1, just before the first character taken. In the first row "U" is
    // the 14th character, which gives 13; a result that begins the text gives 0.
    QTest::addColumn<int>("scanPos");
    //                                 123456789012345678
    QTest::newRow("with currency") << "Current bid: US $1,234.56" << 11 << true << "US 1,234.56" << 13;
    // Without the currency the position lies before the first digit: "1" is the 12th character,
    // hence 11.
    QTest::newRow("without currency") << "(Enter US $12.50 or more)" << 7 << false << "12.50" << 11;
    // The currency letters are collected back from the amount and end before the small "x", which
    // is not taken. The pound sign is left out of the result.
    QTest::newRow("letters run") << "xGBP " + kPound + "8.00" << 1 << true << "GBP 8.00" << 1;
    // The blank between currency and number stays even when there are no letters, so the result
    // begins with it.
    QTest::newRow("no letters") << "$8.00" << 1 << true << " 8.00" << 0;
    QTest::newRow("digits from the start") << "8.00" << 1 << false << "8.00" << 0;
    // An amount needs a point and two decimals, so a bare "8" is not one. The result is empty and
    // the position is set to 0.
    QTest::newRow("no amount") << "US $8" << 1 << true << "" << 0;
    // The point is the 6th character; a search from the 7th finds only the decimals.
    QTest::newRow("start past the amount") << "US $8.00" << 7 << true << "" << 0;
    QTest::newRow("start past the end") << "US $8.00" << 50 << true << "" << 0;
    // A start below 1 behaves like a start at the first character.
    QTest::newRow("start below 1") << "US $8.00" << -3 << true << "US 8.00" << 0;
}

void TestItemStats::getPrice() {
    QFETCH(QString, text);
    QFETCH(int, sp);
    QFETCH(bool, withCurrency);
    QFETCH(QString, amount);
    for (const QString& locale : kParserLocales) {
        const ParserContext p(locale);
        const PageLocale values = p.locale();
        // No row expects -1, so a call that failed to set the position would be noticed. It is
        // reset for each locale so that an earlier result cannot pass for a new one.
        qint32 scanPos = -1;
        QCOMPARE(GetPrice(text, values, sp, withCurrency, scanPos), localAmount(values, amount));
        QTEST(int(scanPos), "scanPos");
    }
    // The context's operation reads PagePlainText and leaves its position in ScanPos.
    ParserContext p(QStringLiteral("de_DE"));
    // The text is put in place directly; this form of GetPrice needs no held page and no
    // ParseHTML.
    p.items().PagePlainText = text;
    QCOMPARE(GetPrice(p.ctx(), sp, withCurrency), localAmount(p.ctx(), amount));
    QTEST(int(p.items().ScanPos), "scanPos");
}

// Guards against figures left over from an earlier page when one context is used again.
void TestItemStats::valuesOfTheLastPageOnly() {
    // Every figure is written on each call, the empty text for one that is not there.
    ParserContext p(QStringLiteral("en_US"));
    PageChannelProbe::holdPage(p.ctx(), loadPage(QStringLiteral("foreign-currency.html")));
    QVERIFY(ParseHTML(p.ctx()));
    GetItemStats(p.ctx());
    // Without a converted amount from the first page, finding it empty later would prove nothing.
    QVERIFY(!p.items().ParsedConvAmt.isEmpty());
    // Replaces the text without a new page. It holds only a count of 0, so the fixed bidder text
    // is expected and the other four figures must be cleared.
    p.items().PagePlainText = QStringLiteral("History: 0 bids");
    GetItemStats(p.ctx());
    QCOMPARE(p.items().ParsedBids, QStringLiteral("0"));
    QCOMPARE(p.items().ParsedHighBidder, QStringLiteral("No Bids Yet"));
    // QString() equals any empty text, so a null and an empty string both pass.
    QCOMPARE(p.items().ParsedHighBid, QString());
    QCOMPARE(p.items().ParsedConvAmt, QString());
    QCOMPARE(p.items().ParsedMinBid, QString());
    QCOMPARE(p.items().ParsedSeller, QString());
}

// Provides a main() without a GUI application. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestItemStats)
#include "tst_itemstats.moc"
