// A site that sends more cookies than any browser keeps, against the local site: a signed-in user
// reads 20 pages of 95 cookies of 256 bytes each, and their store keeps 180 of the site's, their
// session cookie among them; no request carries a Cookie header over 8190 bytes, every one still
// in the user's session, and the cookies left out are told once. A cookie over 4096 bytes is
// refused, and told once.
#include "BidFixture.h"
#include "platform/CookieStore.h"
#include "site/PageChannel.h"

#include <QNetworkCookie>
#include <QTest>

namespace {

PageRequest itemRead(Context& ctx, const QString& item) {
    return PageRequest(
               SiteHosts::url(ctx, SiteHost::ItemPage,
                              QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") + item))
        .asUser(QStringLiteral("bidder"));
}

bool holds(const QList<QNetworkCookie>& cookies, const QByteArray& name) {
    return std::any_of(cookies.cbegin(), cookies.cend(),
                       [&](const QNetworkCookie& c) { return c.name() == name; });
}

} // namespace

class TestCookieBounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSessionOutlastsAFloodOfCookies();
    void aCookieOverItsSizeIsRefused_data();
    void aCookieOverItsSizeIsRefused();
};

void TestCookieBounds::aSessionOutlastsAFloodOfCookies() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("5401"), 3600, 10);
    QVERIFY(f.signIn());
    QVERIFY(holds(f.session.cookiesOf(QStringLiteral("bidder")), "tqsession"));
    f.site.clearLog();
    f.site.setFault(MockPage::ViewItem, MockFault::cookies(95, 256, 20));
    for (int i = 0; i < 20; ++i)
        QVERIFY2(PageChannel::fetch(f.ctx(), itemRead(f.ctx(), QStringLiteral("5401")))
                     .contains(QLatin1String("Item 5401")),
                 qPrintable(QString::number(i)));
    // A page once the flood is over: still in bidder's session.
    QVERIFY(PageChannel::fetch(f.ctx(), itemRead(f.ctx(), QStringLiteral("5401")))
                .contains(QLatin1String("Item 5401")));

    const QList<QNetworkCookie> kept = f.session.cookiesOf(QStringLiteral("bidder"));
    QCOMPARE(kept.size(), CookieStore::kMaxPerHost);
    QVERIFY(holds(kept, "tqsession"));
    const QList<MockRequest>& log = f.site.requestLog();
    QCOMPARE(log.size(), 21);
    for (const MockRequest& r : log) {
        QCOMPARE(r.sessionUser, QStringLiteral("bidder"));
        for (const auto& [name, value] : r.headers)
            if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
                QVERIFY2(QByteArray("Cookie: ").size() + value.size() <= CookieStore::kMaxHeaderBytes,
                         qPrintable(QString::number(value.size())));
    }
    QCOMPARE(f.logCount(QStringLiteral(
                 " - Cookies Left Out of a Request to 127.0.0.1: The Cookie Header Would Pass 8190 Bytes")),
             1);
}

void TestCookieBounds::aCookieOverItsSizeIsRefused_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("4096 bytes") << 4096 << true;
    QTest::newRow("4097 bytes") << 4097 << false;
}

void TestCookieBounds::aCookieOverItsSizeIsRefused() {
    QFETCH(int, bytes);
    QFETCH(bool, kept);
    BidFixture f(false);
    f.addArmed(QStringLiteral("5411"), 3600, 10);
    f.site.setFault(MockPage::ViewItem, MockFault::cookies(1, bytes, 2));
    for (int i = 0; i < 2; ++i)
        QVERIFY(PageChannel::fetch(f.ctx(), itemRead(f.ctx(), QStringLiteral("5411")))
                    .contains(QLatin1String("Item 5411")));

    const QList<QNetworkCookie> cookies = f.session.cookiesOf(QStringLiteral("bidder"));
    QCOMPARE(cookies.size(), kept ? 2 : 0);
    QCOMPARE(f.logCount(
                 QStringLiteral(" - Cookie \"tqc1n0\" from 127.0.0.1 Refused: It Is Larger Than 4096 Bytes")),
             kept ? 0 : 1);
    // Told once for the host, whatever the cookies' names.
    QCOMPARE(f.logText().count(QStringLiteral("Refused: It Is Larger Than 4096 Bytes")), kept ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestCookieBounds)
#include "tst_cookiebounds.moc"
