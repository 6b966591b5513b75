// The parsers against the local auction site: every item page shape it serves is fetched
// through the page channel and must read as the values the site's model holds. The served pages
// are also kept in tests/fixtures/pages/site (set TQ_DUMP_SITE_PAGES to a folder to write them
// again), and the kept copies must read the same as the served ones.
#include "FakeClock.h"
#include "MockSite.h"
#include "Money.h"
#include "PageChannelProbe.h"
#include "PageFixtures.h"
#include "items/ItemStats.h"
#include "items/PageParser.h"
#include "items/RemainingTime.h"
#include "platform/NetworkSession.h"
#include "site/PageChannel.h"

#include <QDir>
#include <QTest>
#include <cmath>

namespace {
// Tuesday, December 14, 2004 10:15:30 PST on the site's clock.
const qint64 kSiteNow = utcAt(2004, 12, 14, 18, 15, 30).toMSecsSinceEpoch();
constexpr qint64 kMin = 60 * 1000;

// One auction page as the parsers read it. The served page, the site's model and the kept copy are
// all brought into this form, so they can be compared field by field.
struct Read {
    bool parsed = false;
    QString dateTitle, title, endTime, bids, highBidder, highBid, convAmt, minBid, seller;
};

// Reads the page the channel holds at the moment. The strings are copied out of the shared items
// state, so reading a second page does not disturb the first result.
Read readPage(Context& ctx) {
    Read r;
    r.parsed = ParseHTML(ctx);
    r.dateTitle = GetItemDateTitle(ctx);
    // The details are read only from a page that parsed. For a refused page the other fields are
    // just what the state happened to hold.
    if (r.parsed) GetItemStats(ctx);
    const ItemsState& s = ctx.items;
    r.title = s.ParsedTitle;
    r.endTime = s.ParsedEndTime;
    r.bids = s.ParsedBids;
    r.highBidder = s.ParsedHighBidder;
    r.highBid = s.ParsedHighBid;
    r.convAmt = s.ParsedConvAmt;
    r.minBid = s.ParsedMinBid;
    r.seller = s.ParsedSeller;
    return r;
}

// Network waits run in real time; the parsers read the zone and locale of the row.
struct SiteFixture {
    // The ports are set before the channels are opened, so that fetches go through this session,
    // clock and pump. The limits keep a stuck exchange from holding a row for more than about ten
    // seconds.
    explicit SiteFixture(const QString& locale) : p(locale) {
        ExchangeLimits limits;
        limits.transferTimeoutMs = 5000;
        limits.exchangeLimitMs = 10000;
        session.setLimits(limits);
        p.ctx().ports.clock = &clock;
        p.ctx().ports.pump = &pump;
        p.ctx().ports.network = &session;
        General::GetTimeZone(p.ctx());
        PageChannel::openChannels(p.ctx());
        // The site's time stands still although the waits are real, so the pages do not change
        // with the day of the run and can match the kept copies.
        site.setNow([] { return kSiteNow; });
    }

