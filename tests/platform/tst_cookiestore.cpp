// A user's cookie store keeps to a browser's bounds: a cookie over 4096 bytes refused, 180 per host
// and 3000 in all with the least recently used dropped first, and a Cookie header of at most 8190
// bytes that leaves out the cookies stored last.
#include "platform/CookieStore.h"

#include <QNetworkCookie>
#include <QTest>
#include <QUrl>

namespace {

QUrl at(const QString& host) {
    return QUrl(QStringLiteral("http://%1/page").arg(host));
}

// A cookie of the given name whose raw form ("name=value") is bytes long.
QNetworkCookie sized(const QByteArray& name, qsizetype bytes) {
    return QNetworkCookie(name, QByteArray(qMax<qsizetype>(0, bytes - name.size() - 1), 'v'));
}

void store(CookieStore& s, const QString& host, const QByteArray& name, qsizetype bytes = 16) {
    s.setCookiesFromUrl({sized(name, bytes)}, at(host));
}

QByteArrayList namesOn(const CookieStore& s, const QString& host) {
    QByteArrayList out;
    for (const QNetworkCookie& c : s.allCookies())
        if (c.domain() == host) out << c.name();
    std::sort(out.begin(), out.end());
    return out;
}

QByteArray numbered(const char* prefix, int i) {
    return QByteArray(prefix) + QByteArray::number(i).rightJustified(4, '0');
}

struct Told {
    CookieStore::Notice notice;
    QString host;
    QByteArray name;
};

} // namespace

class TestCookieStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCookieOverItsSizeIsRefused_data();
    void aCookieOverItsSizeIsRefused();
    void aHostKeepsItsMostRecentlyUsed();
    void theStoreKeepsItsMostRecentlyUsed();
    void theHeaderLeavesOutTheCookiesStoredLast();
    void aReplacedCookieKeepsItsPlace();
    void clearEmptiesTheStore();
};

void TestCookieStore::aCookieOverItsSizeIsRefused_data() {
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<bool>("kept");
    const QByteArray path = "; path=/";
    QTest::newRow("name and value at 4096") << sized("a", 4096).toRawForm() << true;
    QTest::newRow("name and value at 4097") << sized("a", 4097).toRawForm() << false;
    // The attributes count too.
    QTest::newRow("with its path at 4096") << sized("a", 4096 - path.size()).toRawForm() + path << true;
    QTest::newRow("with its path at 4097") << sized("a", 4097 - path.size()).toRawForm() + path << false;
}

void TestCookieStore::aCookieOverItsSizeIsRefused() {
    QFETCH(QByteArray, setCookie);
    QFETCH(bool, kept);
    CookieStore s;
    QList<Told> told;
    s.setNotice([&](CookieStore::Notice n, const QString& host, const QByteArray& name) {
        told.append({n, host, name});
    });
    QCOMPARE(s.setCookiesFromUrl(QNetworkCookie::parseCookies(setCookie), at(QStringLiteral("site.example"))),
             kept);
    QCOMPARE(s.allCookies().size(), kept ? 1 : 0);
    QCOMPARE(told.size(), kept ? 0 : 1);
    if (!kept) {
        QCOMPARE(told[0].notice, CookieStore::Notice::TooLarge);
        QCOMPARE(told[0].host, QStringLiteral("site.example"));
        QCOMPARE(told[0].name, QByteArray("a"));
    }
}

void TestCookieStore::aHostKeepsItsMostRecentlyUsed() {
    const QString host = QStringLiteral("site.example");
    const auto onOtherPath = [&](CookieStore& s, const QByteArray& name) {
        QNetworkCookie c = sized(name, 16);
        c.setPath(QStringLiteral("/other"));
        s.setCookiesFromUrl({c}, at(host));
    };
    // The session cookie first, then 179 of another path that a request for /page does not carry.
    CookieStore s;
    store(s, QStringLiteral("other.example"), "elsewhere");
    store(s, host, "session");
    for (int i = 0; i < CookieStore::kMaxPerHost - 1; ++i)
        onOtherPath(s, numbered("c", i));
    QCOMPARE(s.headerFor(at(host)), sized("session", 16).toRawForm());
    // One more: the least recently used goes, c0000, not the session cookie stored before it but
    // sent since; the other host's is not counted.
    onOtherPath(s, "fresh");
    QByteArrayList onHost = namesOn(s, host);
    QCOMPARE(onHost.size(), CookieStore::kMaxPerHost);
    QVERIFY(onHost.contains("session"));
    QVERIFY(!onHost.contains(numbered("c", 0)));
    QVERIFY(onHost.contains(numbered("c", 1)));
    QVERIFY(onHost.contains("fresh"));
    QCOMPARE(namesOn(s, QStringLiteral("other.example")), QByteArrayList({"elsewhere"}));

    // Stored again counts as used too: c0000 stays, c0001 goes.
    CookieStore again;
    for (int i = 0; i < CookieStore::kMaxPerHost; ++i)
        store(again, host, numbered("c", i));
    store(again, host, numbered("c", 0));
    store(again, host, "fresh");
    onHost = namesOn(again, host);
    QCOMPARE(onHost.size(), CookieStore::kMaxPerHost);
    QVERIFY(onHost.contains(numbered("c", 0)));
    QVERIFY(!onHost.contains(numbered("c", 1)));
    QVERIFY(onHost.contains("fresh"));
}

