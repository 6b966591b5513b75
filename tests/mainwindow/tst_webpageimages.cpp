// The image scan of an exported page on pages made to hold the thread (4 MB: a scan of quadratic
// cost takes hours on them, so the test's time-out catches it), and on many small generated pages
// compared with the scan as it was first written.
#include "mainwindow/ItemExport.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>

namespace {

bool endsWithAny(const QString& upper, std::initializer_list<const char*> tails) {
    for (const char* t : tails)
        if (upper.endsWith(QLatin1String(t))) return true;
    return false;
}

bool isPictureName(const QString& name) {
    return name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".jpg")) ||
           name.endsWith(QLatin1String(".jpeg"));
}

// A character case folded, as a comparison that ignores case sees it.
QChar fold(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded();
}

QString folded(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (const QChar c : text)
        *o++ = fold(c);
    return out;
}

// Where a word of small letters first stands in text from from on, ignoring case; -1 for none.
qsizetype findWord(QStringView text, qsizetype from, QLatin1String word) {
    const qsizetype n = word.size();
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < n && fold(text[i + k]) == QLatin1Char(word[k]))
            ++k;
        if (k == n) return i;
    }
    return -1;
}

// The image addresses found so far, looked up at any place of the page by their length.
class FoundAddresses {
public:
    // The earliest found address that stands at pos (ignoring case); -1 for none.
    int at(QStringView text, qsizetype pos) const {
        const qsizetype room = std::min(longest_, text.size() - pos);
        if (names_.isEmpty() || room < shortest_) return -1;
        const QString key = folded(text.mid(pos, room));
        int best = -1;
        for (auto len = byLength_.cbegin(); len != byLength_.cend(); ++len) {
            if (len.key() > room) continue;
            const auto hit = len->constFind(QString::fromRawData(key.constData(), len.key()));
            if (hit != len->cend() && (best < 0 || *hit < best)) best = *hit;
        }
        return best;
    }
    // Whether a found address stands anywhere in text; every address begins with "http".
    bool within(QStringView text) const {
        for (qsizetype p = findWord(text, 0, QLatin1String("http")); p >= 0;
             p = findWord(text, p + 1, QLatin1String("http")))
            if (at(text, p) >= 0) return true;
        return false;
    }
    void add(const QString& address, const QString& localName) {
        byLength_[address.size()].insert(folded(address), int(names_.size()));
        lengths_.append(address.size());
        names_.append(localName);
        longest_ = std::max(longest_, address.size());
        shortest_ = std::min(shortest_, address.size());
    }
    bool empty() const { return names_.isEmpty(); }
    qsizetype length(int i) const { return lengths_[i]; }
    const QString& localName(int i) const { return names_[i]; }

private:
    QHash<qsizetype, QHash<QString, int>> byLength_;
    QList<qsizetype> lengths_;
    QList<QString> names_;
    qsizetype longest_ = 0;
    qsizetype shortest_ = std::numeric_limits<qsizetype>::max();
};

// The scan as it was first written, without the folder: every address is taken as fetched.
QString plainImages(QString page, QStringList& fetched) {
    // Every image address after "src=" is fetched once and then stands as its local name wherever
    // it appears in the page. The addresses are found first, then the page is written once.
    FoundAddresses found;
    QSet<QString> pictures;
    qsizetype p = 0;
    for (;;) {
        p = findWord(page, p, QLatin1String("src="));
        if (p < 0) break;
        p += 4;

        qsizetype start = -1;
        qsizetype e = -1;
        const QStringView rest = QStringView(page).mid(p);
        if (rest.startsWith(QLatin1String("\"http"))) {
            start = p + 1;
            e = page.indexOf(u'"', start);
            if (e < 0) break;
        } else if (rest.startsWith(QLatin1String("'http"))) {
            start = p + 1;
            e = page.indexOf(u'\'', start);
            if (e < 0) break;
        } else if (rest.startsWith(QLatin1String("http"))) {
            start = p;
            e = page.indexOf(u'>', start);
            if (e < 0) break;
            while (e > start && page.at(e - 1) == u' ')
                --e;
        } else {
            continue;
        }
        p = e;

        const QString address = page.mid(start, e - start);
        const QString upper = address.toUpper();
        const bool image = endsWithAny(upper, {"GIF", "JPG", "JPEG", "GIF\\", "JPG\\", "JPEG\\"});
        const qsizetype slash = address.lastIndexOf(u'/');
        if (!image || slash < 0) continue;
        // An address met before (or holding one) already stands as a local name here.
        if (found.within(address)) continue;
        const QString localName = address.mid(slash + 1);
        if (!pictures.contains(localName)) {
            fetched << address;
            if (isPictureName(localName)) pictures.insert(localName);
        }
        found.add(address, localName);
    }
    if (found.empty()) return page;

    QString out;
    out.reserve(page.size());
    qsizetype from = 0;
    for (qsizetype h = findWord(page, 0, QLatin1String("http")); h >= 0;) {
        const int i = found.at(page, h);
        if (i < 0) {
            h = findWord(page, h + 1, QLatin1String("http"));
            continue;
        }
        out += QStringView(page).mid(from, h - from);
        out += found.localName(i);
        from = h + found.length(i);
        h = findWord(page, from, QLatin1String("http"));
    }
    out += QStringView(page).mid(from);
    return out;
}

