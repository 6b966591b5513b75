// The page text reader on pages made to hold the thread: every shape is read in time linear in
// its length (the pages are 4 MB, which a reader of quadratic cost would take hours on, so the
// test's time-out catches one), with its text. Pages of ordinary depth read exactly as libxml2's
// own tree of them reads.
#include "StoredPages.h"
#include "platform/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// Counted in QString characters of two bytes, so a page of this size takes about 8 MB in memory.
constexpr qsizetype kSize = 4 * 1024 * 1024;

// The size is the wanted length and not a number of copies: 3000 with "<span>", six characters,
// gives 500 copies. The result is cut down to whole units, but holds at least one even when the
// unit is longer than the size. The inner max keeps an empty unit from dividing by zero.
QString repeated(const QString& unit, qsizetype size) {
    return unit.repeated(std::max<qsizetype>(1, size / std::max<qsizetype>(1, unit.size())));
}

// The text libxml2's document tree of the fragment reads as, by the same rules: the walk the
// reader had before it read without a tree. Only for small pages: deep ones take it long.
QString treeText(const QString& html) {
    // Elements that begin and end a line. The cells td and th are left out on purpose, since they
    // part their texts with a blank and are handled separately in mark.
    static const char* const blocks[] = {
        "address", "article", "aside",   "blockquote", "body", "br",       "caption",    "center",
        "dd",      "dir",     "div",     "dl",         "dt",   "fieldset", "figcaption", "figure",
        "footer",  "form",    "h1",      "h2",         "h3",   "h4",       "h5",         "h6",
        "header",  "hr",      "legend",  "li",         "main", "menu",     "nav",        "ol",
        "p",       "pre",     "section", "table",      "tr",   "ul"};
    // Elements skipped together with whatever they contain, so a block inside one of them gives no
    // break either.
    static const char* const dropped[] = {"head", "title", "script", "style", "noscript", "template"};
    // The comparison is exact in case, which suffices because libxml2's HTML parser gives element
    // names in lower case.
    auto in = [](const auto& names, const xmlChar* name) {
        for (const char* n : names)
            if (xmlStrEqual(name, BAD_CAST n)) return true;
        return false;
    };
    // Folding blanks and breaks is left to the Writer. This walk only has to hand it starts and
    // texts in document order.
    HtmlText::Writer sink;
    QString source = html;
    // The cut tag at the end and the NULs go as the reader drops them.
    const qsizetype lt = source.lastIndexOf(u'<');
    // Cuts at the last "<" if no ">" follows and the next character could begin a tag, end tag,
    // declaration or instruction, or if there is no next character. "c<" becomes "c", while "a <
    // b" stays whole because a blank follows. The size test comes first so that source[lt + 1] is
    // not read past the end. This runs before the NULs go, so a "<" followed by a NUL is not cut.
    if (lt >= 0 && source.indexOf(u'>', lt) < 0 &&
        (lt + 1 == source.size() || source[lt + 1].isLetter() || source[lt + 1] == u'/' ||
         source[lt + 1] == u'!' || source[lt + 1] == u'?'))
        source.truncate(lt);
    source.remove(QChar(0));
    // The body is opened explicitly, so that a fragment that starts with bare text is read as body
    // content from its first character.
    const QByteArray utf8 = (QStringLiteral("<body>") + source).toUtf8();
    // The bytes are UTF-8 whatever the page declares, so IGNORE_ENC keeps a meta charset from
    // overriding the encoding given here. RECOVER asks for a tree in spite of errors, and NONET
    // forbids network access.
    xmlDoc* doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                 HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                     HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
    // Without a document the text is empty, and the caller's comparison fails if the reader found
    // any.
    if (!doc) return {};
    // Called once on entering an element and once on leaving it, so that a block breaks the line
    // on both sides. The Writer merges the breaks that fall together.
    auto mark = [&](const xmlNode* n) {
        const char* name = reinterpret_cast<const char*>(n->name);
        // Block names are passed on as "br", since a break is all that they contribute. A cell
        // keeps its own name.
        if (in(blocks, n->name))
            sink.start("br");
        else if (xmlStrEqual(n->name, BAD_CAST "td") || xmlStrEqual(n->name, BAD_CAST "th"))
            sink.start(name);
    };
    // The walk follows child, next and parent pointers instead of recursing, so a deep tree uses
    // no call stack.
    xmlNode* n = doc->children;
    while (n) {
        if (n->type == XML_ELEMENT_NODE) {
            // A dropped element is not descended into. Control falls through to the step that
            // looks for the next sibling, and no mark is made.
            if (!in(dropped, n->name)) {
                mark(n);
                // Going down to the first child skips the sibling step. The leaving mark of this
                // element is made later, when the climb comes back to it.
                if (n->children) {
                    n = n->children;
                    continue;
                }
                // An element without children, such as br, is not reached by the climb, so its
                // leaving mark is made at once.
                mark(n);
            }
        } else if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) {
            sink.text(QString::fromUtf8(reinterpret_cast<const char*>(n->content)));
        }
        // Climbs until a node has a next sibling and marks each parent as it is left. In <p>a</p>b
        // the text "a" has no sibling, so p is marked and the walk goes on at "b". After "b" it
        // leaves body and html and arrives at the document, which is not an element, and there the
        // walk ends.
        while (n && !n->next) {
            n = n->parent;
            if (!n || n->type != XML_ELEMENT_NODE) {
                n = nullptr;
                break;
            }
            mark(n);
        }
        if (n) n = n->next;
    }
    // Must come after the walk, which reads names and content straight from the tree. The texts
    // went to the sink as QStrings with data of their own, so take still works afterwards.
    xmlFreeDoc(doc);
    return sink.take();
}