    // The fetched page also stays in the channel, which is where readPage finds it; the returned
    // text is needed only for the dump.
    QString fetchItem(const QString& item) {
        return PageChannel::fetch(
            p.ctx(),
            PageRequest(site.baseUrl() +
                        QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") + item));
    }

    // Returns the site's own auction, so callers can still set quantity, currency and the like.
    // Each such reference is finished with before the next auction is added.
    MockAuction& add(const QString& item, const QString& title, qint64 end, qint64 startCents) {
        MockAuction a;
        a.item = item;
        a.title = title;
        a.seller = QStringLiteral("lampseller");
        a.endUtcMs = end;
        a.startCents = startCents;
        return site.addAuction(a);
    }

    // One auction of every shape the site serves.
    void addShapes() {
        add("1001", "Plain lamp", kSiteNow + 60 * kMin, 999);
        add("1002", "Lamp & shade", kSiteNow + 60 * kMin, 1000);
        site.placeRivalBid("1002", "ann", 1500);
        site.placeRivalBid("1002", "upstart", 2000);
        add("1003", "Glasses", kSiteNow + 60 * kMin, 100).quantity = 5;
        site.placeRivalBid("1003", "ann", 200, 2);
        MockAuction& bin = add("1004", "Records", kSiteNow + 60 * kMin, 2000);
        bin.buyItNow = true;
        bin.quantity = 3;
        site.placeRivalBid("1004", "bob", 2000);
        MockAuction& gbp = add("1005", "Stamp", kSiteNow + 60 * kMin, 80000);
        gbp.currency = QStringLiteral("GBP");
        gbp.currencySign = QString(QChar(0xA3));
        gbp.usdPerUnit = 1.5;
        site.placeRivalBid("1005", "ann", 90000);
        add("1006", "Clock", kSiteNow + kMin, 1000);
        site.placeRivalBid("1006", "bob", 2500);
        site.placeRivalBid("1006", "ann", 3000);
        // The bids are placed while the auction is still running; only then is its end moved to a
        // minute ago.
        site.setEnd("1006", kSiteNow - kMin);
        add("1007", "Ring", kSiteNow + 60 * kMin, 3000).privateBidders = true;
        site.placeRivalBid("1007", "ann", 3500);
        // The end is in daylight time, noon PDT, but the title contains the letters "pst". A zone
        // looked for anywhere in the page's title would be found in "Lipstick" and shift the end
        // by an hour.
        add("1008", "Red Lipstick", utcAt(2005, 7, 4, 19, 0).toMSecsSinceEpoch(), 500);
        // The last second of standard time and the first of daylight time in 2005.
        add("1010", "Fan", utcAt(2005, 4, 3, 9, 59, 59).toMSecsSinceEpoch(), 1234567);
        // One second after the item before it, yet the Los Angeles clock goes from 1:59:59 to
        // 3:00:00.
        add("1011", "Heater", utcAt(2005, 4, 3, 10, 0, 0).toMSecsSinceEpoch(), 50);
        add("1009", "Book", kSiteNow + 60 * kMin, 500).mature = true;
    }

    // What the parsers must read from an auction's page, from the model.
    Read expected(const MockAuction& a) {
        // Bids, price and minimum come from the model's standing, so the bids placed in addShapes
        // can change without new expected values here.
        const MockStanding s = site.model().standing(a);
        const bool ended = site.model().isEnded(a, kSiteNow);
        Read r;
        r.parsed = true;
        r.dateTitle = QStringLiteral("OK");
        r.title = a.title;
        r.endTime = General::FormatItemEndTime(p.ctx(), a.endUtcMs);
        // Asked before the Dutch case, because a buy-it-now auction can have a quantity above one
        // too: 1004 has 3. The bids field then means the items still available, in a Dutch auction
        // the quantity, and otherwise the number of bids.
        if (a.buyItNow) {
            r.bids = QString::number(s.available);
            r.highBidder = QStringLiteral("Buy It Now Auction");
        } else if (a.isDutch()) {
            r.bids = QString::number(a.quantity);
            r.highBidder = QStringLiteral("Dutch Auction");
        } else {
            r.bids = QString::number(s.bidCount);
            if (s.bidCount == 0)
                r.highBidder = QStringLiteral("No Bids Yet");
            else
                r.highBidder = a.privateBidders ? QStringLiteral("User ID kept private") : s.highBidder;
        }
        // The price is written in the row's locale, whereas the converted amount below is expected
        // in plain Money form whatever the locale.
        r.highBid = a.currency + u' ' + localAmount(p.ctx(), Money::format(s.priceCents));
        if (a.isForeign() && a.usdPerUnit > 0)
            r.convAmt = QStringLiteral("Approximately US $") +
                        Money::format(qint64(std::llround(double(s.priceCents) * a.usdPerUnit)));
        // An ended auction takes no more bids, so its minimum stays empty and the parser must
        // leave it empty too.
        if (!ended) r.minBid = localAmount(p.ctx(), Money::format(s.minimumCents));
        r.seller = a.seller;
        return r;
    }

    ParserContext p;
    // The pump is built on the clock, so the clock must stay declared before it.
    FakeClock clock{FakeClock::Time::Real};
    EventPump pump{clock};
    NetworkSession session;
    MockSite site;
};

// A failed QCOMPARE leaves only this function, so the calling test goes on after a mismatch, with
// the failure recorded.
void compareReads(const Read& got, const Read& want) {
    QCOMPARE(got.parsed, want.parsed);
    QCOMPARE(got.dateTitle, want.dateTitle);
    // For a refused page the result and the error title are all that counts.
    if (!want.parsed) return;
    QCOMPARE(got.title, want.title);
    QCOMPARE(got.endTime, want.endTime);
    QCOMPARE(got.bids, want.bids);
    QCOMPARE(got.highBidder, want.highBidder);
    QCOMPARE(got.highBid, want.highBid);
    QCOMPARE(got.convAmt, want.convAmt);
    QCOMPARE(got.minBid, want.minBid);
    QCOMPARE(got.seller, want.seller);
}
} // namespace

class TestSitePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void servedPagesRead_data();
    void servedPagesRead();
};

void TestSitePages::servedPagesRead_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("shape");
    // No auction is added under 4242, so that row asks for an item the site does not know. The
    // second name is also the kept file's name without its ending.
    const QList<QPair<const char*, const char*>> shapes = {
        {"1001", "no-bids"},          {"1002", "bids"},           {"1003", "dutch"},
        {"1004", "buy-it-now"},       {"1005", "foreign"},        {"1006", "ended-winner"},
        {"1007", "private"},          {"1008", "pdt-lipstick"},   {"1010", "last-pst-second"},
        {"1011", "first-pdt-second"}, {"1009", "mature-refused"}, {"4242", "invalid-item"},
    };
    for (const QString& locale : kParserLocales)
        for (const auto& [item, shape] : shapes)
            QTest::addRow("%s %s", qPrintable(locale), shape) << locale << item << shape;
}

