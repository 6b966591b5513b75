// A busy list against the local site, on the fake network clock: thirty armed bids whose windows
// overlap (several entering them in the same second, several ending in the same second), three
// site users, two IntelliBid groups, rivals below and above the maximum, and a refresh running when
// the first window opens. The program's own sign-in, page readers and timers do the work; each row
// adds a fault of the site. Every item is checked and every problem is listed by item; no request
// may run in another user's site session.
#include "BidFixture.h"
#include "MockPages.h"
#include "SiteText.h"
#include "items/AddItem.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "platform/TextControl.h"
#include "site/PageChannel.h"
#include "site/StoredPasswords.h"

#include <QTest>
#include <algorithm>

namespace {

enum class Outcome { Won, Lost, Withdrawn, Refused }; // Refused: its user's sign-in is refused
enum class Rival { None, Before, Late };              // Late: a second before the end, after our bid

struct Lot {
    const char* num;
    const char* user;
    int endIn; // seconds after the base instant
    int lead;
    const char* maxBid;
    Rival rival;
    qint64 rivalCents;
    const char* category;
    bool intelli;
    Outcome expect;
};

// Windows open at endIn - lead - 120: the first at 20 s, and one is open from then until the last
// bid, so the final results wait behind them. Lamps and Clocks are the IntelliBid groups.
const Lot kLots[] = {
    // Three entering their windows (and bidding) in the same second.
    {"9001", "bidder1", 150, 10, "25.00", Rival::Before, 1000, "General", false, Outcome::Won},
    {"9002", "bidder2", 148, 8, "25.00", Rival::Before, 4000, "General", false, Outcome::Lost},
    {"9003", "bidder3", 146, 6, "25.00", Rival::None, 0, "General", false, Outcome::Won},
    // Ending in the same second as 9001.
    {"9004", "bidder1", 150, 3, "12.00", Rival::Late, 1100, "General", false, Outcome::Won},
    {"9005", "bidder2", 150, 2, "12.00", Rival::Late, 1400, "General", false, Outcome::Lost},
    {"9006", "bidder3", 150, 5, "9.00", Rival::None, 0, "General", false, Outcome::Won},
    // Five bids due in one second: one more than there are bid channels.
    {"9007", "bidder1", 155, 4, "14.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9008", "bidder2", 155, 4, "14.00", Rival::Before, 900, "General", false, Outcome::Won},
    {"9009", "bidder3", 155, 4, "14.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9010", "bidder1", 155, 4, "14.00", Rival::Late, 2000, "General", false, Outcome::Lost},
    {"9011", "bidder2", 155, 4, "14.00", Rival::None, 0, "General", false, Outcome::Won},
    // Lamps: won, so its partners are withdrawn.
    {"9101", "bidder1", 160, 5, "20.00", Rival::Before, 1200, "Lamps", true, Outcome::Won},
    // Clocks: lost, so its partner bids and wins, and the last one is withdrawn.
    {"9201", "bidder2", 170, 7, "15.00", Rival::Before, 3000, "Clocks", true, Outcome::Lost},
    {"9012", "bidder3", 172, 3, "11.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9013", "bidder1", 175, 10, "30.00", Rival::Before, 2000, "General", false, Outcome::Won},
    {"9014", "bidder2", 175, 5, "16.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9015", "bidder3", 180, 8, "17.00", Rival::Late, 1500, "General", false, Outcome::Won},
    {"9016", "bidder1", 185, 3, "10.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9017", "bidder2", 185, 3, "10.00", Rival::Before, 1500, "General", false, Outcome::Lost},
    {"9018", "bidder3", 190, 6, "13.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9102", "bidder2", 200, 6, "19.00", Rival::None, 0, "Lamps", true, Outcome::Withdrawn},
    {"9202", "bidder3", 205, 5, "18.00", Rival::Before, 1000, "Clocks", true, Outcome::Won},
    {"9019", "bidder1", 205, 5, "12.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9103", "bidder3", 215, 4, "21.00", Rival::None, 0, "Lamps", true, Outcome::Withdrawn},
    {"9020", "bidder2", 220, 4, "12.00", Rival::Late, 1300, "General", false, Outcome::Lost},
    {"9021", "bidder3", 225, 9, "12.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9203", "bidder1", 240, 6, "17.00", Rival::None, 0, "Clocks", true, Outcome::Withdrawn},
    {"9022", "bidder1", 245, 5, "12.00", Rival::Before, 800, "General", false, Outcome::Won},
    {"9023", "bidder2", 250, 5, "12.00", Rival::None, 0, "General", false, Outcome::Won},
    {"9024", "bidder3", 255, 5, "12.00", Rival::Late, 900, "General", false, Outcome::Won},
};
constexpr int kLastEnd = 255;
constexpr int kRefreshAt = 15; // seconds after the base instant: five before the first window
// Listed last and never armed: the refresh's page of it is held, so the refresh is still
// running when the first window opens.
const QString kGate = QStringLiteral("9999");
// The user whose stored password the site no longer takes, in that row.
const QString kRefusedUser = QStringLiteral("bidder2");
const QString kRefusal = QStringLiteral("The User ID or password you entered is not valid.");
// The mature item of that row: bidder3's, so its mature-items sign-in is not the current user's.
const QString kMatureLot = QStringLiteral("9012");
// Three users' bids due in one second (140 s), each on a channel of its own.
const QStringList kSameSecond = {QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003")};
constexpr qint64 kSameSecondLateMs = 60;

QString itemOf(const MockRequest& r) {
    return r.value(QStringLiteral("item")).trimmed();
}

// Adds the item by its number as the toolbar's Add does, then arms it as the bid dialog does.
bool addAndArm(BidFixture& f, const Lot& lot) {
    f.ctx().main.ItemNumBox.setText(QString::fromLatin1(lot.num));
    Add_Auction_Item(f.ctx(), QString::fromLatin1(lot.num));
    const int i = FindItemIndex(f.ctx(), QString::fromLatin1(lot.num));
    if (i == 0) return false;
    AuctionItem& it = f.item(i);
    it.Category = QString::fromLatin1(lot.category);
    it.MaxBid = QString::fromLatin1(lot.maxBid);
    it.Qty = QStringLiteral("1");
    it.BidLead = lot.lead;
    it.BidUser = QString::fromLatin1(lot.user);
    it.IntelliBid = lot.intelli ? 1 : 0;
    return true;
}

} // namespace

class TestBidEngineSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void busyList_data();
    void busyList();
};

