/*
 * Checks how HtmlText turns HTML into plain text, for one fragment through bodyText and for a pair
 * through bodyTexts. Expected strings written by hand pin down bodyText: what becomes a blank or a
 * CRLF, what is dropped, and how cut or stray markup reads. The pair tests carry no expected text,
 * since they compare each half of a bodyTexts result with bodyText of the same fragment, so they
 * mean something only while the first table holds. The flag that bodyTexts fills in tells whether
 * one parse served both fragments, and the tests use it to see that the shared path is really
 * taken.
 */
#include "platform/HtmlText.h"

#include <QRandomGenerator>
#include <QTest>
#include <iterator>

// Qt Test runs each private slot as a test and takes the slot of the same name plus _data as the
// source of its rows. The column names and types that a _data slot adds must match the QFETCH
// lines of its test.
class TestHtmlText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodyText_data();
    void bodyText();
    void deepNestingIsRead();
    void twoFragmentsReadAsEachAlone_data();
    void twoFragmentsReadAsEachAlone();
    void twoGeneratedFragmentsReadAsEachAlone();
};

void TestHtmlText::bodyText_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << "Hello"
                           << "Hello";
    QTest::newRow("tags dropped") << "<b>Bold</b> and <i>it</i>"
                                  << "Bold and it";
    // An inline tag leaves nothing behind, not even a blank, so words that touch across it join.
    QTest::newRow("inline tags join") << "<b>High</b>bidder"
                                      << "Highbidder";
    // Decimal 65 is A and hexadecimal 42 is B, so both spellings of a character reference are
    // covered beside the named ones.
    QTest::newRow("entities") << "&amp; &lt; &gt; &quot; &#65;&#x42; &eacute;"
                              << "& < > \" AB \u00e9";
    QTest::newRow("unknown entity kept") << "&bogus; R&D"
                                         << "&bogus; R&D";
    // One pass turns "&amp;" into "&" and leaves "&lt;". Decoding the result again would wrongly
    // give "<".
    QTest::newRow("entity decoded once") << "&amp;lt;"
                                         << "&lt;";
    QTest::newRow("nbsp is a blank") << "US&nbsp;$1.00"
                                     << "US $1.00";
    // Two references, a plain blank and a raw U+00A0 make one run of four characters, which must
    // give a single plain blank.
    QTest::newRow("nbsp run folds") << "a&nbsp;&nbsp; \u00a0b"
                                    << "a b";
    // Taken as Unicode, 128, 147 and 148 are control characters. In Windows-1252 the same bytes
    // are the euro sign and the curly quotes, and browsers read them so.
    QTest::newRow("numeric C1 as Windows-1252") << "&#128;5 &#147;q&#148;"
                                                << "\u20ac5 \u201cq\u201d";
    QTest::newRow("white space folds") << "a \t\n\r\n  b"
                                       << "a b";
    QTest::newRow("lone less-than") << "a < b"
                                    << "a < b";
    // The end of one paragraph and the start of the next both ask for a break, yet one CRLF comes
    // out, and none before the first text or after the last.
    QTest::newRow("paragraphs") << "<p>one</p><p>two</p>"
                                << "one\r\ntwo";
    QTest::newRow("unclosed paragraphs") << "<p>a<p>b"
                                         << "a\r\nb";
    QTest::newRow("breaks never repeat") << "a<br>b<br><br>c<br/>"
                                         << "a\r\nb\r\nc";
    QTest::newRow("nested blocks") << "<div><div><p>x</p></div></div>y"
                                   << "x\r\ny";
    // Blanks at the edges of a block and between two blocks vanish, so a line neither starts nor
    // ends with one.
    QTest::newRow("no blank beside a break") << "<p> a </p> <p> b </p>"
                                             << "a\r\nb";
    QTest::newRow("heading") << "<h1>Title</h1>text"
                             << "Title\r\ntext";
    QTest::newRow("list") << "<ul><li>a</li><li>b</li></ul><ol><li>c</ol>"
                          << "a\r\nb\r\nc";
    // Cells of a row are parted by one blank and rows by a CRLF. The blanks inside the last cell,
    // around "sam (5)", are not added to these.
    QTest::newRow("table rows and cells")
        << "<table><tr><td>High bidder:</td><td>joe (12)</td></tr>"
           "<tr><td>Seller information</td></tr><tr><td> sam (5) </td></tr></table>"
        << "High bidder: joe (12)\r\nSeller information\r\nsam (5)";
    QTest::newRow("header cells") << "<tr><th>Current bid:</th><td><b>US $5.00</b></td></tr>"
                                  << "Current bid: US $5.00";
    // The script's string holds a <p> of its own. Script content is raw up to its end tag, so
    // neither the tag nor the "no" may reach the text.
    QTest::newRow("head, script and style dropped")
        << "<html><head><title>T</title><style>p{}</style></head><body>"
           "<script>var x = '<p>no</p>';</script>Body<noscript>off</noscript></body></html>"
        << "Body";
    QTest::newRow("whole page")
        << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<HTML><HEAD><TITLE>t</TITLE>"
           "<META NAME=x CONTENT=y></HEAD>\r\n<BODY BGCOLOR=#FFFFFF><P>a</P>b</BODY></HTML>\r\n"
        << "a\r\nb";
    QTest::newRow("comment dropped") << "a<!-- hidden <p> -->b"
                                     << "ab";
    // With no ">" before the end, the opener and what follows it are dropped and not shown as
    // text.
    QTest::newRow("cut inside a tag") << "<p>Current bid: US $1.00</p><a hr"
                                      << "Current bid: US $1.00";
    QTest::newRow("cut after a tag opener") << "<td><b>Description</"
                                            << "Description";
    QTest::newRow("cut at a lone opener") << "<td>Location:<"
                                          << "Location:";
    // The first end tags close elements that were never opened here. They must do no harm, while
    // the <td> that follows still gives its blank.
    QTest::newRow("starts after a tag")
        << "Your maximum bid:</b></td><td>(Enter US $12.50 or more)</td></tr></table></form>"
        << "Your maximum bid: (Enter US $12.50 or more)";
    // The input is a QString, so it is already decoded. Obeying the declared charset would decode
    // it a second time and spoil the é and the euro sign, which iso-8859-1 does not even have.
    QTest::newRow("declared charset ignored")
        << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
           "<p>Caf\u00e9 \u20ac</p>"
        << "Caf\u00e9 \u20ac";
    // The length of 3 is needed, because without it fromUtf16 would stop at the NUL and the row
    // would test just "a".
    QTest::newRow("nul dropped") << QString::fromUtf16(u"a\u0000b", 3) << "ab";
    QTest::newRow("images and inputs give nothing") << "a<img src=x alt=pic><input value=v>b"
                                                    << "ab";
}

