// The page readers keep their results on pages made to make them slow: short hostile pages,
// each with its answer, and many small generated pages compared with the plain form of each
// reader's steps (which takes time quadratic in the page; the benchmark measures the readers).
#include "TestContext.h"
#include "bidding/BidPage.h"
#include "items/ItemStats.h"
#include "items/PageParser.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The readers' steps as first written: every search from its own start.
QString plainCheckSpecChar(QString text) {
    // The ampersand entity comes first so that the & it yields can serve the other three in the
    // same pass: &amp;lt; becomes &lt; and then < before the pass ends.
    const std::pair<QLatin1String, QChar> entities[] = {{QLatin1String("&amp;"), u'&'},
                                                        {QLatin1String("&quot;"), u'"'},
                                                        {QLatin1String("&lt;"), u'<'},
                                                        {QLatin1String("&gt;"), u'>'}};
    // A pass replaces at most one occurrence of each entity, and passes go on until one changes
    // nothing. Each replacement shortens the text, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [code, plain] : entities) {
            const qsizetype i = text.indexOf(code, 0, Qt::CaseInsensitive);
            if (i < 0) continue;
            text.replace(i, code.size(), plain);
            changed = true;
        }
    }
    return text;
}

// Positions count from 1 and 0 means not found, so the result can be tested as a condition. A
// start below 1 is raised to 1; one beyond the end finds nothing. In "abc" the letter c is at
// indexOf 2, returned as 3.
qint32 findFrom(const QString& t, const QString& what, qint32 from) {
    from = qMax(from, 1);
    if (from > t.size() + 1) return 0;
    return qint32(t.indexOf(what, from - 1, Qt::CaseInsensitive) + 1);
}

QString plainHighBidder(const QString& t) {
    // The order is a ranking: a kind listed earlier wins even when another stands nearer the start
    // of the text. "High Bid" comes last because, with case ignored, it also matches the front of
    // "High bidder:" and would leave n inside the word.
    const std::pair<QString, int> markers[] = {{QStringLiteral("High bidder:"), 12},
                                               {QStringLiteral("Winning bidder:"), 15},
                                               {QStringLiteral("High Bidder"), 11},
                                               {QStringLiteral("High Bid"), 8}};
    qint32 from = 1;
    for (;;) {
        qint32 n = 0;
        for (const auto& [m, len] : markers)
            if (const qint32 p = findFrom(t, m, from)) {
                n = p + len;
                break;
            }
        if (n == 0) return {};
        // The next round starts behind this marker, so the search moves forward each time and ends
        // once no marker is left.
        from = n;
        const qint32 paren = findFrom(t, QStringLiteral("("), n);
        // The difference is the number of characters between marker and parenthesis. Above 40 the
        // marker is given up and the next one tried.
        if (paren == 0 || paren - n > 40) continue;
        qint32 k = paren + 1;
        while (k <= t.size() && t[k - 1] == u' ')
            ++k;
        // isDigit also accepts digits of other scripts, so the character code must be below 128 as
        // well.
        const bool digit = k <= t.size() && t[k - 1].isDigit() && t[k - 1].unicode() < 128;
        // In "High bidder: ann (7)" n is 13 and paren is 18, so mid(12, 5) takes the name with its
        // blanks and trimming leaves "ann".
        if (digit || t.mid(k - 1, 7).compare(QLatin1String("PRIVATE"), Qt::CaseInsensitive) == 0)
            return t.mid(n - 1, paren - n).trimmed();
    }
}

// No value means that a needed part of the form was not found; a quoted value without its closing
// quote gives an empty text instead. The comparisons keep these two answers apart.
std::optional<QString> plainFormField(const QString& page, const QString& marker) {
    if (findFrom(page, QStringLiteral("MakeBid"), 1) == 0) return std::nullopt;
    qint32 from = findFrom(page, QStringLiteral("MakeBid"), 1);
    qint32 v = 0;
    for (;;) {
        const qint32 m = findFrom(page, marker, from);
        if (m == 0) return std::nullopt;
        v = findFrom(page, QStringLiteral("value"), m);
        if (v == 0) return std::nullopt;
        // The distance runs from start to start: in key" value= it is 5, which is near enough. A
        // marker followed by 20 blanks is at least 23 away, so the search resumes one character
        // after that marker's start.
        if (v - m <= 10) break;
        from = m + 1;
    }
    const qint32 eq = findFrom(page, QStringLiteral("="), v);
    if (eq == 0) return std::nullopt;
    qint32 s = eq + 1;
    while (s <= page.size() && page.at(s - 1).isSpace())
        ++s;
    // s is the quote's position counted from 1, which is also the index from 0 of the character
    // after it, so mid(s, ...) starts inside the quotes.
    if (s <= page.size() && page.at(s - 1) == u'"') {
        const qint32 close = findFrom(page, QStringLiteral("\""), s + 1);
        if (close == 0) return QString();
        return page.mid(s, close - s - 1).trimmed();
    }
    // An unquoted value runs to the end of the tag, blanks and further attributes included.
    const qint32 end = findFrom(page, QStringLiteral(">"), s);
    if (end == 0) return std::nullopt;
    return page.mid(s - 1, end - s).trimmed();
}

// Joins count randomly drawn parts. The list of parts must not be empty, as one is indexed on each
// turn.
QString pick(QRandomGenerator& r, const QStringList& parts, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += parts[int(r.bounded(quint32(parts.size())))];
    return s;
}

} // namespace

class TestHostilePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entities_data();
    void entities();
    void highBidder_data();
    void highBidder();
    void formField_data();
    void formField();
    void generatedPagesReadAsBefore();
};

