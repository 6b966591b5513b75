// What the reader takes out of a page before libxml2 reads it changes nothing: every hostile shape,
// every stored page and the shapes a scanner easily reads otherwise than libxml2 read exactly as
// with the whole page given to libxml2 (text, the two fragments' texts, the walk's events, and what
// a reader of the elements with attributes takes).
#include "HtmlEventRecorder.h"
#include "StoredPages.h"
#include "platform/HtmlText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr qsizetype kSize = 1024 * 1024;

// Repeats the unit as often as it fits whole into size, and at least once. "<div>" for 1048576
// characters gives 209715 repeats, 1048575 characters. The inner max keeps an empty unit from
// dividing by zero.
QString repeated(const QString& unit, qsizetype size) {
    return unit.repeated(std::max<qsizetype>(1, size / std::max<qsizetype>(1, unit.size())));
}

// Three times the bound, so that a unit leaving one element open goes well past it; a unit with
// two starts goes twice as far.
QString deep(const QString& unit, int times = 3 * HtmlText::kMaxOpen) {
    return unit.repeated(times);
}

// Empty when the page reads as with nothing taken out; else what differs.
QString difference(const QString& page) {
    const QString text = HtmlText::bodyText(page), whole = HtmlText::Unfiltered::bodyText(page);
    // Only the last 200 characters are quoted, since a page can be a megabyte long; the first
    // difference may lie before them.
    if (text != whole)
        return QStringLiteral("text: [%1] instead of [%2]").arg(text.right(200), whole.right(200));
    // Equal text does not prove an equal walk, so the events are compared as well. Each read gets
    // a fresh recorder, because the recorder gathers its output in out.
    HtmlEventRecorder events, wholeEvents;
    HtmlText::read(page, events);
    HtmlText::Unfiltered::read(page, wholeEvents);
    if (events.out != wholeEvents.out) return QStringLiteral("events differ");
    HtmlAttributedRecorder attributed, wholeAttributed;
    // The filtered reader is told that this walk takes elements with attributes; the unfiltered
    // call has no such choice to make.
    HtmlText::read(page, attributed, HtmlText::Reads::Attributed);
    HtmlText::Unfiltered::read(page, wholeAttributed);
    if (attributed.out != wholeAttributed.out) return QStringLiteral("the elements with attributes differ");
    // The cuts pay no heed to markup, so the first fragment may end inside a tag, comment or
    // reference and the second start with the rest of it. An empty page is cut at 0 both times and
    // gives two empty fragments.
    for (const qsizetype cut : {page.size() / 3, page.size() / 2}) {
        const auto [a, b] = HtmlText::bodyTexts(page.left(cut), page.mid(cut));
        const auto [wholeA, wholeB] = HtmlText::Unfiltered::bodyTexts(page.left(cut), page.mid(cut));
        if (a != wholeA || b != wholeB) return QStringLiteral("the fragments cut at %1 differ").arg(cut);
    }
    return {};
}

} // namespace

// QTest pairs readsAsTheWholePage with its _data function by name and runs it once for each row,
// so the two must be renamed together. The three tests differ only in where their pages come from;
// difference() judges them all.
class TestHtmlPrepass : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsTheWholePage_data();
    void readsAsTheWholePage();
    void storedPagesReadAsTheWholePage();
    void generatedPagesReadAsTheWholePage();
};