void TestHtmlText::bodyText() {
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlText::bodyText(html), text);
}

// Opens 40000 elements, two for each of the 20000 rounds, and closes none. The word must still
// come out, with no break before it although 20000 blocks start ahead of it.
void TestHtmlText::deepNestingIsRead() {
    QString html;
    for (int i = 0; i < 20000; ++i)
        html += QStringLiteral("<div><span>");
    html += QStringLiteral("deep");
    const QString text = HtmlText::bodyText(html);
    QCOMPARE(text, QStringLiteral("deep"));
}

// A page's head and its bid box are read from one parse; each must read as it reads alone,
// whatever the head leaves open.
void TestHtmlText::twoFragmentsReadAsEachAlone_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // True demands that one parse served both fragments. False demands nothing about the number of
    // parses, only that the two texts are right.
    QTest::addColumn<bool>("oneDocument");
    // Starts in the middle of a cell and closes a table and a form it never opened, as the rest of
    // a page does when its beginning is cut off.
    const QString box =
        QStringLiteral("Your maximum bid:</b></td><td><input name=maxbid></td></tr>\r\n"
                       "<tr><td>(Enter US $5.50 or more)</td></tr></table></form></body></html>\r\n");
    QTest::newRow("item page")
        << "<html><head><title>eBay item 1 (Ends Jan-05-03 10:00:00 PST) - Lamp</title></head>"
           "<body><h2>Lamp</h2><table><tr><td>Current bid:</td><td>US $5.00</td></tr>"
           "</table><table><tr><td><b>Description</"
        << box << true;
    // The second's </div>, </td> and </tr> are stray when it is read alone. In one parse they
    // would find partners left open by the first, and that must not alter the second's text.
    QTest::newRow("open cell and block") << "<div><table><tr><td><b>Description"
                                         << "a</div>b</td>c</tr>d" << true;
    // The ">" after the opener keeps this from being a cut tag, so a comment really stays open.
    // Simply joined, it would swallow the box.
    QTest::newRow("open comment") << "x <!-- y > z" << box << false;
    QTest::newRow("open script") << "x <script>var a = '<b>" << box << false;
    QTest::newRow("open title") << "<title>x" << box << false;
    // The open quote would run on to the quote after "y" in the second fragment, turning text of
    // the one into an attribute of the other.
    QTest::newRow("open attribute") << "<a title=\"x>Description"
                                    << "y\" href=z>w</a> v" << false;
    QTest::newRow("misplaced tags") << "<html><head><body>a<p>b"
                                    << "</body>c</html>d" << true;
    QTest::newRow("many misplaced tags") << QString("<body>").repeated(80) + "a"
                                         << "</body>b" << false;
    QTest::newRow("body closed early") << "a</body><p>b"
                                       << "c</p>d" << true;
    QTest::newRow("html closed early") << "a</html>b<div>c"
                                       << "d" << false;
    // An open noscript drops what follows it, so in a plain join the second would lose its "c".
    QTest::newRow("open noscript") << "a<noscript>b"
                                   << "c</noscript>d" << false;
    QTest::newRow("second names the join") << "a"
                                           << "<body data-tq-part=\"x\">b</body>c" << true;
    QTest::newRow("cut tags") << "a<b"
                              << "c<" << true;
    // QStringLiteral takes its length from the array and keeps the NUL, where a conversion from
    // const char* would end at it.
    QTest::newRow("nul bytes") << QStringLiteral("a<\0b") << QStringLiteral("c\0<d") << false;
    QTest::newRow("empty first") << QString() << "b" << true;
    QTest::newRow("empty second") << "a" << QString() << true;
    QTest::newRow("white space ends") << "a<td> \r\n"
                                      << "  <td>b" << true;
    // Right after a declaration libxml2 reads an end tag as text.
    QTest::newRow("declaration at the end") << "a<!DOCTYPE html>"
                                            << "b" << false;
    QTest::newRow("declaration, then a cut end tag")
        << "<!DOCTYPE html></b" + QString(18, QChar(0xFA)) << QString(35, QChar(0xFA)) + "ht" << false;
    QTest::newRow("declaration, then text") << "<!DOCTYPE html>a"
                                            << "b" << true;
    // At the end of a page libxml2 reads "<?t" as the text "t"; before a ">" as an instruction.
    QTest::newRow("cut instruction after an instruction") << "<html><h\x1c"
                                                             "ead><?t<?tit"
                                                          << "le>x</title>y" << false;
    QTest::newRow("cut end tag before a cut tag") << "<b>a</b x<i"
                                                  << "c" << false;
    // Found by fuzzing: libxml2 read a reference's name of other than ASCII near the end again
    // from its middle when its copy of the page moved on the heap.
    QTest::newRow("reference of a long name")
        << u'&' + QString(47, QChar(0xD2)) + QStringLiteral("tff") + QString(3, QChar(0xD2)) +
               QStringLiteral("UTF-1") + QString(38, QChar(0xD2)) + QStringLiteral(":\u00c80grd")
        << "></tf grgrd></tf gr" << true;
    // A "<" followed by a blank is text and not a cut tag, so it has to survive at the very end of
    // the first fragment.
    QTest::newRow("less-than in the text at the end") << "a < b"
                                                      << "c" << false;
}

