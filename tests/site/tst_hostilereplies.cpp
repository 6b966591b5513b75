// A hostile reply on the page channel holds no other user's bid, against the local site on the
// fake clock: an endless item page is cut at the page cap (at most 4 MB, whatever the settings
// say) while the post due meanwhile goes at its tick; a sign-in refused with a 3 MB page whose
// last tag never closes leaves the post due meanwhile at its tick too. Each hostile reply (an
// endless reply to a post, a redirect with an endless or a huge body, a gzip bomb, a body declared
// gzip that is not, endless empty gzip members or deflate blocks, headers of too many fields or
// too long a line) ends as a failure with its reason, the program having read no more than the
// cap of it; headers at their bounds are read; a cookie whose line holds a lone CR is refused,
// and nothing of it reaches the site.
#include "BidFixture.h"
#include "PageChannelProbe.h"
#include "SettingsCatalogue.h"
#include "platform/TransferChannel.h"
#include "site/PageChannel.h"

#include <QNetworkCookie>
#include <QTest>
#include <memory>

namespace {

// Megabyte pages under the sanitizers on a loaded machine: the program's own transfer time-out
// and an exchange limit to match, so the real clock never decides these rows.
constexpr int kSlowMachineTimeoutMs = 20'000;
constexpr int kSlowMachineLimitMs = 120'000;

// While a page exchange is on the wire and no bid channel is, each look lets the time run on to
// the next due timer, at most budgetMs for the exchange: the ticks due meanwhile run nested in
// the page's wait, each at its own moment however fast the machine reads the reply.
void pageExchangesRunTheTicks(BidFixture& f, qint64 budgetMs) {
    auto spent = std::make_shared<std::pair<quint64, qint64>>(0, 0);
    f.clock.onTheWire = [&f, budgetMs, spent, onTheWire = f.clock.onTheWire] {
        if (!onTheWire()) return false;
        const PageChannel& channel = f.ctx().site();
        if (!channel.PageExchangeOpen()) return true;
        for (int k = 1; k <= 4; ++k)
            if (BidChannels::channel(f.ctx(), k)->stillExecuting()) return true;
        if (spent->first != channel.PageExchangeSerial()) *spent = {channel.PageExchangeSerial(), 0};
        const qint64 step = std::min(f.pump.msToNextDue(), budgetMs - spent->second);
        if (step > 0) {
            f.clock.advance(step);
            spent->second += step;
        }
        return true;
    };
}

QList<MockRequest> postsFor(const BidFixture& f, const QString& item) {
    QList<MockRequest> out;
    for (const MockRequest& r : f.site.requests(MockPage::BidPost))
        if (r.value(QStringLiteral("item")).trimmed() == item) out.append(r);
    return out;
}

// bidder's item, armed and validated, its moment 70 s on; the time left just before the last tick
// ahead of that moment.
qint64 armedUpToTheMoment(BidFixture& f, const QString& item) {
    const qint64 moment = f.now() + 70'000;
    f.addArmed(item, 80, 10);
    if (!f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 70'000)) return -1;
    if (!f.runUntil([&] { return f.now() >= moment - 400; }, 70'000)) return -1;
    return moment;
}

} // namespace

class TestHostileReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anEndlessItemPageHoldsNoPost_data();
    void anEndlessItemPageHoldsNoPost();
    void anUnclosedRefusalPageHoldsNoPost();
    void aHostileReplyEndsAsAFailure_data();
    void aHostileReplyEndsAsAFailure();
    void aCookieWithALoneCarriageReturnIsRefused();
    void headersAtTheirBoundsAreRead_data();
    void headersAtTheirBoundsAreRead();
};

void TestHostileReplies::anEndlessItemPageHoldsNoPost_data() {
    QTest::addColumn<bool>("endless");
    QTest::newRow("a plain item page") << false;
    QTest::newRow("an endless item page") << true;
}

void TestHostileReplies::anEndlessItemPageHoldsNoPost() {
    QFETCH(bool, endless);
    BidFixture f(false, kSlowMachineTimeoutMs, kSlowMachineLimitMs);
    // A cap set far above the most is read as the most.
    QVERIFY(WriteSetting(f.ctx(), QStringLiteral("TQRev12"), QStringLiteral("Limits"),
                         QStringLiteral("PageCapKB"), QStringLiteral("131072")));
    PageChannel::openChannels(f.ctx());
    BidChannels::connectHandlers(f.ctx());
    Scheduler::openTimers(f.ctx());
    pageExchangesRunTheTicks(f, 1000);
    MockAuction other;
    other.item = QStringLiteral("5302");
    other.title = QStringLiteral("Item 5302");
    other.seller = QStringLiteral("seller");
    other.endUtcMs = f.now() + 3'600'000;
    f.site.addAuction(other);

    const qint64 moment = armedUpToTheMoment(f, QStringLiteral("5301"));
    QVERIFY(moment > 0);
    QCOMPARE(f.site.postCount(QStringLiteral("5301")), 0);
    // rival, the current user, reads another item's page across bidder's moment.
    f.ctx().settings.CurrentUser = QStringLiteral("rival");
    if (endless) f.site.setFault(MockPage::ViewItem, MockFault::endless(1));
    bool reading = true;
    bool postedWhileReading = false;
    QObject::connect(&f.site, &MockSite::requestArrived, &f.site, [&](int index) {
        if (f.site.requestLog().at(index).page == MockPage::BidPost && reading) postedWhileReading = true;
    });
    const QString page = PageChannel::fetch(
        f.ctx(), PageRequest(SiteHosts::url(
                     f.ctx(), SiteHost::ItemPage,
                     QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=5302"))));
    reading = false;
    QVERIFY(f.runUntil([&] { return f.site.postCount(QStringLiteral("5301")) == 1; }, 10'000));

    // The post went at its moment's tick, during the page's wait.
    const QList<MockRequest> posts = postsFor(f, QStringLiteral("5301"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().arrivalUtcMs, moment + Scheduler::kTickPhaseMs);
    // The endless page is still being read at the moment (a plain one may or may not be: that
    // depends on how fast its reply comes).
    if (endless) QVERIFY(postedWhileReading);
    QCOMPARE(posts.first().sessionUser, QStringLiteral("bidder"));
    if (!endless) {
        QVERIFY(page.contains(QLatin1String("Item 5302")));
        return;
    }
    // The endless page failed at the 4 MB cap: the site sent far less than the stored cap before
    // the program hung up, and sends nothing more.
    QVERIFY(page.isEmpty());
    QCOMPARE(f.ctx().site().ITCUpdate()->responseCode(), InetError::ReplyTooLarge);
    QVERIFY(QTest::qWaitFor([&] { return f.site.endlessRunning() == 0; }, 5000));
    QVERIFY2(f.site.endlessBytesSent() < 128LL * 1024 * 1024,
             qPrintable(QString::number(f.site.endlessBytesSent())));
    QVERIFY(f.site.endlessBytesSent() > 4LL * 1024 * 1024);
}

void TestHostileReplies::anUnclosedRefusalPageHoldsNoPost() {
    BidFixture f(true, kSlowMachineTimeoutMs, kSlowMachineLimitMs);
    pageExchangesRunTheTicks(f, 1000);
    f.site.addUser(QStringLiteral("carol"), QStringLiteral("secret"));
    QVERIFY(General::StoreUserPass(f.ctx(), QStringLiteral("carol"), QStringLiteral("secret")));
    // carol's sign-in is refused with a 3 MB page ending in an unclosed tag.
    f.site.setRequestFault([](const MockRequest& r) {
        return r.page == MockPage::SignInPost && MockSite::requestUser(r) == QLatin1String("carol")
                   ? MockFault::unclosed(3'000'000)
                   : MockFault{};
    });

    const qint64 moment = armedUpToTheMoment(f, QStringLiteral("5311"));
    QVERIFY(moment > 0);
    // The last tick before the moment starts carol's sign-in.
    const int carol = f.addArmed(QStringLiteral("5313"), 100, 10);
    f.item(carol).BidUser = QStringLiteral("carol");
    QVERIFY(f.runUntil([&] { return f.site.postCount(QStringLiteral("5311")) == 1; }, 10'000));
    QVERIFY2(f.runUntil(
                 [&] { return f.logCount(QStringLiteral(" - eBay Sign In Failed for User \"carol\"")) == 1; },
                 10'000),
             qPrintable(f.logLines().join('\n')));

    const QList<MockRequest> posts = postsFor(f, QStringLiteral("5311"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().arrivalUtcMs, moment + Scheduler::kTickPhaseMs);
    // The post went while carol's sign-in ran: after its first page, before its refused form.
    const QList<MockRequest>& log = f.site.requestLog();
    qsizetype page = -1, post = -1, form = -1;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log[i].page == MockPage::SignInPage) page = i;
        if (log[i].page == MockPage::BidPost) post = i;
        if (log[i].page == MockPage::SignInPost && MockSite::requestUser(log[i]) == QLatin1String("carol"))
            form = i;
    }
    QVERIFY2(page >= 0 && page < post && post < form,
             qPrintable(QStringLiteral("%1 %2 %3").arg(page).arg(post).arg(form)));
    QCOMPARE(f.requestsInWrongSessions(), QStringList());
}

void TestHostileReplies::aHostileReplyEndsAsAFailure_data() {
    QTest::addColumn<QString>("fault"); // as the site's command line gives it
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("code");
    const int replyTooLarge = InetError::ReplyTooLarge;
    QTest::newRow("endless reply to the sign-in post")
        << "endless" << int(MockPage::SignInPost) << replyTooLarge;
    QTest::newRow("endless reply to the bid post") << "endless" << int(MockPage::BidPost) << replyTooLarge;
    QTest::newRow("redirect with an endless body")
        << "endlessredirect" << int(MockPage::ViewItem) << replyTooLarge;
    QTest::newRow("redirect declaring 200 MB")
        << "redirect:209715200" << int(MockPage::ViewItem) << replyTooLarge;
    QTest::newRow("gzip bomb") << "gzipbomb:268435456" << int(MockPage::ViewItem) << replyTooLarge;
    QTest::newRow("false gzip") << "falsegzip" << int(MockPage::ViewItem) << int(InetError::DecodingFailed);
    // Nothing decoded, and the bytes that came count against the cap.
    QTest::newRow("empty gzip members") << "emptygzip" << int(MockPage::ViewItem) << replyTooLarge;
    QTest::newRow("empty deflate blocks") << "emptydeflate" << int(MockPage::ViewItem) << replyTooLarge;
    QTest::newRow("empty gzip members to the bid post")
        << "emptygzip" << int(MockPage::BidPost) << replyTooLarge;
    // Qt drops headers past its own bounds and waits for the connection's end; ours are lower.
    const int unended = InetError::HeadersUnended;
    const int tooLarge = InetError::HeadersTooLarge;
    QTest::newRow("101 header fields") << "headers:101" << int(MockPage::ViewItem) << unended;
    QTest::newRow("101 header fields to the bid post") << "headers:101" << int(MockPage::BidPost) << unended;
    QTest::newRow("a header line of 64 KB and a byte")
        << "headers:4:65537" << int(MockPage::ViewItem) << tooLarge;
    QTest::newRow("a cookie line of 94 KB") << "cookies:1:96256" << int(MockPage::ViewItem) << tooLarge;
    QTest::newRow("a header line of 150 KB") << "headers:4:153600" << int(MockPage::ViewItem) << unended;
}

void TestHostileReplies::aHostileReplyEndsAsAFailure() {
    QFETCH(QString, fault);
    QFETCH(int, page);
    QFETCH(int, code);
    BidFixture f(false, kSlowMachineTimeoutMs, kSlowMachineLimitMs);
    PageChannel::openChannels(f.ctx());
    MockFault hostile;
    QString error;
    QVERIFY2(MockFault::parse(fault + QStringLiteral("*1"), &hostile, &error), qPrintable(error));
    f.site.setFault(MockPage(page), hostile);
    f.addArmed(QStringLiteral("5321"), 3600, 10);

    // The page channel reads the item page and posts the sign-in; a bid channel posts the bid.
    TransferChannel* channel = PageChannelProbe::transfer(f.ctx());
    bool sent = false;
    switch (MockPage(page)) {
    case MockPage::SignInPost:
        sent = channel->postForm(
            SiteHosts::url(f.ctx(), SiteHost::SignIn, QStringLiteral("/aw-cgi/eBayISAPI.dll")),
            QStringLiteral("MfcISAPICommand=SignInWelcome&userid=bidder&pass=secret"),
            QStringLiteral("bidder"));
        break;
    case MockPage::BidPost:
        channel = BidChannels::channel(f.ctx(), 1);
        sent = channel->postForm(SiteHosts::url(f.ctx(), SiteHost::Bid, QStringLiteral("/ws/eBayISAPI.dll")),
                                 QStringLiteral("MfcISAPICommand=MakeBid&item=5321&maxbid=25.00&user=bidder"),
                                 QStringLiteral("bidder"));
        break;
    default:
        sent = channel->get(
            SiteHosts::url(f.ctx(), SiteHost::ItemPage,
                           QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=5321")),
            QStringLiteral("bidder"));
        break;
    }
    QVERIFY(sent);
    QVERIFY(f.runUntil([&] { return !channel->stillExecuting(); }, 10'000));

    QCOMPARE(channel->responseCode(), code);
    QVERIFY(channel->replyBytes().isEmpty());
    // The site sent what the cap lets through, its socket's buffers and little more; the
    // connection went with the exchange.
    QVERIFY(QTest::qWaitFor([&] { return f.site.endlessRunning() == 0; }, 5000));
    QVERIFY2(f.site.endlessBytesSent() < kSiteTextCapBytes + 24LL * 1024 * 1024,
             qPrintable(QString::number(f.site.endlessBytesSent())));
    QCOMPARE(f.site.requestLog().size(), 1);
}

void TestHostileReplies::aCookieWithALoneCarriageReturnIsRefused() {
    BidFixture f(false);
    PageChannel::openChannels(f.ctx());
    f.addArmed(QStringLiteral("5331"), 3600, 10);
    f.site.setFault(MockPage::ViewItem, MockFault::crCookie(2));
    const PageRequest item(
        SiteHosts::url(f.ctx(), SiteHost::ItemPage,
                       QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=5331")));
    // Twice with the cookie, then a third read that would carry it.
    for (int i = 0; i < 3; ++i)
        QVERIFY(PageChannel::fetch(f.ctx(), PageRequest(item).asUser(QStringLiteral("bidder")))
                    .contains(QLatin1String("Item 5331")));

    const QList<MockRequest> reads = f.site.requests(MockPage::ViewItem);
    QCOMPARE(reads.size(), 3);
    for (const MockRequest& r : reads) {
        QVERIFY(!r.cookies.contains(QStringLiteral("tqprobe")));
        for (const auto& [name, value] : r.headers) {
            QVERIFY2(name.compare("X-Evil", Qt::CaseInsensitive) != 0, value.constData());
            QVERIFY2(!value.contains("X-Evil"), value.constData());
        }
    }
    for (const QNetworkCookie& c : f.session.cookiesOf(QStringLiteral("bidder")))
        QVERIFY2(c.name() != "tqprobe", c.toRawForm().constData());
    QCOMPARE(f.logText().count(QStringLiteral(
                 " - Cookie \"tqprobe\" from 127.0.0.1 Refused: It Holds a Control Character")),
             1);
}

void TestHostileReplies::headersAtTheirBoundsAreRead_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("100 header fields") << "headers:100";
    QTest::newRow("a header line of 64 KB") << "headers:4:65536";
}

void TestHostileReplies::headersAtTheirBoundsAreRead() {
    QFETCH(QString, fault);
    BidFixture f(false);
    PageChannel::openChannels(f.ctx());
    f.addArmed(QStringLiteral("5341"), 3600, 10);
    MockFault bounded;
    QString error;
    QVERIFY2(MockFault::parse(fault + QStringLiteral("*1"), &bounded, &error), qPrintable(error));
    f.site.setFault(MockPage::ViewItem, bounded);
    const PageChannel::Fetched read = PageChannel::fetchPage(
        f.ctx(), PageRequest(SiteHosts::url(
                     f.ctx(), SiteHost::ItemPage,
                     QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=5341"))));
    QCOMPARE(read.failure, QString());
    QVERIFY(read.page.contains(QLatin1String("Item 5341")));
}

QTEST_GUILESS_MAIN(TestHostileReplies)
#include "tst_hostilereplies.moc"
