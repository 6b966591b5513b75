// The whole road of three bids against the local site, in real time with the program's own
// timers: warning, sign-in, validation, placing at the lead time, final result, and the won
// IntelliBid item withdrawing its partner. The items are added by number, as a user adds them. About
// thirty-five seconds.
#include "LocalSite.h"
#include "Settings.h"
#include "bidding/BidChannels.h"
#include "bidding/Scheduler.h"
#include "items/AddItem.h"
#include "items/Categories.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/TextControl.h"
#include "site/PageChannel.h"
#include "site/StoredPasswords.h"

#include <QDir>
#include <QTest>

class TestBidEngineEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeBids();
};

namespace {
// Adds the item by its number as the toolbar's Add does, then arms it as the bid dialog does.
bool addAndArm(LocalSite& s, const QString& num, const QString& category, const QString& maxBid, qint32 lead,
               qint16 intelli) {
    s.ctx().main.ItemNumBox.setText(num);
    Add_Auction_Item(s.ctx(), num);
    const int i = FindItemIndex(s.ctx(), num);
    if (i == 0) return false;
    AuctionItem& it = s.items().AucItems[i];
    it.Category = category; // as the item popup's "Move to" does
    it.MaxBid = maxBid;
    it.Qty = QStringLiteral("1");
    it.BidLead = lead;
    it.BidUser = QStringLiteral("bidder");
    it.IntelliBid = intelli;
    return true;
}
} // namespace