void TestHtmlText::twoFragmentsReadAsEachAlone() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, oneDocument);
    // Starts as false, so a row that demands one parse fails unless bodyTexts sets it.
    bool one = false;
    const auto [a, b] = HtmlText::bodyTexts(first, second, &one);
    QCOMPARE(a, HtmlText::bodyText(first));
    QCOMPARE(b, HtmlText::bodyText(second));
    // The page's usual shape is read in one parse; a head that reaches into the box is not.
    if (oneDocument) QVERIFY(one);
}

void TestHtmlText::twoGeneratedFragmentsReadAsEachAlone() {
    // Fragments of tags, texts, entities and cut tokens, from a fixed seed.
    static const char* const kPieces[] = {
        "<p>",     "</p>",     "<div>",      "</div>",      "<table>",    "</table>",   "<tr>",
        "</tr>",   "<td>",     "</td>",      "<b>",         "</b>",       "<br>",       "<li>",
        "<ul>",    "</ul>",    "<html>",     "</html>",     "<head>",     "</head>",    "<body>",
        "</body>", "<title>",  "</title>",   "<script>",    "</script>",  "<style>",    "</style>",
        "<!-- ",   " -->",     "<noscript>", "</noscript>", "<a href=\"", "\">",        "text",
        " ",       "\r\n",     "&amp;",      "&nbsp;",      "&#65;",      "&",          "<",
        ">",       "<!",       "</",         "<?x ?>",      "<![CDATA[",  "]]>",        "<form>",
        "</form>", "<select>", "<option>",   "<h2>",        "</h2>",      "<textarea>", "</textarea>"};
    // The fixed seed makes each run draw the same pairs, so a failing pair comes back. Changing
    // kPieces or the order of the draws changes the pairs.
    QRandomGenerator random(28);
    // Draws 0 to 11 pieces, so empty fragments occur too. Pieces are put together without regard
    // to sense, which gives tags that are cut, crossed or never closed.
    auto fragment = [&] {
        QString out;
        const int n = int(random.bounded(12));
        for (int i = 0; i < n; ++i)
            out += QLatin1String(kPieces[random.bounded(int(std::size(kPieces)))]);
        return out;
    };
    int joined = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString first = fragment();
        const QString second = fragment();
        bool one = false;
        const auto [a, b] = HtmlText::bodyTexts(first, second, &one);
        // Adds 1 for a pair read in one parse and 0 otherwise. No single pair is required to join;
        // only the total is checked, after the loop.
        joined += one;
        QVERIFY2(a == HtmlText::bodyText(first) && b == HtmlText::bodyText(second),
                 qPrintable(first + QStringLiteral(" | ") + second));
    }
    // Most pairs take the one parse, so it is what was compared.
    QVERIFY2(joined > 1000, qPrintable(QString::number(joined)));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
