/*
 * Feeds short made-up pages to the scanners that pull the bid key, the pass key and the stated
 * minimum bid out of a page, and compares the text they return. Each table function fills rows of
 * page and expected text, and the test of the same name runs once per row. The keys are searched
 * for in the raw page, the minimum in its rendered text. The table tests read each value in two
 * ways, which must agree, and the last test checks the position and text left in the context.
 */
#include "TestContext.h"
#include "bidding/BidPage.h"

#include <QTest>

class TestBidPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_data();
    void keys();
    void minimumBid_data();
    void minimumBid();
    void scannersLeaveTheirPosition();
};

void TestBidPage::keys_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("bidKey");
    QTest::addColumn<QString>("passKey");

    QTest::newRow("review form")
        << "<form><input type=\"hidden\" name=\"MfcISAPICommand\" value=\"MakeBid\">\r\n"
           "<input type=\"hidden\" name=\"key\" value=\"K1\">\r\n"
           "<input type=\"hidden\" name=\"pass\" value=\"P1\"></form>"
        << "K1"
        << "P1";
    QTest::newRow("upper case")
        << "MAKEBID <INPUT NAME=\"KEY\" VALUE=\"K2\"><INPUT NAME=\"PASS\" VALUE=\"P2\">"
        << "K2"
        << "P2";
    QTest::newRow("lower case") << "makebid name=key value=\"k3\" name=pass value=\"p3\""
                                << "k3"
                                << "p3";
    // The offset counts from the start of the marker to the start of value: Key and eight digits
    // put it at 11, so the search moves on to the next Key.
    QTest::newRow("value 11 characters on is skipped")
        << "MakeBid Key12345678value=\"far\"> Key value=\"near\">"
        << "near"
        << "";
    // Key and seven digits put value at 10, the largest offset that still counts.
    QTest::newRow("value 10 characters on is taken") << "MakeBid Key1234567value=\"ten\">"
                                                     << "ten"
                                                     << "";
    // The pass inside password counts as the marker, since no word boundary is asked for; value
    // starts 10 characters after it, so pw wins over the later P.
    QTest::newRow("marker inside a longer word")
        << "MakeBid name=\"password\" value=\"pw\" name=\"pass\" value=\"P\">"
        << ""
        << "pw";
    QTest::newRow("blanks around the quotes") << "MakeBid name=\"key\" value =   \"  spaced  \">"
                                              << "spaced"
                                              << "";
    QTest::newRow("white space inside the quotes") << "MakeBid name=\"key\" value=\"\tK4\r\n\">"
                                                   << "K4"
                                                   << "";
    QTest::newRow("line break before the quote") << "MakeBid name=\"key\" value=\r\n\"K5\">"
                                                 << "K5"
                                                 << "";
    QTest::newRow("unquoted keeps the rest of the tag") << "MakeBid name=key value=abc type=hidden>"
                                                        << "abc type=hidden"
                                                        << "";
    // An opening quote settles the matter: with no closing quote the key is empty, although a KEY
    // tag follows.
    QTest::newRow("no closing quote: no fallback") << "MakeBid name=\"key\" value=\"open <KEY>tag</KEY>"
                                                   << ""
                                                   << "";
    // Without a quote or a closing bracket the value has no end, so the key comes from the KEY
    // tags, even though they stand before MakeBid.
    QTest::newRow("unquoted without bracket falls back to the tags")
        << "<KEY> tagged </KEY> MakeBid key value=abc"
        << "tagged"
        << "";
    // The quoted text in the link stands before the markers and must not be taken for a value.
    QTest::newRow("no equals sign after value") << "<a href=\"first\">MakeBid key value pass value"
                                                << ""
                                                << "";
    QTest::newRow("no equals sign, then the tags") << "<a href=\"first\">MakeBid key value <KEY>t</KEY>"
                                                   << "t"
                                                   << "";
    QTest::newRow("tags only, blanks around the key") << "<p>Your key:<KEY>  abc  </KEY></p>"
                                                      << "abc"
                                                      << "";
    // A page that states a minimum bid gives no key from its tags, unlike the tags alone.
    QTest::newRow("tags and a stated minimum") << "<KEY>abc</KEY><p>Your bid must be at least US $12.50</p>"
                                               << ""
                                               << "";
    QTest::newRow("tag without its end") << "<KEY>abc"
                                         << ""
                                         << "";
    QTest::newRow("nothing") << "<html><body>Bidding has ended.</body></html>"
                             << ""
                             << "";
}