// Checks that every start has its end and that no more than the bound are open.
class BalanceReader : public HtmlText::Reader {
public:
    void start(std::string_view name, const char* const*) override {
        open.emplace_back(name);
        // Keeps the greatest depth reached, because the stack itself should be empty again by the
        // end.
        most = std::max(most, int(open.size()));
    }
    void end(std::string_view name) override {
        // An end with nothing open counts as a mismatch, and testing for that first keeps back()
        // from being called on an empty vector.
        if (open.empty() || open.back() != name) ++mismatched;
        // Pops after a mismatch as well, so that starts and ends stay paired by number and the
        // check can go on.
        if (!open.empty()) open.pop_back();
    }
    void text(QStringView t) override { chars += t.size(); }

    // Holds copies of the names, so the later comparison does not depend on how long the view
    // passed to start stays valid.
    std::vector<std::string> open;
    int most = 0;
    int mismatched = 0;
    qsizetype chars = 0;
};

} // namespace

class TestHtmlTextHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostileShapesAreRead_data();
    void hostileShapesAreRead();
    void textPastTheDepthBoundStays();
    void readerEventsBalance_data();
    void readerEventsBalance();
    void pagesReadAsTheirTree();
    void generatedPagesReadAsTheirTree();
    void attributesOfAStart();
    void attributesPastTheBoundGo();
};

