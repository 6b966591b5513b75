// A hostile reply on the page channel holds no other user's bid, against the local site on the
// fake clock: an endless item page is cut at the page cap (at most 4 MB, whatever the settings
// say) while the post due meanwhile goes at its tick; a sign-in refused with a 3 MB page whose
// last tag never closes leaves the post due meanwhile at its tick too.
#include "BidFixture.h"
#include "SettingsCatalogue.h"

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
        const ItemsState& items = f.ctx().items;
        if (!items.PageExchangeOpen) return true;
        for (int k = 1; k <= 4; ++k)
            if (BidChannels::channel(f.ctx(), k)->stillExecuting()) return true;
        if (spent->first != items.PageExchangeSerial) *spent = {items.PageExchangeSerial, 0};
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
    QCOMPARE(f.ctx().items.ITCUpdate->responseCode(), InetError::ReplyTooLarge);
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

QTEST_GUILESS_MAIN(TestHostileReplies)
#include "tst_hostilereplies.moc"
