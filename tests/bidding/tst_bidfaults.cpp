// The bid post's and the review's faults against the local site, on the fake clock: what the
// status line, the tray and the log show, how many posts and reviews reach the site, and how the
// item ends.
#include "BidFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>

namespace {
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// The site has served a request sent after this point, by a client of its own: a post sent
// again before it would be in the log by then.
bool siteServedLater(BidFixture& f) {
    QNetworkAccessManager probe;
    const qsizetype before = f.site.requestLog().size();
    std::unique_ptr<QNetworkReply> reply(probe.get(
        QNetworkRequest(QUrl(f.site.baseUrl() + QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow")))));
    return QTest::qWaitFor([&] { return reply->isFinished(); }, 5000) &&
           reply->error() == QNetworkReply::NoError && f.site.requestLog().size() > before &&
           f.site.requestLog().last().page == MockPage::TimeShow;
}

struct Balloon {
    QString title;
    QString text;
    quint32 icon;
};

// Sets the fault named in the table: on the site for the page, or the bid host's address.
void setFault(BidFixture& f, MockPage page, const QString& fault) {
    if (fault == QLatin1String("refused"))
        SiteHosts::setAddress(f.ctx(), SiteHost::Bid,
                              QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    else if (fault == QLatin1String("host"))
        SiteHosts::setAddress(f.ctx(), SiteHost::Bid, QStringLiteral("http://bids.invalid"));
    else if (fault == QLatin1String("slow"))
        f.site.setFault(page, MockFault::slow(1500)); // past the fixture's 400 ms time-out
    else {
        QString error;
        QVERIFY2(f.site.setFaultRule(
                     (page == MockPage::BidPost ? QStringLiteral("bid=") : QStringLiteral("review=")) + fault,
                     &error),
                 qPrintable(error));
    }
}
} // namespace

class TestBidFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void postFaults_data();
    void postFaults();
    void reviewFaults_data();
    void reviewFaults();
    void aShortReviewOutageStillBids_data();
    void aShortReviewOutageStillBids();
    void aPostInFlightIsNotClosed();
    void channelNeverResendsAPost();
    void oversizedReplyIsAFailedRead();
    void validationFailureSaysTheSiteReason();
};

void TestBidFaults::postFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("posts");    // posts the site received
    QTest::addColumn<int>("attempts"); // "Placing Bid" lines
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QString>("result"); // the final result's log line
    QTest::newRow("stall") << "stall" << 1 << 1 << "Error # 12002 - The Request Timed Out" << false
                           << "Bid Lost";
    QTest::newRow("close") << "close" << 1 << 1 << "Error # 12030 - The Server Closed the Connection" << false
                           << "Bid Lost";
    QTest::newRow("refused") << "refused" << 0 << 4 << "Error # 12029 - Can Not Connect to the Server"
                             << false << "Bid Lost";
    QTest::newRow("host not found") << "host" << 0 << 4
                                    << "Error # 12007 - The Server Name Could Not Be Resolved" << false
                                    << "Bid Lost";
    QTest::newRow("500") << "status:500:<html>Internal Server Error</html>" << 1 << 1
                         << "Error # 500 - Internal Server Error" << false << "Bid Lost";
    QTest::newRow("503 empty") << "status:503" << 1 << 1 << "Error # 503 - Service Unavailable" << false
                               << "Bid Lost";
    QTest::newRow("garbage 200") << "garbage" << 1 << 1 << "" << true << "Bid Lost";
    QTest::newRow("slow past the time-out")
        << "slow" << 1 << 1 << "Error # 12002 - The Request Timed Out" << false << "Bid Won";
}

void TestBidFaults::postFaults() {
    QFETCH(QString, fault);
    QFETCH(int, posts);
    QFETCH(int, attempts);
    QFETCH(QString, error);
    QFETCH(bool, placed);
    QFETCH(QString, result);
    BidFixture f;
    QList<Balloon> balloons;
    f.t.mainWindow.onModifyTrayIcon = [&](const QString& text, const QString& title, quint32 icon,
                                          quint32 flags) {
        if (flags == 16) balloons.append({title, text, icon});
    };
    const QString num = QStringLiteral("7001");
    f.addArmed(num, 15, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 5000));
    setFault(f, MockPage::BidPost, fault);

    QVERIFY(f.runUntil([&] { return f.item(1).BidLead == 0; }, 20'000));
    QCOMPARE(f.site.postCount(num), posts);
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Bid for User \"bidder\" - Item 7001")), attempts);
    if (placed) {
        QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
        QCOMPARE(f.t.status.text(), QStringLiteral("Bid Placed for Item 7001"));
        QVERIFY(balloons.isEmpty());
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed")), 0);
    } else {
        QCOMPARE(f.item(1).BidStatus, QStringLiteral("Placing Bid"));
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Placed")), 0);
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item 7001 - ") + error), attempts);
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Not Confirmed for Item 7001 - ") + error), 1);
        QCOMPARE(f.t.status.text(), QStringLiteral("Bid Not Confirmed for Item 7001 - ") + error);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0].title, QStringLiteral("Bid Not Confirmed - Item 7001"));
        QVERIFY(balloons[0].text.startsWith(error));
        QCOMPARE(balloons[0].icon, 3u);
    }

    // The final result tells what happened; nothing more is posted meanwhile.
    f.site.clearFaults();
    SiteHosts::setAddress(f.ctx(), SiteHost::Bid, f.site.baseUrl());
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Completed"); }, 40'000));
    QCOMPARE(f.logCount(QStringLiteral(" - End of Auction Update - Item 7001 - ") + result), 1);
    QCOMPARE(f.site.postCount(num), posts);
    QCOMPARE(f.logCount(QStringLiteral(" - Item Closed, No Bid Placed - 7001")), 0);
}