void TestHostilePages::entities_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("plain");
    QTest::newRow("many &amp;") << QString(QStringLiteral("&amp;").repeated(2000)) << QString(2000, u'&');
    // Each replaced ampersand completes the next entity, so the answer needs several passes over
    // the same place.
    QTest::newRow("nested") << "&amp;amp;amp;lt;b&amp;gt;"
                            << "<b>";
    QTest::newRow("upper case") << "Lamp &AMP; Shade &QUOT;x&Quot;"
                                << "Lamp & Shade \"x\"";
    QTest::newRow("ampersands before an entity") << "&&&&amp;lt;"
                                                 << "&&&<";
    QTest::newRow("cut entity") << "A &amp B &lt"
                                << "A &amp B &lt";
    QTest::newRow("other entities stay") << "&nbsp;&amp;nbsp;&#38;"
                                         << "&nbsp;&nbsp;&#38;";
    QTest::newRow("semicolons") << QString(QStringLiteral(";;&;amp;").repeated(500))
                                << QString(QStringLiteral(";;&;amp;").repeated(500));
}

void TestHostilePages::entities() {
    QFETCH(QString, title);
    QFETCH(QString, plain);
    // CheckSpecChar changes its argument and returns the result too, so both are checked on a copy
    // of the row's text.
    QString t = title;
    QCOMPARE(CheckSpecChar(t), plain);
    QCOMPARE(t, plain);
}

void TestHostilePages::highBidder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bidder");
    QTest::newRow("High Bid repeated, none valid")
        << QString(QStringLiteral("High Bid ").repeated(3000)) << "";
    // "High bidder:" ranks first, so the plain form jumps straight to the one at the end. The
    // blanks inside the parenthesis are skipped before the digit test.
    QTest::newRow("High Bid repeated, then one")
        << QString(QStringLiteral("High Bid ").repeated(3000)) + "High bidder: lampfan ( 12 )"
        << "lampfan";
    QTest::newRow("parens too far")
        << QString(QStringLiteral("High Bid") + QString(50, u' ') + "(").repeated(200) << "";
    QTest::newRow("later marker kinds") << "Winning bidder: x (y) High bidder: ann ( private )"
                                        << "ann";
    QTest::newRow("no paren at all") << QString(QStringLiteral("High bidder: abc ").repeated(1000)) << "";
}

void TestHostilePages::highBidder() {
    QFETCH(QString, text);
    QFETCH(QString, bidder);
    QCOMPARE(GetHighBidder(text), bidder);
    QCOMPARE(GetHighBidder(text), plainHighBidder(text));
}

void TestHostilePages::formField_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pass");
    // Even the last Key is 24 characters from the value that follows in the first row, so none of
    // them counts as near.
    const QString far = QString(QStringLiteral("Key") + QString(20, u' ')).repeated(3000);
    QTest::newRow("Key far from value") << "MakeBid " + far + " value=\"late\">"
                                        << ""
                                        << "";
    QTest::newRow("Key far, then a near one")
        << "MakeBid " + far + "<input name=\"key\" value=\"k1\"><input name=\"pass\" value=\"p1\">"
        << "k1"
        << "p1";
    QTest::newRow("value far before every Key")
        << "MakeBid value " + QString(QStringLiteral("Key ").repeated(3000)) << ""
        << "";
    QTest::newRow("unquoted, no >") << "MakeBid <input name=key value=abc"
                                    << ""
                                    << "";
}

void TestHostilePages::formField() {
    QFETCH(QString, page);
    QFETCH(QString, key);
    QFETCH(QString, pass);
    // The three calls share one scan, and the third asks for Key again after pass, so the answers
    // must hold whatever the earlier calls left in it.
    BidPageScan scan;
    QCOMPARE(FormFieldValue(page, QStringLiteral("Key"), scan).value_or(QString()), key);
    QCOMPARE(FormFieldValue(page, QStringLiteral("pass"), scan).value_or(QString()), pass);
    QCOMPARE(FormFieldValue(page, QStringLiteral("Key"), scan), plainFormField(page, QStringLiteral("Key")));
}

void TestHostilePages::generatedPagesReadAsBefore() {
    // The fixed seed gives the same pages on every run, so a failure can be repeated.
    QRandomGenerator r(20261215);
    const QStringList entityParts = {"&",     "amp;", "&amp;", "lt;", "&LT;", "gt;",
                                     "quot;", ";",    "a",     " ",   "&q"};
    const QStringList bidderParts = {"High Bid", "High bidder:", "Winning bidder:", "High Bidder", "(", " ",
                                     "7",        "private",      "PRIVATE",         "name",        ")", "x"};
    const QStringList formParts = {"MakeBid", "Key", "key", "pass", "value", "=", " ", "\"", ">", "v1", "xx"};
    for (int i = 0; i < 3000; ++i) {
        QString title = pick(r, entityParts, 1 + int(r.bounded(30)));
        // The expected text must be computed first, because CheckSpecChar changes title in place
        // while the plain form works on a copy.
        const QString expected = plainCheckSpecChar(title);
        QCOMPARE(CheckSpecChar(title), expected);

        const QString text = pick(r, bidderParts, 1 + int(r.bounded(30)));
        QCOMPARE(GetHighBidder(text), plainHighBidder(text));

        const QString page = pick(r, formParts, 1 + int(r.bounded(30)));
        // A scan belongs to one page: it is new for each page and shared by the two markers read
        // from it.
        BidPageScan scan;
        for (const QString& marker : {QStringLiteral("Key"), QStringLiteral("pass")})
            QCOMPARE(FormFieldValue(page, marker, scan), plainFormField(page, marker));
    }
}

QTEST_GUILESS_MAIN(TestHostilePages)
#include "tst_hostilepages.moc"