void TestSitePages::servedPagesRead() {
    QFETCH(QString, locale);
    QFETCH(QString, item);
    QFETCH(QString, shape);
    SiteFixture f(locale);
    QVERIFY(f.site.start(0));
    f.addShapes();

    const QString page = f.fetchItem(item);
    QVERIFY(!page.isEmpty());
    const QByteArray dumpDir = qgetenv("TQ_DUMP_SITE_PAGES");
    // Only the first locale writes, so each file is written once per run. This comes before any
    // comparison, so a page that reads wrongly is still saved for a look.
    if (!dumpDir.isEmpty() && locale == kParserLocales.first()) {
        QDir().mkpath(QString::fromLocal8Bit(dumpDir));
        QFile out(QString::fromLocal8Bit(dumpDir) + QStringLiteral("/") + shape + QStringLiteral(".html"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(Cp1252::encode(page));
    }

    const Read served = readPage(f.p.ctx());
    const MockAuction* a = f.site.auction(item);
    // The pointer is null for the unknown item. That page and the mature one must both fail to
    // parse and give the error title.
    if (a && !a->mature) {
        compareReads(served, f.expected(*a));
    } else {
        QVERIFY(!served.parsed);
        QCOMPARE(served.dateTitle, kDateTitleError);
    }

    // The kept copy reads the same.
    const QString kept = loadPage(QStringLiteral("site/") + shape + QStringLiteral(".html"));
    QVERIFY2(!kept.isEmpty(), qPrintable(shape + QStringLiteral(".html is not kept; dump it")));
    // Takes the place of the fetched page in the channel. The copy is compared with the served
    // reading, not with the model, so refused pages are covered as well.
    PageChannelProbe::holdPage(f.p.ctx(), kept);
    compareReads(readPage(f.p.ctx()), served);
}

// The network waits need an application's event loop, but no window is shown, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestSitePages)
#include "tst_sitepages.moc"
