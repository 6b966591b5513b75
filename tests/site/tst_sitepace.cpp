// The site's channels keep a pace, against the local site trickling its replies: an exchange of the
// page channel or a bid channel that moves less than the session's pace asks in its window ends as
// a time-out long before its exchange limit, a GET or a post alike, and its connection goes with
// it; a paced exchange still ends at its own shorter limit (a sign-in's); an update file, which a
// dial-up user's modem brings in slowly, is read whole however slowly it comes. The window is
// short here, the exchange limit far beyond the waits: only the pace can end these.
#include "LocalSite.h"
#include "PageChannelProbe.h"
#include "bidding/BidChannels.h"
#include "platform/TransferChannel.h"
#include "site/SiteHosts.h"
#include "update/UpdateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Far below the exchange limit: an exchange the pace does not end runs past it.
constexpr int kEndWithinMs = 20'000;

struct PaceSite : LocalSite {
    PaceSite() : LocalSite(Setup{.transferTimeoutMs = 5000, .exchangeLimitMs = 600'000}) {
        ExchangeLimits limits = session.limits();
        limits.paceWindowMs = 400;
        limits.paceMinBytes = 2048;
        session.setLimits(limits);
        site.setUpdateFolder(updates.path());
        SiteHosts::setAddress(ctx(), SiteHost::UpdateServer, site.baseUrl());
        MockAuction a;
        a.item = QStringLiteral("5501");
        a.title = QStringLiteral("Item 5501");
        a.seller = QStringLiteral("seller");
        a.endUtcMs = clock.nowUtcMs() + 3'600'000;
        site.addAuction(a);
        site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
    }
    bool publish(const QString& name, const QByteArray& data) {
        QFile f(QDir(updates.path()).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    QString url(SiteHost host, const QString& path) { return SiteHosts::url(ctx(), host, path); }

    QTemporaryDir updates;
};

} // namespace

class TestSitePace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTrickledSiteExchangeEndsAtItsPace_data();
    void aTrickledSiteExchangeEndsAtItsPace();
    void aPacedExchangeEndsAtItsOwnLimit();
    void anUpdateFileIsReadHoweverSlowly();
};

void TestSitePace::aTrickledSiteExchangeEndsAtItsPace_data() {
    QTest::addColumn<int>("channel"); // 0: the page channel, else that bid channel
    QTest::addColumn<int>("page");
    QTest::newRow("an item page on the page channel") << 0 << int(MockPage::ViewItem);
    QTest::newRow("the sign-in post on the page channel") << 0 << int(MockPage::SignInPost);
    QTest::newRow("a review on a bid channel") << 1 << int(MockPage::BidReview);
    QTest::newRow("a bid post on a bid channel") << 4 << int(MockPage::BidPost);
}

void TestSitePace::aTrickledSiteExchangeEndsAtItsPace() {
    QFETCH(int, channel);
    QFETCH(int, page);
    PaceSite f;
    // Fifty bytes a second: a page of some kilobytes would take minutes.
    f.site.setFault(MockPage(page), MockFault::trickle(50, 1));
    TransferChannel* ch =
        channel ? BidChannels::channel(f.ctx(), channel) : PageChannelProbe::transfer(f.ctx());
    QVERIFY(ch->paced());
    const QString user = QStringLiteral("bidder");
    bool sent = false;
    switch (MockPage(page)) {
    case MockPage::SignInPost:
        sent = ch->postForm(f.url(SiteHost::SignIn, QStringLiteral("/aw-cgi/eBayISAPI.dll")),
                            QStringLiteral("MfcISAPICommand=SignInWelcome&userid=bidder&pass=secret"), user);
        break;
    case MockPage::BidPost:
        sent =
            ch->postForm(f.url(SiteHost::Bid, QStringLiteral("/ws/eBayISAPI.dll")),
                         QStringLiteral("MfcISAPICommand=MakeBid&item=5501&maxbid=25.00&user=bidder"), user);
        break;
    case MockPage::BidReview:
        sent =
            ch->get(f.url(SiteHost::Bid,
                          QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=5501&maxbid=25.00")),
                    user);
        break;
    default:
        sent = ch->get(f.url(SiteHost::ItemPage,
                             QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=5501")),
                       user);
        break;
    }
    QVERIFY(sent);
    QVERIFY(QTest::qWaitFor([&] { return f.site.endlessRunning() == 1; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !ch->stillExecuting(); }, kEndWithinMs));

    QCOMPARE(ch->responseCode(), InetError::Timeout);
    QVERIFY(ch->replyBytes().isEmpty());
    // The connection went with the exchange: the site trickles no more.
    QVERIFY(QTest::qWaitFor([&] { return f.site.endlessRunning() == 0; }, 5000));
    QCOMPARE(f.site.requestLog().size(), 1);
}

void TestSitePace::aPacedExchangeEndsAtItsOwnLimit() {
    PaceSite f;
    // 40 KB a second keeps the pace; the page channel's own bound, as a sign-in sets its own, is
    // shorter than the 200 KB take.
    QVERIFY(f.publish(QStringLiteral("big.dat"), QByteArray(200 * 1024, 'b')));
    f.site.setFault(MockPage::Update, MockFault::trickle(40 * 1024, 1));
    TransferChannel* ch = PageChannelProbe::transfer(f.ctx());
    ch->setExchangeLimitMs(1500);
    QVERIFY(ch->get(UpdateFolder::fileUrl(f.ctx(), QStringLiteral("big.dat"))));
    QVERIFY(QTest::qWaitFor([&] { return !ch->stillExecuting(); }, kEndWithinMs));
    QCOMPARE(ch->responseCode(), InetError::Timeout);
    QVERIFY(f.site.endlessBytesSent() > 4 * 1024);
    QVERIFY(QTest::qWaitFor([&] { return f.site.endlessRunning() == 0; }, 5000));
}

void TestSitePace::anUpdateFileIsReadHoweverSlowly() {
    PaceSite f;
    // Sixty bytes at fifty a second: past the pace's window, and read whole.
    const QByteArray data(60, 'u');
    QVERIFY(f.publish(QStringLiteral("VerNum.dat"), data));
    f.site.setFault(MockPage::Update, MockFault::trickle(50, 2));
    QString failure;
    const std::optional<UpdateFolder::Read> read =
        UpdateFolder::readFile(f.ctx(), QStringLiteral("VerNum.dat"), kEndWithinMs, 1024, &failure);
    QVERIFY2(read, qPrintable(failure));
    QCOMPARE(read->bytes, data);

    // And streamed to a file, as the program's download is.
    const QString path = f.updates.filePath(QStringLiteral("streamed.part"));
    QVERIFY(
        UpdateFolder::streamFile(f.ctx(), QStringLiteral("VerNum.dat"), path, 1024, [] { return false; }));
    QFile streamed(path);
    QVERIFY(streamed.open(QIODevice::ReadOnly));
    QCOMPARE(streamed.readAll(), data);
}

QTEST_GUILESS_MAIN(TestSitePace)
#include "tst_sitepace.moc"