// Records what would be fetched; every download succeeds.
struct Fetches {
    QStringList urls;
    ImageDownloader fn() {
        return [this](const QString& url, const QString&) {
            urls << url;
            return true;
        };
    }
};

constexpr qsizetype kSize = 4 * 1024 * 1024;

} // namespace

class TestWebPageImages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostilePagesAreRelinked_data();
    void hostilePagesAreRelinked();
    void generatedPagesAsFirstWritten_data();
    void generatedPagesAsFirstWritten();
    void hostileShapesAsFirstWritten_data();
    void hostileShapesAsFirstWritten();
};

void TestWebPageImages::hostilePagesAreRelinked_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<QString>("tail");
    const QString longAddress =
        QStringLiteral("http://h/") + QString(kSize / 4, u'a') + QStringLiteral("/x.gif");
    QTest::newRow("a long address, then the scheme over and over")
        << QStringLiteral("<img src=\"") + longAddress + QStringLiteral("\">") +
               QStringLiteral("http://h/aaaa ").repeated(kSize / 14) + QStringLiteral("<img src=\"x.gif\">")
        << 1 << "http://h/aaaa <img src=\"x.gif\">";
    const QString schemes = QStringLiteral("http").repeated(kSize / 16);
    QTest::newRow("an address of schemes, then schemes")
        << QStringLiteral("<img src=\"") + schemes + QStringLiteral("/y.jpg\">") + schemes + schemes +
               QStringLiteral("!")
        << 1 << "httphttp!";
    QTest::newRow("two addresses of schemes")
        << QStringLiteral("<img src=\"") + schemes + QStringLiteral("/a.gif\"><img src=\"") + schemes +
               QStringLiteral("/b.gif\">!")
        << 2 << "b.gif\">!";
    QString many;
    for (int i = 0; many.size() < kSize; ++i)
        many += QStringLiteral("<img src=\"http://h/%1/%2.jpg\">").arg(QString(i % 700, u'p')).arg(i);
    QTest::newRow("thousands of addresses of every length") << many << -1 << ".jpg\">";
    QString held = QStringLiteral("<img src=\"http://h/z.gif\">");
    for (int i = 0; held.size() < kSize; ++i)
        held += QStringLiteral("<img src=\"http://h/z.gif%1http://h/z.gif\">").arg(i);
    QTest::newRow("addresses holding one met before") << held << 1 << "z.gif\">";
}

void TestWebPageImages::hostilePagesAreRelinked() {
    QFETCH(QString, page);
    QFETCH(int, fetches);
    QFETCH(QString, tail);
    QTemporaryDir dir;
    Fetches f;
    Save_WebPage_Images(page, dir.path(), f.fn());
    if (fetches >= 0) QCOMPARE(f.urls.size(), fetches);
    QVERIFY2(page.endsWith(tail), qPrintable(page.right(40)));
    QVERIFY(!page.contains(QLatin1String("src=\"http")));
}