void TestBidEngineSoak::busyList_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("no fault") << "";
    // The site's reviews fail for 0.9 s, across the validations of the five bids due in one second.
    QTest::newRow("reviews 503 for 0.9 s") << "review-outage";
    // One item's first four reviews fail; each try is a fresh one.
    QTest::newRow("four reviews 503 in a row") << "review-503x4";
    // During the refresh: an error page that looks like the item's, ended three hours ago.
    QTest::newRow("item page 500 in the refresh") << "page-500";
    // During the refresh: the page of another listed item.
    QTest::newRow("another item's page in the refresh") << "other-page";
    // The site refuses bidder2's stored password: none of bidder2's bids is reviewed or posted,
    // and the others bid as before.
    QTest::newRow("one user's stored password is wrong") << "wrong-password";
    // One item for adults only, with the mature-items sign-in on: won after one such sign-in.
    QTest::newRow("a mature item, adult sign-in on") << "mature";
    // Three users due in one second: each post reaches the site within 60 ms of its moment.
    QTest::newRow("three users due in one second") << "same-second";
}

void TestBidEngineSoak::busyList() {
    QFETCH(QString, fault);
    // Read by the site's fault rule and the clock: they outlive the fixture.
    bool gateHeld = false;
    bool gateReached = false;
    int reviews9015 = 0;
    int faultsServed = 0;
    BidFixture f(false);
    Context& ctx = f.ctx();
    // As the program's start does: the zone and the number format the page readers use.
    General::GetTimeZone(ctx);
    General::LoadLocaleValues(ctx);
    // Room for the held page while the fake time runs up to the first window.
    ExchangeLimits limits;
    limits.transferTimeoutMs = 3000;
    limits.exchangeLimitMs = 6000;
    f.session.setLimits(limits);

    const QStringList users = {QStringLiteral("bidder1"), QStringLiteral("bidder2"),
                               QStringLiteral("bidder3")};
    for (const QString& u : users) {
        f.site.addUser(u, u + QStringLiteral(" pw"));
        QVERIFY(General::StoreUserPass(ctx, u, u + QStringLiteral(" pw")));
    }
    const bool refusedRow = fault == QLatin1String("wrong-password");
    // Changed on the site, not in the program.
    if (refusedRow) f.site.addUser(kRefusedUser, QStringLiteral("changed on the site"));
    const bool matureRow = fault == QLatin1String("mature");
    if (matureRow)
        WriteSetting(ctx, kAppName, QStringLiteral("Options"), QStringLiteral("AdultLogin"),
                     QStringLiteral("1"));
    auto expectOf = [&](const Lot& lot) {
        if (refusedRow && QString::fromLatin1(lot.user) == kRefusedUser && lot.expect != Outcome::Withdrawn)
            return Outcome::Refused;
        return lot.expect;
    };
    ctx.settings.CurrentUser = users.first();
    for (const char* cat : {"General", "Lamps", "Clocks"})
        WriteSetting(ctx, kAppName, QStringLiteral("Categories"), QString::fromLatin1(cat),
                     QLatin1String(cat) == QLatin1String("General") ? QStringLiteral("1")
                                                                    : QStringLiteral("0"));
    Load_Categories_Menu(ctx);

    // End times are whole seconds on the site's clock.
    const qint64 base = (f.now() / 1000 + 1) * 1000;
    for (const Lot& lot : kLots) {
        MockAuction a;
        a.item = QString::fromLatin1(lot.num);
        a.title = QStringLiteral("Soak lot ") + a.item;
        a.seller = QStringLiteral("seller");
        a.endUtcMs = base + lot.endIn * 1000LL;
        a.mature = matureRow && a.item == kMatureLot;
        f.site.addAuction(a);
    }
    MockAuction gate;
    gate.item = kGate;
    gate.title = QStringLiteral("Soak gate");
    gate.seller = QStringLiteral("seller");
    gate.endUtcMs = base + 7'200'000;
    f.site.addAuction(gate);

    for (const Lot& lot : kLots)
        QVERIFY2(addAndArm(f, lot), qPrintable(QStringLiteral("item %1 not added: %2")
                                                   .arg(QString::fromLatin1(lot.num), ctx.MsgLab().text())));
    ctx.main.ItemNumBox.setText(kGate);
    Add_Auction_Item(ctx, kGate);
    QVERIFY2(FindItemIndex(ctx, kGate) > 0, "the gate item was not added");
    for (const Lot& lot : kLots) {
        const QString num = QString::fromLatin1(lot.num);
        if (lot.rival == Rival::Before)
            QVERIFY(f.site.placeRivalBid(num, QStringLiteral("rival"), lot.rivalCents));
        else if (lot.rival == Rival::Late)
            f.site.scheduleRivalBid(num, QStringLiteral("rival"), lot.rivalCents,
                                    f.site.auction(num)->endUtcMs - 1000);
    }
    Save_Auction_Items(ctx, false);
    // What the list holds now is what the site says: no refresh may change it.
    QHash<QString, QPair<QString, QString>> listed; // end time, title
    for (const Lot& lot : kLots) {
        const AuctionItem& it = f.item(FindItemIndex(ctx, QString::fromLatin1(lot.num)));
        listed.insert(it.ItemNum, {it.EndTime, it.Title});
    }

    // The site's faults, and the held page of the gate item.
    // The outage starts just before the five bids due in one second (9007 to 9011) are validated.
    const qint64 outageFrom = base + (155 - 4 - 60) * 1000LL - 100;
    f.site.setRequestFault([&](const MockRequest& r) -> MockFault {
        const bool refreshing = ctx.site().Updating();
        if (r.page == MockPage::ViewItem || r.page == MockPage::SignInPage ||
            r.page == MockPage::SignInPost || !refreshing)
            gateHeld = r.page == MockPage::ViewItem && itemOf(r) == kGate && refreshing;
        // Only the gate's own page is held; the bid channels' requests go on beside it.
        if (gateHeld && r.page == MockPage::ViewItem) {
            gateReached = true;
            return MockFault::stall();
        }
        if (fault == QLatin1String("review-outage") && r.page == MockPage::BidReview &&
            r.arrivalUtcMs >= outageFrom && r.arrivalUtcMs < outageFrom + 900) {
            ++faultsServed;
            return MockFault::error(503, {});
        }
        if (fault == QLatin1String("review-503x4") && r.page == MockPage::BidReview &&
            itemOf(r) == QLatin1String("9015") && ++reviews9015 <= 4) {
            ++faultsServed;
            return MockFault::error(503, {});
        }
        if (fault == QLatin1String("page-500") && refreshing && r.page == MockPage::ViewItem &&
            itemOf(r) == QLatin1String("9013")) {
            MockAuction ended = *f.site.auction(QStringLiteral("9013"));
            ended.endUtcMs = r.arrivalUtcMs - 3 * 3'600'000LL;
            ++faultsServed;
            return MockFault::error(500, SiteText::encodeCp1252(MockPages::itemPage(
                                             f.site.model(), ended, r.arrivalUtcMs, r.sessionUser)));
        }
        if (fault == QLatin1String("other-page") && refreshing && r.page == MockPage::ViewItem &&
            itemOf(r) == QLatin1String("9014")) {
            ++faultsServed;
            return MockFault::error(200, SiteText::encodeCp1252(MockPages::itemPage(
                                             f.site.model(), *f.site.auction(QStringLiteral("9023")),
                                             r.arrivalUtcMs, r.sessionUser)));
        }
        return {};
    });
    // The fake time stands still while a request is on its way, except the held page's.
    f.clock.onTheWire = [&] {
        if (ctx.site().ITCUpdate() && ctx.site().ITCUpdate()->stillExecuting() && !gateHeld) return true;
        for (int k = 1; k <= 4; ++k)
            if (auto* ch = BidChannels::channel(ctx, k); ch && ch->stillExecuting()) return true;
        return false;
    };

    Scheduler::openTimers(ctx);
    QVERIFY(f.runUntil([&] { return f.now() >= base + kRefreshAt * 1000; }, 60'000));
    ctx.bidding.UpdateDue = true;

    auto settled = [&] {
        if (ctx.site().DLBusy() || ctx.site().Updating() || ctx.bidding.PendingRequest) return false;
        for (const Lot& lot : kLots) {
            const AuctionItem& it = f.item(FindItemIndex(ctx, QString::fromLatin1(lot.num)));
            const Outcome expect = expectOf(lot);
            if (expect == Outcome::Withdrawn ? it.BidLead != 0 : it.BidStatus != QLatin1String("Completed"))
                return false;
        }
        return true;
    };
    // Ends on the fake clock: as far past the last end as the final results can take.
    f.runUntil(settled, base + (kLastEnd + 90) * 1000LL - f.now());
    ctx.bidding.ScanItems->setEnabled(false);

    QStringList problems;
    const QStringList log = f.logLines();
    if (!gateReached || f.logCount(QStringLiteral(" - Update Cancelled, Bid Pending....")) != 1)
        problems << QStringLiteral("the refresh did not run up to the first window");
    // The rows whose fault is a page the site serves in place of the right one.
    const bool servesFault = fault.startsWith(QLatin1String("review-")) ||
                             fault == QLatin1String("page-500") || fault == QLatin1String("other-page");
    if (servesFault && faultsServed == 0) problems << QStringLiteral("the fault was never served");
    const QList<MockRequest> elsewhere = f.site.requestsInAnotherSession();
    if (!elsewhere.isEmpty()) {
        QStringList listed;
        for (const MockRequest& r : elsewhere.mid(0, 12))
            listed << QStringLiteral("%1 for \"%2\" in the session of \"%3\" at %4 s")
                          .arg(MockSite::pageName(r.page), MockSite::requestUser(r), r.sessionUser)
                          .arg(double(r.arrivalUtcMs - base) / 1000.0, 0, 'f', 3);
        problems << QStringLiteral("%1 request(s) in another user's session:\n      %2")
                        .arg(elsewhere.size())
                        .arg(listed.join(QStringLiteral("\n      ")) +
                             (elsewhere.size() > 12 ? QStringLiteral("\n      ...") : QString()));
    }
    if (refusedRow) {
        // Told why, in the site's words; tried again no sooner than 60 s after a refusal, except
        // once 10 s before one of the user's bids is due.
        const QString told = QStringLiteral("eBay Sign In Failed for User \"") + kRefusedUser +
                             QStringLiteral("\" - ") + kRefusal;
        if (f.logCount(told) == 0) problems << QStringLiteral("the log never says \"%1\"").arg(told);
        QList<qint64> moments;
        for (const Lot& lot : kLots)
            if (QString::fromLatin1(lot.user) == kRefusedUser)
                moments << base + (lot.endIn - lot.lead) * 1000LL;
        QList<qint64> tries;
        for (const MockRequest& r : f.site.requests(MockPage::SignInPost))
            if (r.value(QStringLiteral("userid")) == kRefusedUser) tries << r.arrivalUtcMs;
        if (tries.isEmpty()) problems << QStringLiteral("%1 never signed in").arg(kRefusedUser);
        QStringList early;
        QList<qint64> excused; // the moments whose one early try is used up
        for (qsizetype k = 1; k < tries.size(); ++k) {
            if (tries[k] - tries[k - 1] >= 60'000) continue;
            const auto m = std::find_if(moments.begin(), moments.end(), [&](qint64 at) {
                return tries[k] >= at - 11'000 && tries[k] <= at - 9'000 && !excused.contains(at);
            });
            if (m != moments.end()) {
                excused << *m;
                continue;
            }
            early << QStringLiteral("%1 s (%2 ms after the last)")
                         .arg(double(tries[k] - base) / 1000.0, 0, 'f', 3)
                         .arg(tries[k] - tries[k - 1]);
        }
        if (!early.isEmpty())
            problems << QStringLiteral("%1's sign-in tried again within 60 s of a refusal %2 time(s): %3")
                            .arg(kRefusedUser)
                            .arg(early.size())
                            .arg(early.mid(0, 8).join(QStringLiteral(", ")) +
                                 (early.size() > 8 ? QStringLiteral(", ...") : QString()));
    }
    if (matureRow) {
        // The mature item's user, in that user's session: one mature-items sign-in.
        int matureSignIns = 0;
        for (const MockRequest& r : f.signInPosts(true))
            if (r.value(QStringLiteral("userid")) == QLatin1String("bidder3")) ++matureSignIns;
        if (matureSignIns != 1)
            problems
                << QStringLiteral("%1 mature-items sign-in(s) for bidder3, expected one").arg(matureSignIns);
    }
    auto itemLog = [&](const QString& num) {
        QStringList lines;
        for (const QString& l : log)
            if (l.contains(QStringLiteral("Item ") + num) || l.contains(QStringLiteral("- ") + num))
                lines << QStringLiteral("      ") + l;
        return lines.join(QLatin1Char('\n'));
    };

    for (const Lot& lot : kLots) {
        const QString num = QString::fromLatin1(lot.num);
        const QString user = QString::fromLatin1(lot.user);
        const int i = FindItemIndex(ctx, num);
        if (i == 0) {
            problems << QStringLiteral("item %1 (%2): no longer listed").arg(num, user);
            continue;
        }
        const AuctionItem& it = f.item(i);
        const MockAuction* a = f.site.auction(num);
        QStringList mine;
        QList<MockRequest> posts;
        for (const MockRequest& r : f.site.requestLog()) {
            if (itemOf(r) != num) continue;
            if (r.page == MockPage::BidPost) posts << r;
            if ((r.page == MockPage::BidPost || r.page == MockPage::BidReview) && r.sessionUser != user)
                mine << QStringLiteral("%1 in the session of \"%2\"")
                            .arg(r.page == MockPage::BidPost ? QStringLiteral("post")
                                                             : QStringLiteral("review"),
                                 r.sessionUser);
        }
        if (it.EndTime != listed[num].first)
            mine << QStringLiteral("end time changed to %1 (the site's: %2)")
                        .arg(it.EndTime, listed[num].first);
        if (it.Title != listed[num].second) mine << QStringLiteral("title changed to \"%1\"").arg(it.Title);

        const Outcome expect = expectOf(lot);
        if (expect == Outcome::Withdrawn) {
            if (!posts.isEmpty())
                mine << QStringLiteral("%1 post(s) after its group's win").arg(posts.size());
            if (!it.MaxBid.isEmpty() || it.BidLead != 0 || it.IntelliBid != 0)
                mine << QStringLiteral("not withdrawn after its group's win (max %1, lead %2, IntelliBid %3)")
                            .arg(it.MaxBid)
                            .arg(it.BidLead)
                            .arg(it.IntelliBid);
        } else if (expect == Outcome::Refused) {
            if (!posts.isEmpty())
                mine << QStringLiteral("%1 post(s) although its user's sign-in is refused").arg(posts.size());
            // Its final result is read after the end, as after any failed validation.
            if (it.BidStatus != QLatin1String("Completed"))
                mine << QStringLiteral("status \"%1\", expected \"Completed\"").arg(it.BidStatus);
            if (f.logCount(QStringLiteral(" - Bid Validation Failed for Item ") + num) == 0)
                mine << QStringLiteral("no \"Bid Validation Failed\" in the log");
            if (f.site.model().standing(*a).highBidder == user)
                mine << QStringLiteral("the site's high bidder is its user");
        } else {
            if (posts.size() != 1) mine << QStringLiteral("%1 posts, expected one").arg(posts.size());
            const qint64 mark = a->endUtcMs - lot.lead * 1000LL;
            // Three users due in one second each find a channel at their moment.
            const bool tight = fault == QLatin1String("same-second") && kSameSecond.contains(num);
            for (const MockRequest& p : posts) {
                if (p.value(QStringLiteral("user")) != user)
                    mine << QStringLiteral("posted for \"%1\"").arg(p.value(QStringLiteral("user")));
                if (p.arrivalUtcMs < mark || p.arrivalUtcMs >= std::min(mark + 1000, a->endUtcMs))
                    mine << QStringLiteral("post %1 ms after its moment").arg(p.arrivalUtcMs - mark);
                else if (tight && p.arrivalUtcMs > mark + kSameSecondLateMs)
                    mine << QStringLiteral(
                                "post %1 ms after its moment, due with two other users' (%2 ms at most)")
                                .arg(p.arrivalUtcMs - mark)
                                .arg(kSameSecondLateMs);
            }
            const bool won = expect == Outcome::Won;
            const QString result = QStringLiteral(" - End of Auction Update - Item ") + num +
                                   (won ? QStringLiteral(" - Bid Won") : QStringLiteral(" - Bid Lost"));
            if (f.logCount(result) != 1 || it.BidStatus != QLatin1String("Completed"))
                mine << QStringLiteral("final result not \"%1\" (status \"%2\")")
                            .arg(result.mid(3), it.BidStatus);
            if (won && it.HighBidder != user)
                mine << QStringLiteral("high bidder \"%1\", expected \"%2\"").arg(it.HighBidder, user);
            const MockStanding s = f.site.model().standing(*a);
            if ((s.highBidder == user) != won)
                mine << QStringLiteral("the site's high bidder is \"%1\"").arg(s.highBidder);
        }
        mine.removeDuplicates();
        if (!mine.isEmpty())
            problems << QStringLiteral("item %1 (%2): %3\n%4")
                            .arg(num, user, mine.join(QStringLiteral("; ")), itemLog(num));
    }
    // The test's message is cut short: every problem goes to the output whole first.
    for (const QString& p : problems)
        qWarning().noquote() << p;
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("%1 problem(s), listed above").arg(problems.size())));
}

QTEST_GUILESS_MAIN(TestBidEngineSoak)
#include "tst_bidengine_soak.moc"
