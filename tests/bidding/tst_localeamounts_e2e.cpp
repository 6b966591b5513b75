// An armed bid above the high bid, refreshed with its alert in the user's locale against the local
// site on the fake clock: the high bid is kept as the price reader writes it in that locale, the
// bid is not taken for outbid, and it is posted at its moment. An amount typed with a thousands
// comma into the bid window is taken in every locale and posted as digits and a point.
#include "BidFixture.h"
#include "bidding/BidForm.h"
#include "items/GeneralTime.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"

#include <QTest>

class TestLocaleAmountsEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aBidAboveTheHighBidIsPosted_data();
    void aBidAboveTheHighBidIsPosted();
    void aThousandsCommaIsTakenInEveryLocale_data();
    void aThousandsCommaIsTakenInEveryLocale();
};

void TestLocaleAmountsEndToEnd::aBidAboveTheHighBidIsPosted_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("highBid");
    QTest::newRow("de_DE") << "de_DE"
                           << "Europe/Berlin"
                           << "US 9,99";
    QTest::newRow("en_US") << "en_US"
                           << "America/Los_Angeles"
                           << "US 9.99";
}

void TestLocaleAmountsEndToEnd::aBidAboveTheHighBidIsPosted() {
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(QString, highBid);
    BidFixture f;
    f.t.timeLocale = TimeLocale(QTimeZone(zone.toLatin1()), QLocale(locale));
    General::LoadLocaleValues(f.ctx());
    f.ctx().settings.CurrentUser = QStringLiteral("bidder");
    const QString num = QStringLiteral("5201");
    f.addArmed(num, 300, 5, QStringLiteral("20.00"));
    f.site.auction(num)->startCents = 999;
    QVERIFY(f.site.placeRivalBid(num, QStringLiteral("rival"), 999));

    // Update All, as the toolbar asks for it.
    f.ctx().bidding.UpdateDue = true;
    const int i = FindItemIndex(f.ctx(), num);
    QVERIFY(f.runUntil([&] { return !f.item(i).HighBid.isEmpty() && !f.ctx().site().Updating(); }, 60'000));
    QCOMPARE(f.item(i).HighBid, highBid);
    QCOMPARE(f.item(i).HighBidder, QStringLiteral("rival"));
    QCOMPARE(f.item(i).BidStatus, QString());
    for (const QString& text : f.statusTexts)
        QVERIFY2(!text.startsWith(QLatin1String("Outbid Warning")), qPrintable(text));

    QVERIFY(
        f.runUntil([&] { return f.item(FindItemIndex(f.ctx(), num)).BidStatus == u"Bid Placed"; }, 400'000));
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().value(QStringLiteral("maxbid")), QStringLiteral("20.00"));
    const MockAuction* a = f.site.auction(num);
    QCOMPARE(a->bids.last().bidder, QStringLiteral("bidder"));
    QCOMPARE(a->bids.last().amountCents, qint64(2000));
    QVERIFY(posts.first().arrivalUtcMs >= a->endUtcMs - 5000);
}

void TestLocaleAmountsEndToEnd::aThousandsCommaIsTakenInEveryLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::newRow("de_DE") << "de_DE"
                           << "Europe/Berlin";
    QTest::newRow("fr_FR") << "fr_FR"
                           << "Europe/Paris";
    QTest::newRow("nl_NL") << "nl_NL"
                           << "Europe/Amsterdam";
    QTest::newRow("en_US") << "en_US"
                           << "America/Los_Angeles";
}

// "1,250.00" typed into the bid window and Enter Bid: stored as 1250.00 and bid at its moment.
void TestLocaleAmountsEndToEnd::aThousandsCommaIsTakenInEveryLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    BidFixture f;
    f.t.timeLocale = TimeLocale(QTimeZone(zone.toLatin1()), QLocale(locale));
    General::LoadLocaleValues(f.ctx());
    f.ctx().settings.CurrentUser = QStringLiteral("bidder");
    // A LAN connection: no auto-dial question.
    WriteSetting(f.ctx(), kAppName, QStringLiteral("Options"), QStringLiteral("AutoDialType"),
                 QStringLiteral("2"));
    const QString num = QStringLiteral("5202");
    f.addArmed(num, 300, 0, QString());
    f.ctx().items.GridIndex = {0, 1};
    f.ctx().items.GridCount = 1;
    f.ctx().items.SelRow = 1;
    BidForm::State s = BidForm::Form_Load(f.ctx());
    f.ctx().bidding.BidForm.MaxBidAmt = QStringLiteral("1,250.00");
    BidForm::DisplayBidTime(s, 5);
    QVERIFY(BidForm::OKBid_Click(f.ctx(), s));
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QCOMPARE(f.item(FindItemIndex(f.ctx(), num)).MaxBid, QStringLiteral("1250.00"));

    QVERIFY(
        f.runUntil([&] { return f.item(FindItemIndex(f.ctx(), num)).BidStatus == u"Bid Placed"; }, 400'000));
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().value(QStringLiteral("maxbid")), QStringLiteral("1250.00"));
    const MockAuction* a = f.site.auction(num);
    QCOMPARE(a->bids.last().bidder, QStringLiteral("bidder"));
    QCOMPARE(a->bids.last().amountCents, qint64(125000));
}

QTEST_GUILESS_MAIN(TestLocaleAmountsEndToEnd)
#include "tst_localeamounts_e2e.moc"