void TestWebPageImages::generatedPagesAsFirstWritten_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("short pieces") << QStringList{"<img src=\"",
                                                 "\">",
                                                 "src=",
                                                 "SRC='",
                                                 "'",
                                                 "http://h/",
                                                 "HTTP://H/",
                                                 "a",
                                                 "A",
                                                 "b/",
                                                 ".gif",
                                                 ".GIF",
                                                 ".jpg",
                                                 ".jpeg",
                                                 "\\",
                                                 " ",
                                                 ">",
                                                 "http",
                                                 "x.gif",
                                                 "http://h/a.gif",
                                                 "http://h/a.gifhttp://h/b.jpg",
                                                 "\"http://h/",
                                                 "/c.jpg",
                                                 "ht",
                                                 "tp",
                                                 "http://h/a.gif.jpg"};
    // Runs of schemes make the addresses overlap themselves and each other, as a page made to
    // hold the thread does, in pages small enough for the scan as first written.
    const QString schemes = QStringLiteral("http").repeated(64);
    QTest::newRow("runs of schemes") << QStringList{
        "<img src=\"" + schemes, schemes, "/a.gif\">", "/B.JPG\">", "http", "\">", "x", "src="};
    // Pages of more addresses than are looked for one by one.
    QTest::newRow("many addresses") << QStringList{"<img src=\"http://h/a.gif\">",
                                                   "<img src=\"http://h/",
                                                   "a",
                                                   "b/",
                                                   "HTTP",
                                                   ".gif\">",
                                                   ".JPG\">",
                                                   "http://h/a.gif",
                                                   "src=http://h/b.jpg>",
                                                   "<img src='http://h/a/c.jpeg'>"};
    // Long addresses that share their starts and part ways anywhere, some begun by others: more
    // letters than the walk holds before it lays itself out again.
    const QString as(300, u'a'), bs(200, u'b');
    QTest::newRow("long addresses sharing their starts")
        << QStringList{"<img src=\"http://h/",
                       as,
                       bs,
                       "/x.gif\">",
                       ".JPG\">",
                       "<img src='http://h/" + as,
                       "http://h/" + as + bs,
                       "/",
                       "c",
                       "'>",
                       "<img src=\"http://h/" + as + ".gif\">"};
}

void TestWebPageImages::generatedPagesAsFirstWritten() {
    QFETCH(QStringList, pieces);
    QRandomGenerator random(121);
    QTemporaryDir dir;
    for (int i = 0; i < 6000; ++i) {
        QString page;
        const int n = int(random.bounded(30));
        for (int k = 0; k < n; ++k)
            page += pieces[int(random.bounded(int(pieces.size())))];
        QStringList plainFetched;
        const QString plain = plainImages(page, plainFetched);
        Fetches f;
        QString ours = page;
        Save_WebPage_Images(ours, dir.path(), f.fn());
        QVERIFY2(ours == plain && f.urls == plainFetched, qPrintable(page));
    }
}

void TestWebPageImages::hostileShapesAsFirstWritten_data() {
    QTest::addColumn<QString>("page");
    // The benchmark's shapes, small enough for the scan as first written.
    constexpr qsizetype size = 8 * 1024;
    auto schemes = [](qsizetype n) { return QStringLiteral("http").repeated(n / 4); };
    QTest::newRow("long image, then http") << QStringLiteral("<img src=\"http://h/") +
                                                  QString(size / 4, u'a') + QStringLiteral("/x.gif\">") +
                                                  QStringLiteral("http://h/aaaa ").repeated(size / 20);
    QTest::newRow("an address of schemes") << QStringLiteral("<img src=\"") + schemes(size / 4) +
                                                  QStringLiteral("/y.jpg\">") + schemes(3 * size / 4);
    QTest::newRow("two addresses of schemes") << QStringLiteral("<img src=\"") + schemes(size / 2) +
                                                     QStringLiteral("/a.gif\"><img src=\"") +
                                                     schemes(size / 2) + QStringLiteral("/b.gif\">");
    // One more than are looked for one by one, each holding none before it.
    QString five;
    for (int i = 0; i < 5; ++i)
        five += QStringLiteral("<img src=\"") + schemes(size / 5) + QStringLiteral("/%1.gif\">").arg(i);
    QTest::newRow("five addresses of schemes") << five + schemes(size / 5);
    QString every;
    for (int i = 0; every.size() < size; ++i)
        every += QStringLiteral("<img src=\"http://h/%1/%2.jpg\">").arg(QString(i % 70, u'p')).arg(i);
    QTest::newRow("images of every length") << every;
}

void TestWebPageImages::hostileShapesAsFirstWritten() {
    QFETCH(QString, page);
    QStringList plainFetched;
    const QString plain = plainImages(page, plainFetched);
    QTemporaryDir dir;
    Fetches f;
    Save_WebPage_Images(page, dir.path(), f.fn());
    QCOMPARE(page, plain);
    QCOMPARE(f.urls, plainFetched);
}

QTEST_GUILESS_MAIN(TestWebPageImages)
#include "tst_webpageimages.moc"