void TestHtmlTextHostile::hostileShapesAreRead_data() {
    QTest::addColumn<QString>("html");
    // Only the end of the text is compared, since the whole may run to megabytes. It usually
    // includes the last piece of the repeated part, to show that the text before the end was not
    // lost.
    QTest::addColumn<QString>("tail");
    // This closing paragraph proves that the reader got through the whole page and still
    // recognises tags after the hostile part.
    const QString end = QStringLiteral("<p>the end</p>");
    // The unit has four characters, so 1048576 elements are opened and none is closed before the
    // end.
    QTest::newRow("nested inline tags") << repeated(QStringLiteral("<b>x"), kSize) + end << "x\r\nthe end";
    QTest::newRow("unclosed blocks") << repeated(QStringLiteral("<div>"), kSize) + end << "the end";
    // About 419000 open blocks meet about 300000 end tags with no partner. Searching the whole
    // stack for each of them would take more than 10^11 steps.
    QTest::newRow("unclosed blocks, then stray end tags")
        << repeated(QStringLiteral("<div>"), kSize / 2) + repeated(QStringLiteral("</span>"), kSize / 2) + end
        << "the end";
    QTest::newRow("unclosed blocks, then misplaced end tags")
        << repeated(QStringLiteral("<div>"), kSize / 2) + repeated(QStringLiteral("</b>"), kSize / 2) + end
        << "the end";
    // One unit is 16 characters long, which nests 262144 tables inside each other's cells.
    QTest::newRow("nested cells") << repeated(QStringLiteral("<table><tr><td>c"), kSize) + end
                                  << "c\r\nthe end";
    QStringList attributes;
    // Makes 524288 different names, that is 4194304 / 8. Being distinct, they would be the worst
    // case for a search for duplicates that compares each name with those before it.
    for (int i = 0; attributes.size() * 8 < kSize; ++i)
        attributes << QStringLiteral("a%1=x").arg(i);
    QTest::newRow("one tag of many attributes")
        << QStringLiteral("<a ") + attributes.join(u' ') + QStringLiteral(">link</a>") + end
        << "link\r\nthe end";
    QTest::newRow("unclosed tag of one attribute over and over")
        << QStringLiteral("<a") + repeated(QStringLiteral(" class=error"), kSize) + QStringLiteral(">x</a>") +
               end
        << "x\r\nthe end";
    // No tag is closed until the single ">" at the end, so looking ahead from each "<" for its ">"
    // would scan the rest of the page again and again.
    QTest::newRow("unclosed tags") << repeated(QStringLiteral("<a class=error"), kSize) +
                                          QStringLiteral(">") + end
                                   << "the end";
    QTest::newRow("repeated unknown tags") << repeated(QStringLiteral("<KEY>"), kSize) + end << "the end";
    QTest::newRow("entities") << repeated(QStringLiteral("&amp;&#128;&bogus"), kSize) + end
                              << "&bogus\r\nthe end";
    // Without its NULs the unit is "a<b>", so the tag must be recognised across them and "a" is
    // the last text before the end. The length of 6 carries the NULs into the string.
    QTest::newRow("nuls") << repeated(QString::fromUtf16(u"a\0<\0b>", 6), kSize) + end << "a\r\nthe end";
    // Only the first opener starts a comment. The later ones lie inside it, and the one "-->"
    // closes it.
    QTest::newRow("unclosed comments")
        << repeated(QStringLiteral("<!-- x"), kSize) + QStringLiteral("-->") + end << "the end";
    QTest::newRow("misplaced html and body tags")
        << repeated(QStringLiteral("<html a=1><body b=2>t"), kSize) + end << "t\r\nthe end";
}

void TestHtmlTextHostile::hostileShapesAreRead() {
    QFETCH(QString, html);
    QFETCH(QString, tail);
    const QString text = HtmlText::bodyText(html);
    // Shows just the last 40 characters on failure, because the whole text would flood the log.
    QVERIFY2(text.endsWith(tail), qPrintable(text.right(40)));
    // The fragment's two halves read in one parse as each does alone.
    const qsizetype half = html.size() / 2;
    // The middle may fall inside a tag, a reference or a comment, so the first half has no text
    // that could be stated in advance. The second half still contains the closing paragraph and
    // must end with it.
    const auto [a, b] = HtmlText::bodyTexts(html.left(half), html.mid(half));
    QVERIFY(b.endsWith(QStringLiteral("the end")));
    QVERIFY(!a.isEmpty() || !text.isEmpty());
}

void TestHtmlTextHostile::textPastTheDepthBoundStays() {
    // Each level's text, in order, with the blocks' line ends; only the nesting goes.
    QString html, expected;
    // Each round opens a div and a b, so the page goes to six times kMaxOpen elements, well past
    // the bound.
    for (int i = 0; i < 3 * HtmlText::kMaxOpen; ++i) {
        html += QStringLiteral("<div>t%1<b>").arg(i);
        // The first level has no break before it, as no text precedes it. After that each div
        // starts a new line: "t0", "t1", "t2".
        expected += (i ? QStringLiteral("\r\nt") : QStringLiteral("t")) + QString::number(i);
    }
    // The two end tags close the innermost div, which puts "end" on a line of its own even this
    // far beyond the bound.
    QCOMPARE(HtmlText::bodyText(html + QStringLiteral("</b></div>") + QStringLiteral("end")),
             expected + QStringLiteral("\r\nend"));
    // Script and style deep down stay dropped.
    QCOMPARE(HtmlText::bodyText(repeated(QStringLiteral("<span>"), 3000) +
                                QStringLiteral("a<script>no</script><style>no</style>b")),
             QStringLiteral("ab"));
}