void TestBidEngineEndToEnd::threeBids() {
    LocalSite s;
    QDir(s.t.programDir()).mkpath(QStringLiteral("Saved Items"));
    s.site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
    s.site.addUser(QStringLiteral("rival"), QStringLiteral("secret"));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("bidder"), QStringLiteral("secret")));
    s.ctx().settings.CurrentUser = QStringLiteral("bidder");
    WriteSetting(s.ctx(), kAppName, QStringLiteral("Categories"), QStringLiteral("Lamps"),
                 QStringLiteral("1"));
    WriteSetting(s.ctx(), kAppName, QStringLiteral("Categories"), QStringLiteral("Chairs"),
                 QStringLiteral("0"));
    Load_Categories_Menu(s.ctx());

    // End times are whole seconds on the site's clock.
    const qint64 base = (s.clock.nowUtcMs() / 1000 + 1) * 1000;
    const struct {
        const char* num;
        qint64 endIn;
        const char* category;
        const char* maxBid;
        qint32 lead;
        qint16 intelli;
    } lots[] = {
        {"8001", 22, "Lamps", "20.00", 5, 1}, // won: withdraws 8002
        // The partner: a final result waits while an armed item is inside its two-minute window,
        // so the partner's window opens only after 8001's result.
        {"8002", 160, "Lamps", "18.00", 1, 1},
        {"8003", 18, "Chairs", "12.00", 4, 0}, // another category, a rival below our maximum
    };
    for (const auto& lot : lots) {
        MockAuction a;
        a.item = QString::fromLatin1(lot.num);
        a.title = QStringLiteral("Lamp ") + a.item;
        a.seller = QStringLiteral("seller");
        a.endUtcMs = base + lot.endIn * 1000;
        s.site.addAuction(a);
    }
    for (const auto& lot : lots)
        QVERIFY2(addAndArm(s, QString::fromLatin1(lot.num), QString::fromLatin1(lot.category),
                           QString::fromLatin1(lot.maxBid), lot.lead, lot.intelli),
                 qPrintable(s.ctx().MsgLab().text()));
    QVERIFY(s.site.placeRivalBid(QStringLiteral("8003"), QStringLiteral("rival"), 800));
    Save_Auction_Items(s.ctx(), false);

    BidChannels::connectHandlers(s.ctx());
    Scheduler::openTimers(s.ctx());
    auto done = [&] {
        const ItemsState& items = s.items();
        const int a = FindItemIndex(s.ctx(), QStringLiteral("8001"));
        const int b = FindItemIndex(s.ctx(), QStringLiteral("8002"));
        const int c = FindItemIndex(s.ctx(), QStringLiteral("8003"));
        return items.AucItems[a].BidStatus == QLatin1String("Completed") &&
               items.AucItems[c].BidStatus == QLatin1String("Completed") && items.AucItems[b].BidLead == 0 &&
               !s.ctx().site().DLBusy();
    };
    // Alone this takes under 40 s; the rest is room for a loaded machine, not a timing check.
    QVERIFY(s.pump.waitUntil(done, 150'000));
    s.ctx().bidding.ScanItems->setEnabled(false);

    auto item = [&](const char* num) -> const AuctionItem& {
        return s.items().AucItems[FindItemIndex(s.ctx(), QString::fromLatin1(num))];
    };
    QVERIFY(s.statusTexts.contains(QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!")));
    QCOMPARE(s.site.requests(MockPage::SignInPost).isEmpty(), false);

    // Each bid once, with its amount and user, at its lead time.
    const QList<MockRequest> posts = s.site.requests(MockPage::BidPost);
    QCOMPARE(posts.size(), 2);
    for (const MockRequest& p : posts) {
        const QString num = p.value(QStringLiteral("item"));
        QVERIFY(num == QLatin1String("8001") || num == QLatin1String("8003"));
        QCOMPARE(p.value(QStringLiteral("user")), QStringLiteral("bidder"));
        const MockAuction* a = s.site.auction(num);
        const qint32 lead = num == QLatin1String("8001") ? 5 : 4;
        QVERIFY2(p.arrivalUtcMs >= a->endUtcMs - lead * 1000 &&
                     p.arrivalUtcMs < a->endUtcMs - lead * 1000 + 1500,
                 qPrintable(QString::number(a->endUtcMs - p.arrivalUtcMs)));
    }
    const QList<MockBid> bidsA = s.site.auction(QStringLiteral("8001"))->bids;
    QCOMPARE(bidsA.size(), 1);
    QCOMPARE(bidsA.first().bidder, QStringLiteral("bidder"));
    QCOMPARE(bidsA.first().amountCents, qint64(2000));
    const QList<MockBid> bidsC = s.site.auction(QStringLiteral("8003"))->bids;
    QCOMPARE(bidsC.size(), 2);
    QCOMPARE(bidsC.last().bidder, QStringLiteral("bidder"));
    QCOMPARE(bidsC.last().amountCents, qint64(1200));
    QVERIFY(s.site.auction(QStringLiteral("8002"))->bids.isEmpty());

    // The final results, and the partner withdrawn.
    QCOMPARE(item("8001").HighBidder, QStringLiteral("bidder"));
    QCOMPARE(item("8003").HighBidder, QStringLiteral("bidder"));
    QVERIFY(item("8002").MaxBid.isEmpty());
    QCOMPARE(item("8002").IntelliBid, qint16(0));
    const QString log = s.logText();
    QVERIFY(log.contains(QLatin1String(" - Validating Bid for User \"bidder\" - Item 8001")));
    QVERIFY(log.contains(QLatin1String(" - Bid Validated for Item 8001 - Bid Amount 20.00")));
    QVERIFY(log.contains(QLatin1String(" - Bid Placed for Item 8001")));
    QVERIFY(
        log.contains(QLatin1String(" - InteliBid Option Set - Bid Won, Cancelling Remaining InteliBids")));
    QVERIFY(log.contains(QLatin1String(" - End of Auction Update - Item 8001 - Bid Won")));
    QVERIFY(log.contains(QLatin1String(" - End of Auction Update - Item 8003 - Bid Won")));
    QVERIFY(log.indexOf(QLatin1String("Validating Bid for User \"bidder\" - Item 8001")) <
            log.indexOf(QLatin1String("Bid Placed for Item 8001")));
}

QTEST_GUILESS_MAIN(TestBidEngineEndToEnd)
#include "tst_bidengine_e2e.moc"