void TestBidPage::keys() {
    QFETCH(QString, page);
    QFETCH(QString, bidKey);
    QFETCH(QString, passKey);
    const BidReview review = ReadBidReview(page);
    QCOMPARE(review.BidKey, bidKey);
    QCOMPARE(review.PassKey, passKey);
    // One scan serves both calls, so what the first leaves in it must not upset the second.
    BidPageScan scan;
    QCOMPARE(FindBidKey(page, scan), bidKey);
    QCOMPARE(FindPassKey(page, scan), passKey);
}

void TestBidPage::minimumBid_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("minimum");
    QTest::newRow("currency code and sign") << "<p>Your bid must be at least US $12.50</p>"
                                            << "12.50";
    // The result is text, not a number, so the comma stays.
    QTest::newRow("thousands comma") << "<p>Your bid must be at least US $1,250.00</p>"
                                     << "1,250.00";
    QTest::newRow("inside markup") << "<p>YOUR BID MUST BE AT LEAST <b>GBP &pound;3.05</b></p>"
                                   << "3.05";
    QTest::newRow("no digits before the point") << "<p>Your bid must be at least US $.75</p>"
                                                << ".75";
    // The first point after the sentence has no digits beside it, and the search ends there
    // instead of going on to 12.50.
    QTest::newRow("the point ends a sentence")
        << "<p>Your bid must be at least the minimum. Please try again 12.50</p>"
        << "";
    // Two digits must follow the point.
    QTest::newRow("one decimal") << "<p>Your bid must be at least EUR 3.5</p>"
                                 << "";
    QTest::newRow("no point") << "<p>Your bid must be at least US $12</p>"
                              << "";
    QTest::newRow("no sentence") << "<p>Bid US $12.50</p>"
                                 << "";
    QTest::newRow("only in the head") << "<title>Your bid must be at least US $1.00</title><p>None 2.00</p>"
                                      << "";
}

void TestBidPage::minimumBid() {
    QFETCH(QString, page);
    QFETCH(QString, minimum);
    QCOMPARE(GetValMinBid(page), minimum);
    BidPageScan scan;
    QCOMPARE(GetValMinBid(page, scan), minimum);
    // QVERIFY leaves the function on failure, so the next line is not reached with an empty value.
    QVERIFY(scan.PagePlainText);
    QVERIFY(!scan.PagePlainText->contains(QLatin1Char('<')));
}

// The context's operations keep the scanners' shared position and rendered text.
void TestBidPage::scannersLeaveTheirPosition() {
    TestContext t;
    const QString page = QStringLiteral("MakeBid name=\"key\" value=\"K\">");
    QCOMPARE(FindBidKey(t.ctx, page), QStringLiteral("K"));
    // The closing quote has index 27, so the position kept is 28.
    QCOMPARE(t.ctx.items.ScanPos, qint32(page.lastIndexOf(QLatin1Char('"')) + 1));
    QCOMPARE(GetValMinBid(t.ctx, QStringLiteral("<p>Your bid must be at least US $2.00</p>")),
             QStringLiteral("2.00"));
    QCOMPARE(t.ctx.items.PagePlainText, QStringLiteral("Your bid must be at least US $2.00"));
    // Here the position counts in the rendered text: the point has index 31, so 32 is kept.
    QCOMPARE(t.ctx.items.ScanPos, qint32(QStringLiteral("Your bid must be at least US $2").size() + 1));
}

// The class is declared in a source file, so its generated moc code has to be included here.
QTEST_GUILESS_MAIN(TestBidPage)
#include "tst_bidpage.moc"