void TestBidFaults::reviewFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("reviews");  // reviews the site received
    QTest::addColumn<int>("attempts"); // "Validating Bid" lines
    QTest::addColumn<QString>("error");
    // Failures that may pass are tried three times (at 17, 12 and 7 s before the bid's 10 s
    // lead) and the bid is given up at its moment; a page of the site that refuses it at once.
    QTest::newRow("stall") << "stall" << 3 << 3 << "Error # 12002 - The Request Timed Out";
    // Qt may send a GET once more by itself when the server closes the connection unanswered; a
    // review places no bid, so that is left to it (-1: at least one review a try).
    QTest::newRow("close") << "close" << -1 << 3 << "Error # 12030 - The Server Closed the Connection";
    QTest::newRow("refused") << "refused" << 0 << 3 << "Error # 12029 - Can Not Connect to the Server";
    QTest::newRow("host not found") << "host" << 0 << 3
                                    << "Error # 12007 - The Server Name Could Not Be Resolved";
    QTest::newRow("500") << "status:500:oops" << 3 << 3 << "Error # 500 - Internal Server Error";
    QTest::newRow("503 empty") << "status:503" << 3 << 3 << "Error # 503 - Service Unavailable";
    QTest::newRow("empty 200") << "empty" << 3 << 3 << "Empty Reply";
    // A page that tells neither the keys nor a refusal says as little as no page.
    QTest::newRow("garbage 200") << "garbage" << 3 << 3 << "Unreadable Reply";
    QTest::newRow("a page of no known kind") << "busy" << 3 << 3 << "Unreadable Reply";
    QTest::newRow("bidding has ended") << "ended" << 1 << 1 << "";
    QTest::newRow("404") << "status:404:gone" << 1 << 1 << "Error # 404 - Not Found";
    QTest::newRow("slow past the time-out") << "slow" << 3 << 3 << "Error # 12002 - The Request Timed Out";
}

void TestBidFaults::reviewFaults() {
    QFETCH(QString, fault);
    QFETCH(int, reviews);
    QFETCH(int, attempts);
    QFETCH(QString, error);
    BidFixture f;
    QList<Balloon> balloons;
    f.t.mainWindow.onModifyTrayIcon = [&](const QString& text, const QString& title, quint32 icon,
                                          quint32 flags) {
        if (flags == 16) balloons.append({title, text, icon});
    };
    setFault(f, MockPage::BidReview, fault);
    f.addArmed(QStringLiteral("7002"), 27, 10);
    const qint64 moment = f.now() + 17'000;
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Validation Failed"); }, 30'000));
    // Given up at the bid's moment after passing failures, at once after the site's refusal.
    QCOMPARE(f.now() >= moment, attempts > 1);
    QCOMPARE(f.item(1).BidLead, 0);
    if (reviews < 0)
        QVERIFY(f.site.requests(MockPage::BidReview).size() >= attempts);
    else
        QCOMPARE(f.site.requests(MockPage::BidReview).size(), reviews);
    QCOMPARE(f.site.postCount(QStringLiteral("7002")), 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Validating Bid for User \"bidder\" - Item 7002")), attempts);
    if (error.isEmpty()) {
        QCOMPARE(f.t.status.text(), QStringLiteral("Bid Validation Failed for Item 7002"));
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed")), 0);
        QVERIFY(balloons.isEmpty());
    } else {
        QCOMPARE(f.logCount(QStringLiteral(" - Bid Request Failed for Item 7002 - ") + error), attempts);
        QCOMPARE(f.t.status.text(), QStringLiteral("Bid Validation Failed for Item 7002 - ") + error);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0].title, QStringLiteral("Bid Validation Failed - Item 7002"));
        QCOMPARE(balloons[0].text, error);
    }
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validation Failed for Item 7002")), 1);
}

void TestBidFaults::aShortReviewOutageStillBids_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("503") << "status:503*4";
    QTest::newRow("a page of no known kind") << "busy*4";
}

