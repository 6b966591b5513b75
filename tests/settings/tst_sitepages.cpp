// The local site serves the home and search addresses that the US row of the site table builds
// from the site-address settings, so the toolbar's Home and Search stay on it.
#include "LocalSite.h"
#include "settings/CountrySites.h"
#include "site/SiteHosts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class TestSitePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowZeroPagesAreServed_data();
    void rowZeroPagesAreServed();
};

void TestSitePages::rowZeroPagesAreServed_data() {
    QTest::addColumn<bool>("search");
    QTest::newRow("home") << false;
    QTest::newRow("search") << true;
}

void TestSitePages::rowZeroPagesAreServed() {
    QFETCH(bool, search);
    LocalSite s;
    QVERIFY(s.site.isRunning());
    MockAuction lot;
    lot.item = QStringLiteral("4242");
    lot.title = QStringLiteral("Tin <Robot>");
    lot.seller = QStringLiteral("seller");
    lot.endUtcMs = QDateTime::currentMSecsSinceEpoch() + 3600'000;
    s.site.addAuction(lot);
    const CountrySite us = CountrySites::row(s.ctx(), 0);
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(search ? us.SearchURL : us.HomeSite)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QByteArray body = reply->readAll();
    QVERIFY(body.contains("ViewItem&amp;item=4242"));
    QVERIFY(body.contains("Tin &lt;Robot&gt;"));
    QCOMPARE(s.site.requests(search ? MockPage::Search : MockPage::Home).size(), 1);
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(TestSitePages)
#include "tst_sitepages.moc"