void TestHtmlPrepass::readsAsTheWholePage_data() {
    // The column's name and type must agree with QFETCH(QString, html) in the test.
    QTest::addColumn<QString>("html");
    const QString end = QStringLiteral("<p>the end</p>");
    // The hostile shapes of the reader's own tests.
    QTest::newRow("nested inline tags") << repeated(QStringLiteral("<b>x"), kSize) + end;
    QTest::newRow("unclosed blocks") << repeated(QStringLiteral("<div>"), kSize) + end;
    QTest::newRow("unclosed blocks, then stray end tags")
        << repeated(QStringLiteral("<div>"), kSize / 2) + repeated(QStringLiteral("</span>"), kSize / 2) +
               end;
    QTest::newRow("unclosed blocks, then misplaced end tags")
        << repeated(QStringLiteral("<div>"), kSize / 2) + repeated(QStringLiteral("</b>"), kSize / 2) + end;
    QTest::newRow("nested cells") << repeated(QStringLiteral("<table><tr><td>c"), kSize) + end;
    QStringList attributes;
    // Counts about eight characters for each attribute and stops at 131072 of them, a0 to a131071.
    // The names all differ, whereas the next row repeats a single one.
    for (int i = 0; attributes.size() * 8 < kSize; ++i)
        attributes << QStringLiteral("a%1=x").arg(i);
    QTest::newRow("one tag of many attributes")
        << QStringLiteral("<a ") + attributes.join(u' ') + QStringLiteral(">link</a>") + end;
    QTest::newRow("unclosed tag of one attribute over and over")
        << QStringLiteral("<a") + repeated(QStringLiteral(" class=error"), kSize) + QStringLiteral(">x</a>") +
               end;
    QTest::newRow("unclosed tags") << repeated(QStringLiteral("<a class=error"), kSize) +
                                          QStringLiteral(">") + end;
    QTest::newRow("repeated unknown tags") << repeated(QStringLiteral("<KEY>"), kSize) + end;
    QTest::newRow("entities") << repeated(QStringLiteral("&amp;&#128;&bogus"), kSize) + end;
    // The length 6 is needed because the literal holds NULs; without it fromUtf16 would stop after
    // the first "a".
    QTest::newRow("nuls") << repeated(QString::fromUtf16(u"a\0<\0b>", 6), kSize) + end;
    // The one "-->" at the end closes the first comment, and the openers in between are merely its
    // text.
    QTest::newRow("unclosed comments")
        << repeated(QStringLiteral("<!-- x"), kSize) + QStringLiteral("-->") + end;
    QTest::newRow("misplaced html and body tags")
        << repeated(QStringLiteral("<html a=1><body b=2>t"), kSize) + end;

    // Past the depth bound: what follows reads as the walk's flattened nesting reads.
    QTest::newRow("unknown tags, then nested blocks")
        << deep(QStringLiteral("<KEY>")) + QStringLiteral("<div>a<b>b</b>c</div>d<div>e<div>f</div>g</div>h");
    QTest::newRow("nested inline tags, then blocks")
        << deep(QStringLiteral("<b>x")) + QStringLiteral("<div>a<div>b</div>c</div>d</b>e");
    QTest::newRow("blocks with text between") << deep(QStringLiteral("<div>t")) + QStringLiteral("</div>end");
    QTest::newRow("blocks with blanks between")
        << deep(QStringLiteral("<div> \r\n")) + QStringLiteral("x</div>y");
    // libxml2 counts space, tab, CR and LF as blanks but not the form feed, so unlike the row
    // before, this one has text between the blocks.
    QTest::newRow("blocks with a form feed between") << deep(QStringLiteral("<div>\f")) + QStringLiteral("x");
    QTest::newRow("cells") << deep(QStringLiteral("<td>")) + QStringLiteral("x<td>y");
    QTest::newRow("cells in blocks") << deep(QStringLiteral("<div><td>c")) + QStringLiteral("x");
    QTest::newRow("noscript deep") << deep(QStringLiteral("<noscript><div>n")) +
                                          QStringLiteral("</noscript>x");
    QTest::newRow("title deep") << deep(QStringLiteral("<b><title>t")) + QStringLiteral("</title>x");
    // Opened as KEY and closed as key: names must match whatever their case.
    QTest::newRow("unknown tags closed") << deep(QStringLiteral("<KEY>")) + QStringLiteral("x</key>y<key>z");
    // The value holds a ">", so the first one after "<KEY" does not end the tag.
    QTest::newRow("unknown tags with attributes")
        << deep(QStringLiteral("<KEY a=\"1>2\">")) + QStringLiteral("x");
    QTest::newRow("an element with attributes at the bound")
        << deep(QStringLiteral("<b>x")) + QStringLiteral("<b class=error>e") + deep(QStringLiteral("<b>f")) +
               QStringLiteral("</b>g");
    QTest::newRow("elements with attributes at the bound") << deep(QStringLiteral("<div class=error>d"));
    QTest::newRow("blocks in one with attributes")
        << QStringLiteral("<div class=error>") + deep(QStringLiteral("<div>a")) + QStringLiteral("b");
    // Each reference but the last is cut off by the next "<" instead of a semicolon; the last gets
    // its semicolon from the tail.
    QTest::newRow("references between") << deep(QStringLiteral("<b>&amp")) + QStringLiteral(";x");
    // Each unit ends in a "<" that the next unit's tag follows, and the tail turns the last one
    // into a tag: two units and the tail's start read "<b><<b><b>x".
    QTest::newRow("a lone less-than before")
        << deep(QStringLiteral("<b><")) + QStringLiteral("b>x") + deep(QStringLiteral("<<b>b>"));
    // Taking out the stray end tag and joining what is left would make new markup: "<</b>b>" would
    // become "<b>", "&</i>amp;" would become "&amp;" and "</</i>b>" would become "</b>".
    QTest::newRow("end tags split by a stray one")
        << deep(QStringLiteral("<b>")) + QStringLiteral("<</b>b>x&</i>amp;y</</i>b>z");
    // No page in this table opens a zz, so "</zz>" matches no open element where it is read as a
    // tag. Inside a comment, a script or a quoted value it is not a tag at all, and many rows
    // below rest on that distinction.
    QTest::newRow("paragraphs closed by blocks") << QStringLiteral("<p>a<div>b</p>c</div>d</zz>e</p>f");
    QTest::newRow("paragraphs in unknown tags") << QStringLiteral("<p>a<KEY><div>b</p>c</KEY>d");
    QTest::newRow("empty elements at the bound")
        << deep(QStringLiteral("<i>")) + QStringLiteral("<br><img>x</i>y");
    QTest::newRow("self-closed at the bound")
        << deep(QStringLiteral("<i>")) + QStringLiteral("<i/>x<b/>y</i>z");
    QTest::newRow("anchors at the bound") << deep(QStringLiteral("<a>x")) + QStringLiteral("</a>y");
    QTest::newRow("body's end") << QStringLiteral("<div>a</zz></body>b</zz><i>c</zz>");
    QTest::newRow("html's end") << QStringLiteral("x</zz></html> </zz>y");
    QTest::newRow("misplaced body closing an element")
        << QStringLiteral("<p>a</zz><body/>b</zz><head/>c<html/></zz>d");
    QTest::newRow("misplaced frame tags then their ends")
        << QStringLiteral("<body><head></zz></head></body></zz>x</body></zz>y");

    // Text a scanner easily reads as a tag and libxml2 does not, and the other way round.
    QTest::newRow("a digit after <") << QStringLiteral("<html><2>a</2>b<3 x>c</zz>d");
    // A scanner whose names stop at the dot would take "<title.>" for a title and "<b.c>" for a b.
    QTest::newRow("a dot in a name") << QStringLiteral("<html><title.>t</title.>x</title>y</zz>z<b.c>w</b>v");
    QTest::newRow("a dot in an end tag") << QStringLiteral("<div>a</b.c>b</.x>c</zz>d");
    // In HTML a processing instruction ends at the first ">", not at "?>", so the ">" of "</zz>"
    // already ends the first one and " ?>" is text.
    QTest::newRow("processing instructions") << QStringLiteral("<?x </zz> ?>a</zz><?t<?title>b</zz>c");
    QTest::newRow("declarations") << QStringLiteral(
        "<!x </zz>>a</zz><!DOCTYPE html></zz>b<![CDATA[</zz>]]>c");
    // "<!--->" is the delicate one: a scanner that lets the opener's dashes serve as the closer
    // ends the comment there, while another runs on to the later "-->".
    QTest::newRow("comments") << QStringLiteral("<!-- </zz> -->a</zz><!--->b</zz>--></zz><!-- <KEY> -->c");
    // Only the element's own end tag ends script or style, so the "</zz>", "<KEY>" and "</b>"
    // inside are plain content. The end tag may have a blank before its ">".
    QTest::newRow("script and style") << QStringLiteral(
        "<script>a</zz><KEY>b</script>c</zz><style></zz>d</style >e</zz><script></b>f</script>g");
    // "</scriptx>" merely begins like the end tag and must not end the script. The last script is
    // never closed and runs to the end of the page.
    QTest::newRow("script ended oddly")
        << QStringLiteral("<script>a</scriptx>b</script>c</zz><style>x</STYLE>d</zz><script>y");
    QTest::newRow("script at its start")
        << QStringLiteral("<script><p>a</script>b</zz><script></zz>c</script>d");
    // The page stops inside the final "</script", so a search for its ">" finds nothing.
    QTest::newRow("empty script and style")
        << QStringLiteral("<script></script>a</zz><style></STYLE >b</zz><script></scriptx>c</script>d</zz>"
                          "<noscript><script><noscript>e</zz></noscript>f</zz><script></script");
    QTest::newRow("title and textarea")
        << QStringLiteral("<title></zz>a<KEY>b</title>c<textarea></zz>d</textarea>");
    // The last two tags have a quote inside an attribute name and an equals sign with no name
    // before it, where a scanner that simply pairs quotes may find another end for the tag.
    QTest::newRow("quoted values holding >")
        << QStringLiteral("<a href=\"x></zz>y\" t='</zz>'>a</zz>b<a b\"c=\">d</zz>e<a =\"f g\">h</zz>");
    QTest::newRow("unquoted values") << QStringLiteral(
        "<a b=c/>x</zz><a b=/>y<a b=&#x>z</a></zz>w<a &x>v</zz>");
    QTest::newRow("unclosed quoted value") << QStringLiteral("<b>a</zz><a href=\"x>b</zz>c");
    // This row and the next two cut the page after the name, after "</" and after "<", so a
    // scanner looking ahead must check for the end at each of these steps.
    QTest::newRow("cut inside a tag") << QStringLiteral("<b>a</zz>b</zz");
    QTest::newRow("cut inside an end tag") << QStringLiteral("<b>a</zz>b</");
    QTest::newRow("cut after <") << QStringLiteral("<b>a</zz>b<");
    QTest::newRow("end tags with junk") << QStringLiteral("<b>a</zz x=\">\">b</zz\r\n>c</ zz>d</>e");
    // The literal is split because a hex escape takes every hex digit that follows: "\x1cead"
    // would be one escape instead of a control character and "ead".
    QTest::newRow("control characters") << QStringLiteral("<html><h\x1c"
                                                          "ead><b>a\x01</zz>\x1c</zz>b");
    // The first end tag repeats the whole name of 120 characters, the second only 100 of them. A
    // reader that cuts names at 100 would match the second, one that compares whole names would
    // not.
    QTest::newRow("long names") << QStringLiteral("<div>") + QString(120, u'k') + QStringLiteral("</") +
                                       QString(120, u'k') + QStringLiteral(">x<") + QString(120, u'k') +
                                       QStringLiteral(">y</") + QString(100, u'k') + QStringLiteral(">z");
    // Found by the differential fuzz target.
    QTest::newRow("attribute name past 100 characters")
        << QStringLiteral("<ma href") + QString(93, u'1') + QStringLiteral("bd1111111=\">\">x</zz>y") +
               QStringLiteral("<b ") + QString(100, u'a') + QStringLiteral("b=\">\">z</zz>w");
    QTest::newRow("non-ASCII") << QStringLiteral("<b>\u00e9</zz>\u20ac<\u00e9>x</\u00e9>y</zz>");
    // The page is already decoded text, so the character set it declares must not change how the é
    // is read.
    QTest::newRow("meta with a character set") << QStringLiteral(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\u00e9</zz>x");
    QTest::newRow("underscore and colon names") << QStringLiteral("<_x>a</_x>b<:y>c</:y>d</zz>");
}

void TestHtmlPrepass::readsAsTheWholePage() {
    QFETCH(QString, html);
    const QString diff = difference(html);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestHtmlPrepass::storedPagesReadAsTheWholePage() {
    // TQ_FIXTURES must expand to a string literal, as QStringLiteral takes nothing else.
    const QList<QPair<QString, QString>> pages = storedHtmlPages(QStringLiteral(TQ_FIXTURES));
    // Without this a wrong fixture path could give an empty list, and the loop below would pass
    // with nothing compared.
    QVERIFY(pages.size() > 20);
    for (const auto& [path, page] : pages) {
        // An empty page would read alike both ways and prove nothing.
        QVERIFY2(!page.isEmpty(), qPrintable(path));
        const QString diff = difference(page);
        QVERIFY2(diff.isEmpty(), qPrintable(path + QStringLiteral(": ") + diff));
        // Past the depth bound too.
        const QString deeper = difference(deep(QStringLiteral("<b><div>")) + page);
        // The prefix has two starts in each unit, so six times kMaxOpen starts come before the
        // page's own first tag.
        QVERIFY2(deeper.isEmpty(), qPrintable(path + QStringLiteral(" deep: ") + deeper));
    }
}

// Strings random pieces together and compares the two readings of each result. Pieces such as "<",
// "</" and "<!-- " join with whatever follows, so tags and comments arise that no single piece
// holds. A piece listed twice, such as "<b>" or "</zz>", is drawn twice as often.
void TestHtmlPrepass::generatedPagesReadAsTheWholePage() {
    // Many starts, so that pages pass the depth bound.
    static const std::string_view kPieces[] = {
        "<b>",         "<b>",       "<i>",        "<div>",       "<div>",
        "<td>",        "<tr>",      "<p>",        "<KEY>",       "<KEY>",
        "<a>",         "<span>",    "<li>",       "x",           "y z",
        " ",           "\r\n",      "&amp;",      "&",           "<",
        "</b>",        "</i>",      "</div>",     "</p>",        "</key>",
        "</zz>",       "</zz>",     "</a>",       "</span>",     "</td>",
        "<br>",        "<img>",     "<i/>",       "<title>",     "</title>",
        "<script>",    "</script>", "<noscript>", "</noscript>", "<table>",
        "</table>",    "<h2>",      "<!-- ",      " -->",        "<?x ?>",
        "<body>",      "</body>",   "<html>",     "<head/>",     "<a href=\"x>y\">",
        "<b class=e>", "</",        "<2>",        "<b.c>",       "\f",
        "\x1c",        "<style>",   "</style>",   "<b id=x>",    "<div class=error>"};
    // The fixed seed makes the same pages on every run, so a failure can be repeated. Adding,
    // removing or moving a piece changes the pages.
    QRandomGenerator random(55);
    for (int i = 0; i < 1500; ++i) {
        QString page;
        // From 0 to 599 pieces, so an empty page is possible too.
        const int n = int(random.bounded(600));
        for (int k = 0; k < n; ++k) {
            // bounded() leaves out its upper limit, so the index stays inside the array.
            const std::string_view piece = kPieces[random.bounded(int(std::size(kPieces)))];
            page += QString::fromUtf8(piece.data(), qsizetype(piece.size()));
        }
        const QString diff = difference(page);
        // The message carries the whole page, which can then be copied into a row of the table
        // above.
        QVERIFY2(diff.isEmpty(), qPrintable(diff + QStringLiteral("\n") + page));
    }
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHtmlPrepass)
#include "tst_htmlprepass.moc"