void TestBidFaults::aShortReviewOutageStillBids() {
    // Four reviews in a row fail: the fifth, 20 s later, succeeds and the bid goes out at its
    // lead time, armed all along.
    QFETCH(QString, fault);
    BidFixture f;
    setFault(f, MockPage::BidReview, fault);
    f.addArmed(QStringLiteral("7006"), 72, 10);
    const qint64 moment = f.now() + 62'000;
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 40'000));
    QCOMPARE(f.item(1).BidLead, 10);
    QCOMPARE(f.site.requests(MockPage::BidReview).size(), 5);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validation Failed for Item 7006")), 0);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Placed"); }, 70'000));
    const QList<MockRequest> posts = f.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 1);
    QVERIFY(posts[0].arrivalUtcMs >= moment && posts[0].arrivalUtcMs < moment + 300);
    // One sign-in: the retries ran in the session it opened.
    QCOMPARE(f.signIns(), 1);
}

void TestBidFaults::aPostInFlightIsNotClosed() {
    BidFixture f(false);
    f.addArmed(QStringLiteral("7003"), 5, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 3000));
    f.site.setFault(MockPage::BidPost, MockFault::stall());
    Place_Bid(f.ctx(), 1);
    // The auction ends and the closing mark passes while the post is still on its way.
    f.clock.advance(20'000);
    ScanItems_Timer(f.ctx());
    // The post ended with the auction: its failure decides, unconfirmed, and the item is not
    // closed as if no bid was made.
    QCOMPARE(f.item(1).BidLead, 0);
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Not Confirmed for Item 7003 - Error # 12002 - No Reply by the "
                                       "Auction's End")),
             1);
    ScanItems_Timer(f.ctx());
    QCOMPARE(f.logCount(QStringLiteral(" - Item Closed, No Bid Placed - 7003")), 0);
}

void TestBidFaults::channelNeverResendsAPost() {
    BidFixture f(false);
    f.site.setFault(MockPage::BidPost, MockFault::close());
    TransferChannel* ch = BidChannels::channel(f.ctx(), 1);
    QSignalSpy spy(ch, &TransferChannel::stateChanged);
    // Twice on one channel: the second post finds the kept-alive connection the site closed.
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(ch->postForm(f.site.baseUrl() + QStringLiteral("/ws/eBayISAPI.dll"),
                             QStringLiteral("MfcISAPICommand=MakeBid&item=7004")));
        QVERIFY(QTest::qWaitFor([&] { return !ch->stillExecuting(); }, 5000));
        QCOMPARE(spy.last().first().toInt(), int(TransferChannel::StateError));
        QCOMPARE(ch->responseCode(), InetError::ConnectionAborted);
        QVERIFY(siteServedLater(f));
        QCOMPARE(f.site.postCount(QStringLiteral("7004")), round);
    }
}

void TestBidFaults::oversizedReplyIsAFailedRead() {
    BidFixture f(false);
    WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Limits"), QStringLiteral("PageCapKB"),
                 "64");
    PageChannel::openChannels(f.ctx());
    BidChannels::connectHandlers(f.ctx());
    f.site.setFault(MockPage::BidReview, MockFault::error(200, QByteArray(100 * 1024, 'x')));
    f.addArmed(QStringLiteral("7005"), 100, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return !BidChannels::channel(f.ctx(), 1)->stillExecuting(); }, 3000));
    QCOMPARE(f.logCount(QStringLiteral(
                 " - Bid Request Failed for Item 7005 - Error # 12900 - The Reply Is Too Large")),
             1);
    QCOMPARE(SiteHosts::pageCapBytes(f.ctx()), 64 * 1024);
}

// A bid under the site's minimum: the status line and the balloon carry the minimum, as the log does.
void TestBidFaults::validationFailureSaysTheSiteReason() {
    BidFixture f;
    f.addArmed(QStringLiteral("7601"), 70, 5, QStringLiteral("10.00"));
    f.site.auction(QStringLiteral("7601"))->startCents = 1550;
    QVERIFY(f.runUntil(
        [&] {
            return f.item(FindItemIndex(f.ctx(), QStringLiteral("7601"))).BidStatus ==
                   QLatin1String("Validation Failed");
        },
        60'000));
    const QString reason = QStringLiteral("Minimum Bid is 15.50");
    QCOMPARE(f.logCount(QStringLiteral(" - ") + reason), 1);
    QVERIFY2(f.statusTexts.contains(QStringLiteral("Bid Validation Failed for Item 7601 - ") + reason),
             qPrintable(f.statusTexts.join(QLatin1Char('|'))));
    bool balloon = false;
    for (const auto& c : f.t.mainWindow.trayChanges)
        if (c.title == QLatin1String("Bid Validation Failed - Item 7601") && c.text == reason) balloon = true;
    QVERIFY(balloon);
}

QTEST_GUILESS_MAIN(TestBidFaults)
#include "tst_bidfaults.moc"
