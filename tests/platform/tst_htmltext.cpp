#include "platform/HtmlText.h"

#include <QTest>

class TestHtmlText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodyText_data();
    void bodyText();
    void deepNestingIsRead();
};

void TestHtmlText::bodyText_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << "Hello"
                           << "Hello";
    QTest::newRow("tags dropped") << "<b>Bold</b> and <i>it</i>"
                                  << "Bold and it";
    QTest::newRow("inline tags join") << "<b>High</b>bidder"
                                      << "Highbidder";
    QTest::newRow("entities") << "&amp; &lt; &gt; &quot; &#65;&#x42; &eacute;"
                              << "& < > \" AB \u00e9";
    QTest::newRow("unknown entity kept") << "&bogus; R&D"
                                         << "&bogus; R&D";
    QTest::newRow("entity decoded once") << "&amp;lt;"
                                         << "&lt;";
    QTest::newRow("nbsp is a blank") << "US&nbsp;$1.00"
                                     << "US $1.00";
    QTest::newRow("nbsp run folds") << "a&nbsp;&nbsp; \u00a0b"
                                    << "a b";
    QTest::newRow("numeric C1 as Windows-1252") << "&#128;5 &#147;q&#148;"
                                                << "\u20ac5 \u201cq\u201d";
    QTest::newRow("white space folds") << "a \t\n\r\n  b"
                                       << "a b";
    QTest::newRow("lone less-than") << "a < b"
                                    << "a < b";
    QTest::newRow("paragraphs") << "<p>one</p><p>two</p>"
                                << "one\r\ntwo";
    QTest::newRow("unclosed paragraphs") << "<p>a<p>b"
                                         << "a\r\nb";
    QTest::newRow("breaks never repeat") << "a<br>b<br><br>c<br/>"
                                         << "a\r\nb\r\nc";
    QTest::newRow("nested blocks") << "<div><div><p>x</p></div></div>y"
                                   << "x\r\ny";
    QTest::newRow("no blank beside a break") << "<p> a </p> <p> b </p>"
                                             << "a\r\nb";
    QTest::newRow("heading") << "<h1>Title</h1>text"
                             << "Title\r\ntext";
    QTest::newRow("list") << "<ul><li>a</li><li>b</li></ul><ol><li>c</ol>"
                          << "a\r\nb\r\nc";
    QTest::newRow("table rows and cells")
        << "<table><tr><td>High bidder:</td><td>joe (12)</td></tr>"
           "<tr><td>Seller information</td></tr><tr><td> sam (5) </td></tr></table>"
        << "High bidder: joe (12)\r\nSeller information\r\nsam (5)";
    QTest::newRow("header cells") << "<tr><th>Current bid:</th><td><b>US $5.00</b></td></tr>"
                                  << "Current bid: US $5.00";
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
    QTest::newRow("cut inside a tag") << "<p>Current bid: US $1.00</p><a hr"
                                      << "Current bid: US $1.00";
    QTest::newRow("cut after a tag opener") << "<td><b>Description</"
                                            << "Description";
    QTest::newRow("cut at a lone opener") << "<td>Location:<"
                                          << "Location:";
    QTest::newRow("starts after a tag")
        << "Your maximum bid:</b></td><td>(Enter US $12.50 or more)</td></tr></table></form>"
        << "Your maximum bid: (Enter US $12.50 or more)";
    QTest::newRow("declared charset ignored")
        << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
           "<p>Caf\u00e9 \u20ac</p>"
        << "Caf\u00e9 \u20ac";
    QTest::newRow("nul dropped") << QString::fromUtf16(u"a\u0000b", 3) << "ab";
    QTest::newRow("images and inputs give nothing") << "a<img src=x alt=pic><input value=v>b"
                                                    << "ab";
}

void TestHtmlText::bodyText() {
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlText::bodyText(html), text);
}

void TestHtmlText::deepNestingIsRead() {
    QString html;
    for (int i = 0; i < 20000; ++i)
        html += QStringLiteral("<div><span>");
    html += QStringLiteral("deep");
    const QString text = HtmlText::bodyText(html);
    QCOMPARE(text, QStringLiteral("deep"));
}

QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