void TestCookieStore::theStoreKeepsItsMostRecentlyUsed() {
    CookieStore s;
    // 17 hosts of 180: 3060, past the store's 3000.
    const int hosts = CookieStore::kMaxCookies / CookieStore::kMaxPerHost + 1;
    for (int h = 0; h < hosts; ++h) {
        const QString host = QStringLiteral("h%1.example").arg(h);
        for (int i = 0; i < CookieStore::kMaxPerHost; ++i)
            store(s, host, numbered("c", i));
        // The first host's cookies go out with a request after each other host's arrive.
        s.headerFor(at(QStringLiteral("h0.example")));
    }
    QCOMPARE(s.allCookies().size(), CookieStore::kMaxCookies);
    // The first host's are the most recently used and all kept; the 60 that went are the second
    // host's, the least recently used.
    QCOMPARE(namesOn(s, QStringLiteral("h0.example")).size(), CookieStore::kMaxPerHost);
    QCOMPARE(namesOn(s, QStringLiteral("h1.example")).size(),
             CookieStore::kMaxPerHost - (hosts * CookieStore::kMaxPerHost - CookieStore::kMaxCookies));
    QVERIFY(!namesOn(s, QStringLiteral("h1.example")).contains(numbered("c", 0)));
    QCOMPARE(namesOn(s, QStringLiteral("h%1.example").arg(hosts - 1)).size(), CookieStore::kMaxPerHost);
}

void TestCookieStore::theHeaderLeavesOutTheCookiesStoredLast() {
    CookieStore s;
    QList<Told> told;
    s.setNotice([&](CookieStore::Notice n, const QString& host, const QByteArray& name) {
        told.append({n, host, name});
    });
    const QString host = QStringLiteral("site.example");
    store(s, host, "session", 40);
    for (int i = 0; i < 95; ++i)
        store(s, host, numbered("big", i), 1024);
    const QByteArray header = s.headerFor(at(host));
    QVERIFY2(QByteArray("Cookie: ").size() + header.size() <= CookieStore::kMaxHeaderBytes,
             QByteArray::number(header.size()).constData());
    const QByteArrayList pairs = header.split(';');
    // The session cookie first, then the oldest of the rest in the order they came, as many as fit.
    QVERIFY(pairs[0].startsWith("session="));
    for (int i = 1; i < pairs.size(); ++i)
        QVERIFY(pairs[i].trimmed().startsWith(numbered("big", i - 1) + '='));
    QCOMPARE(pairs.size(), 8);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].notice, CookieStore::Notice::LeftOut);
    QCOMPARE(told[0].host, host);

    // Nothing to leave out: nothing told.
    CookieStore small;
    bool toldSmall = false;
    small.setNotice([&](CookieStore::Notice, const QString&, const QByteArray&) { toldSmall = true; });
    store(small, host, "session", 40);
    QCOMPARE(small.headerFor(at(host)).size(), 40);
    QVERIFY(!toldSmall);
    QVERIFY(small.headerFor(at(QStringLiteral("other.example"))).isEmpty());
}

void TestCookieStore::aReplacedCookieKeepsItsPlace() {
    CookieStore s;
    const QString host = QStringLiteral("site.example");
    store(s, host, "session", 40);
    for (int i = 0; i < 20; ++i)
        store(s, host, numbered("big", i), 1024);
    // The site signs the user in again: the new session value keeps the first place.
    s.setCookiesFromUrl({QNetworkCookie("session", "renewed")}, at(host));
    QVERIFY(s.headerFor(at(host)).startsWith("session=renewed; big0000="));
    QCOMPARE(namesOn(s, host).size(), 21);
}

void TestCookieStore::clearEmptiesTheStore() {
    CookieStore s;
    store(s, QStringLiteral("site.example"), "session");
    s.clear();
    QVERIFY(s.allCookies().isEmpty());
    QVERIFY(s.headerFor(at(QStringLiteral("site.example"))).isEmpty());
    // A cookie stored afresh is the oldest again.
    store(s, QStringLiteral("site.example"), "late");
    store(s, QStringLiteral("site.example"), "later");
    QCOMPARE(s.headerFor(at(QStringLiteral("site.example"))).left(5), QByteArray("late="));
}

QTEST_GUILESS_MAIN(TestCookieStore)
#include "tst_cookiestore.moc"
