/*
 * Checks how site addresses and the page size cap are worked out from settings, defaults included.
 * The data rows pair a stored value with the result expected, and the test for each row builds its
 * own TestContext. An invalid QVariant means that nothing is stored, which is kept apart from a
 * stored empty string. One test goes the other way: it sets an address through SiteHosts, then
 * reads back the raw setting and the URL built from it.
 */
#include "TestContext.h"
#include "site/SiteHosts.h"

#include <QTest>

class TestSiteHosts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addresses_data();
    void addresses();
    void urlAppendsThePath();
    void setAddressWritesOurSection();
    void pageCapIsAtMostFourMegabytes_data();
    void pageCapIsAtMostFourMegabytes();
};

void TestSiteHosts::addresses_data() {
    QTest::addColumn<int>("host");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QString>("address");

    QTest::newRow("sign-in default") << int(SiteHost::SignIn) << QVariant() << "https://signin.ebay.com";
    QTest::newRow("cgi default") << int(SiteHost::Cgi) << QVariant() << "https://cgi.ebay.com";
    QTest::newRow("item page default") << int(SiteHost::ItemPage) << QVariant() << "https://cgi.ebay.com";
    QTest::newRow("listings default") << int(SiteHost::Listings) << QVariant() << "https://cgi6.ebay.com";
    QTest::newRow("bid default") << int(SiteHost::Bid) << QVariant() << "https://offer.ebay.com";
    QTest::newRow("feedback default") << int(SiteHost::Feedback) << QVariant() << "https://feedback.ebay.com";
    // The update server has no built-in address: with nothing stored the result is empty, where
    // the hosts above fall back to a site address.
    QTest::newRow("no update server") << int(SiteHost::UpdateServer) << QVariant() << QString();
    QTest::newRow("stored") << int(SiteHost::Bid) << QVariant("http://127.0.0.1:8080")
                            << "http://127.0.0.1:8080";
    // The blanks and the final slash must both go, since the paths given to url() begin with a
    // slash of their own.
    QTest::newRow("trailing slash dropped")
        << int(SiteHost::Cgi) << QVariant(" http://127.0.0.1:9/ ") << "http://127.0.0.1:9";
    QTest::newRow("empty site host reads as default")
        << int(SiteHost::SignIn) << QVariant("") << "https://signin.ebay.com";
    QTest::newRow("update server stored")
        << int(SiteHost::UpdateServer) << QVariant("http://127.0.0.1:7") << "http://127.0.0.1:7";
}

void TestSiteHosts::addresses() {
    QFETCH(int, host);
    QFETCH(QVariant, stored);
    QFETCH(QString, address);
    TestContext t;
    TestSite::forgetAll(t.ctx);
    const SiteHost h = SiteHost(host);
    // Validity is tested, not emptiness: QVariant("") is valid, so the row for an empty site host
    // really stores an empty string.
    if (stored.isValid())
        t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("SiteHosts"), SiteHosts::keyName(h),
                            stored.toString());
    QCOMPARE(SiteHosts::address(t.ctx, h), address);
}

void TestSiteHosts::urlAppendsThePath() {
    TestContext t;
    TestSite::forgetAll(t.ctx);
    QCOMPARE(SiteHosts::url(t.ctx, SiteHost::Cgi, QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow")),
             QStringLiteral("https://cgi.ebay.com/aw-cgi/eBayISAPI.dll?TimeShow"));
}

void TestSiteHosts::setAddressWritesOurSection() {
    TestContext t;
    QVERIFY(SiteHosts::setAddress(t.ctx, SiteHost::ItemPage, QStringLiteral("http://127.0.0.1:4000/")));
    // Lower case here, mixed case in addresses(): both spellings must reach the same setting. The
    // stored text has already lost its slash, so an address is tidied when written, not only when
    // read.
    QCOMPARE(
        t.settings.value(QStringLiteral("tqrev12"), QStringLiteral("sitehosts"), QStringLiteral("itempage")),
        std::optional<QString>(QStringLiteral("http://127.0.0.1:4000")));
    QCOMPARE(SiteHosts::url(t.ctx, SiteHost::ItemPage, QStringLiteral("/x")),
             QStringLiteral("http://127.0.0.1:4000/x"));
}

void TestSiteHosts::pageCapIsAtMostFourMegabytes_data() {
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("default") << QVariant() << qint64(4096 * 1024);
    QTest::newRow("smaller") << QVariant("512") << qint64(512 * 1024);
    QTest::newRow("least") << QVariant("64") << qint64(64 * 1024);
    // Below the range the default applies, not the nearest limit: 63 gives 4096 * 1024 = 4194304
    // bytes, not 64 * 1024 = 65536.
    QTest::newRow("below the least") << QVariant("63") << qint64(4096 * 1024);
    QTest::newRow("not a number") << QVariant("lots") << qint64(4096 * 1024);
    QTest::newRow("the most") << QVariant("4096") << qint64(4096 * 1024);
    // The default equals the maximum, so from here up falling back and clamping would give the
    // same figure.
    QTest::newRow("above the most") << QVariant("4097") << qint64(4096 * 1024);
    QTest::newRow("far above") << QVariant("1048576") << qint64(4096 * 1024);
}

void TestSiteHosts::pageCapIsAtMostFourMegabytes() {
    QFETCH(QVariant, stored);
    QFETCH(qint64, bytes);
    TestContext t;
    if (stored.isValid())
        t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("Limits"), QStringLiteral("PageCapKB"),
                            stored.toString());
    QCOMPARE(SiteHosts::pageCapBytes(t.ctx), bytes);
}

QTEST_GUILESS_MAIN(TestSiteHosts)
#include "tst_sitehosts.moc"