void TestHtmlTextHostile::readerEventsBalance_data() {
    QTest::addColumn<QString>("html");
    // 200000 is a length, so the unit of 11 characters is repeated 18181 times and opens 36362
    // elements.
    QTest::newRow("deep") << repeated(QStringLiteral("<div><span>"), 200000);
    // Each unit ends in an end tag without its ">", which runs into the <b> of the next unit.
    QTest::newRow("cut tags") << repeated(QStringLiteral("<b><a href=x<i>y</b"), 200000);
    // The </b> arrives while i is the innermost element, and the </p> while a cell is open. The
    // reader must still report its ends in the reverse order of its starts.
    QTest::newRow("misnested") << repeated(QStringLiteral("<b><i></b></i><p><table><td></p>"), 100000);
    // In the source br, img and input have no end tags, but the reader has to report an end for
    // each of them too.
    QTest::newRow("empty elements") << repeated(QStringLiteral("<div><br><img/><input>"), 200000);
}

// The first two checks complete each other: mismatched finds an end that is surplus or out of
// order, while an empty stack shows that no start was left without its end. The last keeps the
// reported depth within kMaxOpen.
void TestHtmlTextHostile::readerEventsBalance() {
    QFETCH(QString, html);
    BalanceReader reader;
    HtmlText::read(html, reader);
    QCOMPARE(reader.mismatched, 0);
    QVERIFY(reader.open.empty());
    QVERIFY(reader.most <= HtmlText::kMaxOpen);
}

void TestHtmlTextHostile::pagesReadAsTheirTree() {
    const QList<QPair<QString, QString>> pages = storedHtmlPages(QStringLiteral(TQ_FIXTURES));
    // Guards against a wrong or emptied fixture folder, with which the loop would compare little
    // or nothing and still pass.
    QVERIFY(pages.size() > 20);
    for (const auto& [path, page] : pages) {
        // An empty page would read as empty text both ways and so prove nothing.
        QVERIFY2(!page.isEmpty(), qPrintable(path));
        QVERIFY2(HtmlText::bodyText(page) == treeText(page), qPrintable(path));
    }
}

void TestHtmlTextHostile::generatedPagesReadAsTheirTree() {
    // These are string_views because the last piece is a single NUL, which needs an explicit
    // length. Loose parts such as "<a x", "=" and "'" let broken attributes arise, and "<" before
    // a non-ASCII letter or sign tests what counts as the start of a tag.
    static const std::string_view kPieces[] = {"<p>",
                                               "</p>",
                                               "<div>",
                                               "</div>",
                                               "<table>",
                                               "</table>",
                                               "<tr>",
                                               "</tr>",
                                               "<td>",
                                               "</td>",
                                               "<b>",
                                               "</b>",
                                               "<br>",
                                               "<li>",
                                               "<ul>",
                                               "</ul>",
                                               "<html>",
                                               "</html>",
                                               "<head>",
                                               "</head>",
                                               "<body>",
                                               "</body>",
                                               "<title>",
                                               "</title>",
                                               "<script>",
                                               "</script>",
                                               "<style>",
                                               "</style>",
                                               "<!-- ",
                                               " -->",
                                               "<noscript>",
                                               "</noscript>",
                                               "<a href=\"",
                                               "\">",
                                               "text",
                                               " ",
                                               "\r\n",
                                               "&amp;",
                                               "&nbsp;",
                                               "&#65;",
                                               "&",
                                               "<",
                                               ">",
                                               "<!",
                                               "</",
                                               "<?x ?>",
                                               "<![CDATA[",
                                               "]]>",
                                               "<form>",
                                               "</form>",
                                               "<select>",
                                               "<option>",
                                               "<h2>",
                                               "</h2>",
                                               "<textarea>",
                                               "</textarea>",
                                               "<img src=x>",
                                               "<input/>",
                                               "<th>",
                                               "<font size=2>",
                                               "</font>",
                                               "<span>",
                                               "</span>",
                                               "<a x",
                                               "=",
                                               "'",
                                               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">",
                                               "<i>",
                                               "</i>",
                                               "&#128;",
                                               "\t",
                                               "<center>",
                                               "</td></tr>",
                                               "<dl><dt>",
                                               "\u00e9",
                                               "<\u00e9",
                                               "\u20ac",
                                               "<\u20ac",
                                               "<a title=\"x>",
                                               std::string_view("\0", 1)};
    QRandomGenerator random(43);
    for (int i = 0; i < 4000; ++i) {
        QString page;
        // At most 39 pieces, which keeps the nesting shallow. There the reader has to agree
        // exactly with the tree, and treeText stays quick.
        const int n = int(random.bounded(40));
        for (int k = 0; k < n; ++k) {
            const std::string_view piece = kPieces[random.bounded(int(std::size(kPieces)))];
            // The size is passed on so that the NUL piece really adds a character.
            page += QString::fromUtf8(piece.data(), qsizetype(piece.size()));
        }
        QVERIFY2(HtmlText::bodyText(page) == treeText(page), qPrintable(page));
    }
}

