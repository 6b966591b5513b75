// The many-texts matcher against a plain search of every text at every place: random sets of
// texts over small and wide alphabets, letter case and accents mixed, empty and repeated texts.
#include "mainwindow/TextSetMatcher.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Folds one character at a time with the matcher's own rule. The test below relies on the result
// being as long as the input, since it cuts both at the same position.
QString folded(QStringView text) {
    QString out;
    for (const QChar c : text)
        out += TextSetMatcher::fold(c);
    return out;
}

QString randomText(QRandomGenerator& random, const QString& alphabet, int most) {
    QString s;
    // bounded excludes its upper limit, so the + 1 makes lengths from 0 to most possible, empty
    // texts included.
    const int n = int(random.bounded(most + 1));
    for (int i = 0; i < n; ++i)
        s += alphabet[int(random.bounded(int(alphabet.size())))];
    return s;
}

} // namespace

class TestTextSetMatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsWhatAPlainSearchFinds_data();
    void findsWhatAPlainSearchFinds();
};

void TestTextSetMatcher::findsWhatAPlainSearchFinds_data() {
    // The two numbers are upper limits: each round draws its own count and lengths below them.
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<int>("texts");
    QTest::addColumn<int>("textLength");
    QTest::newRow("two letters, both cases") << QStringLiteral("abAB") << 12 << 6;
    QTest::newRow("accents and case") << QStringLiteral("a\u00e9\u00c9b\u0130i") << 20 << 5;
    QTest::newRow("wide: many edges from one state")
        << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789\u00e0\u00c0\u4e2d") << 200 << 3;
    QTest::newRow("long texts") << QStringLiteral("abc") << 6 << 40;
}

void TestTextSetMatcher::findsWhatAPlainSearchFinds() {
    QFETCH(QString, alphabet);
    QFETCH(int, texts);
    QFETCH(int, textLength);
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(43);
    for (int round = 0; round < 300; ++round) {
        QStringList owned;
        // May be 0. A matcher without texts is then expected to answer -1 at every place.
        const int count = int(random.bounded(texts + 1));
        for (int k = 0; k < count; ++k)
            // Now and then a text again, in another case.
            owned << (k > 0 && random.bounded(6) == 0 ? owned[int(random.bounded(k))].toUpper()
                                                      : randomText(random, alphabet, textLength));
        // The views point into the strings of owned, so that list must stay unchanged while they
        // are in use.
        const QList<QStringView> views(owned.cbegin(), owned.cend());
        const TextSetMatcher matcher(views);
        QStringList foldedTexts;
        for (const QString& t : owned)
            foldedTexts << folded(t);

        const QString read = randomText(random, alphabet, 60);
        const QString readFolded = folded(read);
        // Reading starts in state 0, and each character leads from the last state to the next.
        int state = 0;
        for (qsizetype i = 0; i < read.size(); ++i) {
            state = matcher.next(state, read[i]);
            const QStringView upTo = QStringView(readFolded).left(i + 1);
            int first = -1, longest = -1;
            for (int k = 0; k < count; ++k) {
                // An empty text ends every prefix, so a set that holds one always has a match.
                if (!upTo.endsWith(foldedTexts[k])) continue;
                if (first < 0) first = k;
                // Only a strictly longer text takes over, so the lower index wins a tie. For the
                // texts b, ab, AB and the input ab, first is 0 and longest is 1, not 2.
                if (longest < 0 || foldedTexts[k].size() > foldedTexts[longest].size()) longest = k;
            }
            const QByteArray where = QStringLiteral("round %1, reading %2 at %3, texts %4")
                                         .arg(round)
                                         .arg(read)
                                         .arg(i)
                                         .arg(owned.join(u','))
                                         .toUtf8();
            QVERIFY2(matcher.first(state) == first, where.constData());
            QVERIFY2(matcher.longest(state) == longest, where.constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestTextSetMatcher)
#include "tst_textsetmatcher.moc"