// The lookup must ignore case on both sides: "NAME" is asked for, while the page writes name and
// Name. An input without the attribute still adds an entry, an empty one, so the list keeps one
// entry for each input in page order.
void TestHtmlTextHostile::attributesOfAStart() {
    struct Starts : HtmlText::Reader {
        void start(std::string_view name, const char* const* attributes) override {
            if (name == "input") names << HtmlText::attribute(attributes, "NAME");
        }
        void end(std::string_view) override {}
        void text(QStringView) override {}
        QStringList names;
    } reader;
    HtmlText::read(QStringLiteral("<form><input type=text name=\"userid\"><INPUT Name='pass' value=x>"
                                  "<input value=y></form>"),
                   reader);
    QCOMPARE(reader.names, (QStringList{QStringLiteral("userid"), QStringLiteral("pass"), QString()}));
}

void TestHtmlTextHostile::attributesPastTheBoundGo() {
    // Values holding ">" and NULs: the tag still ends where libxml2 ends it.
    QString html = QStringLiteral("<p");
    QStringList kept;
    // Writes twice as many attributes as the reader keeps, so the second half must go without
    // disturbing the first.
    for (int i = 0; i < 2 * HtmlText::kMaxAttributes; ++i) {
        const QString value = QStringLiteral("v>%1").arg(i);
        // Where i ends in 3 the value has a NUL after the "v". It must read like the others, so
        // attribute 3 is expected as "v>3".
        html +=
            QStringLiteral(" a%1=\"").arg(i) + (i % 10 == 3 ? QStringLiteral("v\0>%1").arg(i) : value) + u'"';
        // The attributes kept are the first kMaxAttributes in source order.
        if (i < HtmlText::kMaxAttributes) kept << QStringLiteral("a%1=").arg(i) + value;
    }
    // The short tag after the long one shows that reading resumes at the right place and that no
    // attributes are carried over.
    html += QStringLiteral(">text</p><i k=1>z</i>");
    struct Starts : HtmlText::Reader {
        void start(std::string_view name, const char* const* attributes) override {
            QStringList pairs;
            // Names and values alternate, and a null name ends the array. The pointer itself is
            // tested first, so a start without any array gives an empty list.
            for (const char* const* a = attributes; a && a[0]; a += 2)
                pairs << QString::fromUtf8(a[0]) + u'=' + QString::fromUtf8(a[1]);
            tags << qMakePair(QString::fromUtf8(name.data(), qsizetype(name.size())), pairs);
        }
        void end(std::string_view) override {}
        void text(QStringView t) override { chars += t; }
        QList<QPair<QString, QStringList>> tags;
        QString chars;
    } reader;
    HtmlText::read(html, reader);
    QCOMPARE(reader.tags.size(), 4); // html and body, then p and i
    QCOMPARE(reader.tags[2], qMakePair(QStringLiteral("p"), kept));
    QCOMPARE(reader.tags[3], qMakePair(QStringLiteral("i"), QStringList{QStringLiteral("k=1")}));
    // If a ">" inside one of the quoted values had ended the tag, the rest of the attributes would
    // show up here as text.
    QCOMPARE(reader.chars, QStringLiteral("textz"));
}

// As these tests need no display, a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestHtmlTextHostile)
#include "tst_htmltexthostile.moc"
