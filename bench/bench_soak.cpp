// A busy list in real time: 60 armed bids whose windows overlap, for three site users with two
// IntelliBid groups and rivals below and above the maximum, against the local site in its own
// process (tq-mocksite). Run idle, beside four CPU burners, once against a site that answers
// sign-in pages in 400 ms and reviews in 300 ms, and once against a site whose item pages, read
// on the page channel during the bids (the IntelliBid partners' results), are 3 MB of nested tags.
// Figures: bids due, placed, lost, duplicate posts, partner bids after a win, sign-ins per user,
// requests in another user's session, and how late the posts reached the site after their moment
// (end - lead): all of them, those that found an idle bid channel, those that found the four
// channels busy (also after the first channel that freed), and those of two users due in one
// second. Beside them, measured in the same run after each soak (A B A B): lone posts of already
// validated bids, one a second. A third kind of run answers the first post of every other lot
// with the site's sign-in page (the session it dropped): the program signs that user in again and
// posts again; beside how soon each such post went again after its sign-in, the posts of the lots
// between them, which need no post again, measured in the same run.
#include "BenchSite.h"
#include "BenchTiming.h"
#include "OperationLog.h"
#include "PageChannelProbe.h"
#include "TestContext.h"
#include "bidding/BidChannels.h"
#include "bidding/Scheduler.h"
#include "items/GeneralTime.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "platform/SnapshotWriter.h"
#include "platform/TransferChannel.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"
#include "site/StoredPasswords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace {

constexpr int kItems = 60;
constexpr int kLoneBids = 6;
const QStringList kUsers = {QStringLiteral("bidder1"), QStringLiteral("bidder2"), QStringLiteral("bidder3")};

enum class Rival { None, BelowBefore, AboveBefore, BelowLate, AboveLate };

struct Lot {
    QString num;
    QString user;
    int endIn = 0; // seconds after the run's base instant
    int lead = 0;
    qint64 maxCents = 0;
    Rival rival = Rival::None;
    QString category = QStringLiteral("General");
    bool intelli = false;
    // The site answers its first post with the sign-in page.
    bool signInPage = false;
};

// The run's list: two a second ending from 25 s on, leads of 2 to 8 s (so several bids are due
// in one second and several end in one second), then six due in one second, the users in turn;
// and the two groups, each partner ending far enough after a won member for its result to be read
// before the partner's bid: Lamps won first (both partners withdrawn), Clocks lost first (its
// partner bids and wins, the last is withdrawn).
std::vector<Lot> lotsOfRun(int run, bool reposts) {
    std::vector<Lot> lots;
    const QString prefix = QStringLiteral("41%1").arg(run, 2, 10, QLatin1Char('0'));
    auto num = [&](int k) { return prefix + QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')); };
    const Rival rivals[] = {Rival::None, Rival::BelowBefore, Rival::AboveBefore, Rival::BelowLate,
                            Rival::AboveLate};
    for (int k = 0; k < kItems - 6; ++k) {
        Lot l;
        l.num = num(k);
        l.user = kUsers[k % 3];
        // The last six all due in one second: two more than there are bid channels.
        const bool burst = k >= kItems - 12;
        l.endIn = burst ? 50 : 25 + k / 2;
        l.lead = burst ? 3 : 2 + (k * 5) % 7;
        l.maxCents = 1000 + 100 * (k % 9);
        l.rival = rivals[k % 5];
        // Every other lot, so those posted once are interleaved with them (A B A B).
        l.signInPage = reposts && k % 2 == 1;
        lots.push_back(l);
    }
    auto member = [&](int k, const char* category, int endIn, int lead, qint64 maxCents, Rival rival) {
        Lot l;
        l.num = num(k);
        l.user = kUsers[k % 3];
        l.endIn = endIn;
        l.lead = lead;
        l.maxCents = maxCents;
        l.rival = rival;
        l.category = QString::fromLatin1(category);
        l.intelli = true;
        lots.push_back(l);
    };
    member(101, "Lamps", 26, 3, 2000, Rival::BelowBefore);
    member(102, "Lamps", 45, 4, 2100, Rival::None);
    member(103, "Lamps", 52, 3, 1900, Rival::None);
    member(201, "Clocks", 27, 2, 1500, Rival::AboveBefore);
    member(202, "Clocks", 42, 3, 1800, Rival::BelowBefore);
    member(203, "Clocks", 58, 3, 1700, Rival::None);
    return lots;
}

qint64 rivalCents(const Lot& l) {
    switch (l.rival) {
    case Rival::BelowBefore:
    case Rival::BelowLate:
        return l.maxCents - 150;
    case Rival::AboveBefore:
    case Rival::AboveLate:
        return l.maxCents + 250;
    case Rival::None:
        break;
    }
    return 0;
}

QString money(qint64 cents) {
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QByteArray scenarioOf(const std::vector<Lot>& lots, const std::vector<Lot>& lone) {
    QJsonArray users;
    for (const QString& u : kUsers)
        users.append(
            QJsonObject{{QStringLiteral("id"), u}, {QStringLiteral("password"), u + QStringLiteral(" pw")}});
    users.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("rival")},
                             {QStringLiteral("password"), QStringLiteral("r")}});
    QJsonArray auctions;
    for (const std::vector<Lot>* set : {&lots, &lone}) {
        for (const Lot& l : *set) {
            QJsonObject a{{QStringLiteral("item"), l.num},
                          {QStringLiteral("title"), QStringLiteral("Soak lot ") + l.num},
                          {QStringLiteral("seller"), QStringLiteral("seller")},
                          {QStringLiteral("end"), l.endIn},
                          {QStringLiteral("start"), QStringLiteral("1.00")}};
            if (l.signInPage) a.insert(QStringLiteral("signInPagePosts"), 1);
            if (l.rival != Rival::None) {
                const bool late = l.rival == Rival::BelowLate || l.rival == Rival::AboveLate;
                a.insert(QStringLiteral("bids"),
                         QJsonArray{QJsonObject{{QStringLiteral("bidder"), QStringLiteral("rival")},
                                                {QStringLiteral("amount"), money(rivalCents(l))},
                                                {QStringLiteral("at"), late ? l.endIn - 1 : -10}}});
            }
            auctions.append(a);
        }
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("users"), users}, {QStringLiteral("auctions"), auctions}})
        .toJson();
}

// One request as the site lists it on stderr:
// "INSTANT METHOD PATH?QUERY [page=KIND] [item=N] [for USER] [as USER]".
struct SiteRequest {
    qint64 atUtcMs = 0;
    bool post = false; // a bid post
    bool review = false;
    bool signIn = false; // a sign-in post
    QString item;
    QString user; // the user the request names (sign-in, mature-items and bid posts)
    QString session;
};

// tq-mocksite in its own process, with every request and every accepted bid read from its log.
struct SiteProcess {
    BenchSite site;
    std::vector<SiteRequest> requests;
    QHash<QString, QString> accepted; // item -> bidder of its accepted bids (the last one)
    QByteArray pending;

    bool start(const QString& scenarioFile, qint64 baseUtcMs, bool slow, bool hostile) {
        QProcess& proc = site.proc;
        QObject::connect(&proc, &QProcess::readyReadStandardError, &proc, [this, &proc] {
            pending += proc.readAllStandardError();
            for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
                const QString line = QString::fromLatin1(pending.left(nl));
                pending.remove(0, nl + 1);
                read(line);
            }
        });
        QStringList args = {QStringLiteral("--port"),           QStringLiteral("0"),
                            QStringLiteral("--daytime-port"),   QStringLiteral("0"),
                            QStringLiteral("--scenario"),       scenarioFile,
                            QStringLiteral("--scenario-start"), QString::number(baseUtcMs)};
        if (slow)
            args << QStringLiteral("--fault") << QStringLiteral("sign-in=slow:400")
                 << QStringLiteral("--fault") << QStringLiteral("review=slow:300");
        // The first item pages the program reads: the partners' results, while posts are due.
        if (hostile) args << QStringLiteral("--fault") << QStringLiteral("item=nested:3000000*3");
        return site.start(QStringLiteral(TQ_MOCKSITE), args);
    }

    void read(const QString& line) {
        if (line.startsWith(QLatin1String("bid recorded: item "))) {
            const QStringList w = line.split(QLatin1Char(' '));
            if (w.size() >= 6) accepted.insert(w[3], w[5]);
            return;
        }
        const QStringList w = line.split(QLatin1Char(' '));
        if (w.size() < 3) return;
        const QDateTime at = QDateTime::fromString(w[0], Qt::ISODateWithMs);
        if (!at.isValid()) return;
        SiteRequest r;
        r.atUtcMs = at.toMSecsSinceEpoch();
        const bool post = w[1] == QLatin1String("POST");
        const QString& target = w[2];
        r.review = !post && target.contains(QLatin1String("MfcISAPICommand=MakeBid"));
        if (r.review) {
            const qsizetype i = target.indexOf(QLatin1String("&item="));
            if (i >= 0) r.item = target.mid(i + 6).section(QLatin1Char('&'), 0, 0);
        }
        for (int i = 3; i < w.size(); ++i) {
            if (w[i] == QLatin1String("page=BidPost")) r.post = post;
            if (w[i] == QLatin1String("page=SignInPost")) r.signIn = post;
            if (w[i].startsWith(QLatin1String("item="))) r.item = w[i].mid(5);
            if (w[i] == QLatin1String("for") && i + 1 < w.size()) r.user = w[i + 1];
            if (w[i] == QLatin1String("as") && i + 1 < w.size()) r.session = w[i + 1];
        }
        if (r.post || r.review || !r.user.isEmpty()) requests.push_back(r);
    }
};

// The program's engine on the real clock: the test context's fakes for windows and files, the real
// clock, pump and network, the program's own sign-in and page readers.
struct Live {
    TestContext t;
    SystemClock clock;
    EventPump pump{clock};
    NetworkSession session;
    SnapshotWriter listWriter;

    explicit Live(const QString& baseUrl) {
        Context& c = t.ctx;
        c.ports.clock = &clock;
        c.ports.pump = &pump;
        c.ports.network = &session;
        // As in the program: the list is saved on a thread of its own, not in the handler that
        // posts the next bid.
        c.ports.listWriter = &listWriter;
        for (SiteHost h : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage, SiteHost::Bid})
            SiteHosts::setAddress(c, h, baseUrl);
        QDir(t.programDir()).mkpath(QStringLiteral("Saved Items"));
        OpLog::Open(c);
        PageChannel::openChannels(c);
        // Before the engine's own handlers: the instant a channel frees, before anything is sent
        // on it again.
        for (int k = 1; k <= 4; ++k)
            QObject::connect(BidChannels::channel(c, k), &TransferChannel::stateChanged, [this](int state) {
                if (state == TransferChannel::StateError || state == TransferChannel::StateResponseCompleted)
                    channelFreed();
            });
        BidChannels::connectHandlers(c);
        General::GetTimeZone(c);
        General::LoadLocaleValues(c);
        for (const QString& u : kUsers)
            General::StoreUserPass(c, u, u + QStringLiteral(" pw"));
        c.settings.CurrentUser = kUsers.first();
    }
    ~Live() {
        Context& c = t.ctx;
        // The timers and channels live in the context but belong to this pump and session.
        c.bidding.ScanItems.reset();
        c.bidding.RequestHandler.reset();
        PageChannelProbe::closeChannel(c);
        for (auto* ch : {&c.bidding.ITC1, &c.bidding.ITC2, &c.bidding.ITC3, &c.bidding.ITC4})
            ch->reset();
        FinishListSaves(c);
        c.ports.listWriter = nullptr;
        OpLog::Close(c);
    }

    // The scheduler's ticks, each noting when it ran.
    void openTimers() {
        Context& c = t.ctx;
        Scheduler::openTimers(c);
        c.bidding.ScanItems = std::make_unique<PumpTimer>(pump, 250, [this] {
            lastTickUtc = clock.nowUtcMs();
            ScanItems_Timer(t.ctx);
        });
        c.bidding.ScanItems->lockToClock(Scheduler::kTickPhaseMs);
        c.bidding.ScanItems->setEnabled(true);
    }

    // A channel's exchange ended: every post that a tick since its moment found without a channel
    // (validated, its user's session good, no partner's result to read first) waited for this one.
    void channelFreed() {
        const Context& c = t.ctx;
        const qint64 now = clock.nowUtcMs();
        for (int i = 1; i <= c.items.ItemCount; ++i) {
            const AuctionItem& it = c.items.AucItems[i];
            if (it.BidLead < 1 || it.BidStatus != QLatin1String("Bid Validated") ||
                freedFor.contains(it.ItemNum))
                continue;
            const std::optional<qint64> moment = BidChannels::BidMomentUtc(c, it);
            if (!moment || *moment > lastTickUtc || now >= *moment + it.BidLead * 1000LL + 10'000) continue;
            if (!SiteSession::good(c, it.BidUser) || Scheduler::PartnerAwaitingResult(t.ctx, i) != 0)
                continue;
            freedFor.insert(it.ItemNum, now);
        }
    }

    void arm(const std::vector<Lot>& lots, qint64 baseUtcMs, bool validated) {
        ItemsState& items = t.ctx.items;
        items.AucItems.resize(1);
        for (const Lot& l : lots) {
            AuctionItem it;
            it.ItemNum = l.num;
            it.Title = QStringLiteral("Soak lot ") + l.num;
            it.EndTime = General::FormatItemEndTime(t.ctx, baseUtcMs + l.endIn * 1000LL);
            it.Category = l.category;
            it.MaxBid = money(l.maxCents);
            it.Qty = QStringLiteral("1");
            it.BidUser = l.user;
            it.BidLead = l.lead;
            it.IntelliBid = l.intelli ? 1 : 0;
            it.ChangeFlags = QStringLiteral("0");
            if (validated) {
                // Keys the site never issued: the post is refused, but its arrival is what counts.
                it.BidKey = QStringLiteral("k");
                it.PassKey = QStringLiteral("p");
                it.BidStatus = QStringLiteral("Bid Validated");
            }
            items.AucItems.append(it);
        }
        items.ItemCount = qint16(items.AucItems.size() - 1);
    }

    // Waits, processing events, until no item awaits a post or a final result.
    void runUntilSettled(qint64 lastEndUtcMs) {
        auto settled = [&] {
            const ItemsState& items = t.ctx.items;
            if (clock.nowUtcMs() < lastEndUtcMs + 12'000 || t.ctx.site().DLBusy() ||
                t.ctx.bidding.PendingRequest)
                return false;
            for (int i = 1; i <= items.ItemCount; ++i) {
                const QString& s = items.AucItems[i].BidStatus;
                if (s == QLatin1String("Bid Placed") || s == QLatin1String("Validation Failed") ||
                    s == QLatin1String("Placing Bid"))
                    return false;
            }
            return true;
        };
        pump.waitUntil(settled, lastEndUtcMs + 45'000 - clock.nowUtcMs());
    }

    QStringList logLines() const {
        QFile f(OpLog::FilePath(t.ctx));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return Cp1252::decodeUtf8OrCp1252(f.readAll()).split(QStringLiteral("\r\n"));
    }

    qint64 lastTickUtc = 0;
    // The post of each item that found the four channels busy: the first instant one freed.
    QHash<QString, qint64> freedFor;
};

struct Figures {
    int due = 0, placed = 0, lost = 0, duplicates = 0, partnerAfterWin = 0, wrongSessionPosts = 0,
        wrongSessionReviews = 0, waited = 0, inAnotherSession = 0;
    QHash<QString, int> signIns; // user -> sign-in posts
    std::vector<double> late, lateIdle, lateWaited, lateAfterFree, lateTwoUsers, lone;
    // Posts answered with the sign-in page: how soon each went again after the last sign-in of
    // its user before it, and after the reply; beside them the posts that needed no post again.
    int reposted = 0, notReposted = 0;
    std::vector<double> repostAfterSignIn, repostAfterReply, lateOnce;
};

// TQ_SOAK_LIST=1 names each lost bid and each partner bid after a win on stderr.
bool listItems() {
    static const bool list = qEnvironmentVariableIsSet("TQ_SOAK_LIST");
    return list;
}

// Counts one soak run from the site's log.
void countRun(const std::vector<Lot>& lots, qint64 base, const SiteProcess& site,
              const QHash<QString, qint64>& freedFor, const QStringList& log, Figures& out) {
    QHash<QString, std::vector<SiteRequest>> posts;
    QHash<QString, const Lot*> byNum;
    for (const Lot& l : lots)
        byNum.insert(l.num, &l);
    QHash<QString, int> signIns;
    QHash<QString, std::vector<qint64>> signInsAt; // user -> arrivals of their sign-in posts
    int elsewhere = 0;
    for (const SiteRequest& r : site.requests) {
        if (r.signIn) {
            ++signIns[r.user];
            signInsAt[r.user].push_back(r.atUtcMs);
        }
        // A request that names its user, or a review of a user's bid, sent with another user's cookie.
        const Lot* l = byNum.value(r.item);
        const QString owner = !r.user.isEmpty() ? r.user : (r.review && l ? l->user : QString());
        if (!r.session.isEmpty() && !owner.isEmpty() && r.session.compare(owner, Qt::CaseInsensitive) != 0)
            ++elsewhere;
        if (!l || !(r.post || r.review)) continue;
        if (r.post) posts[r.item].push_back(r);
        if (r.session != l->user) ++(r.post ? out.wrongSessionPosts : out.wrongSessionReviews);
    }
    out.inAnotherSession += elsewhere;
    QString perUser;
    for (const QString& u : kUsers) {
        out.signIns[u] += signIns.value(u);
        perUser += QStringLiteral(" %1 %2").arg(u).arg(signIns.value(u));
    }
    std::fprintf(stderr, "soak run: sign-ins%s; requests in another user's session %d\n", qPrintable(perUser),
                 elsewhere);
    // The second of each due bid's moment, the users due in it and their posts' lateness.
    QHash<qint64, QList<QPair<QString, double>>> dueIn;
    auto won = [&](const Lot& l) {
        return site.accepted.value(l.num) == l.user && (l.rival == Rival::None || rivalCents(l) < l.maxCents);
    };
    for (const Lot& l : lots) {
        const qint64 end = base + l.endIn * 1000LL;
        const qint64 mark = end - l.lead * 1000LL;
        // A partner is not due once a member of its group was won and has ended 10 s before its bid.
        qint64 wonEnd = -1;
        if (l.intelli)
            for (const Lot& m : lots)
                if (m.intelli && m.category == l.category && m.endIn < l.endIn && won(m) &&
                    (wonEnd < 0 || m.endIn * 1000LL + base < wonEnd))
                    wonEnd = base + m.endIn * 1000LL;
        const std::vector<SiteRequest>& mine = posts.value(l.num);
        // A post answered with the sign-in page goes again: that second one is no duplicate.
        out.duplicates += std::max(0, int(mine.size()) - 1 - (l.signInPage ? 1 : 0));
        if (wonEnd >= 0 && wonEnd + 10'000 <= mark) {
            for (const SiteRequest& p : mine) {
                if (p.atUtcMs < wonEnd) continue;
                ++out.partnerAfterWin;
                if (listItems())
                    std::fprintf(stderr, "partner bid after a win: item %s (%s)\n", qPrintable(l.num),
                                 qPrintable(l.user));
            }
            continue;
        }
        ++out.due;
        if (site.accepted.value(l.num) == l.user) {
            ++out.placed;
        } else {
            ++out.lost;
            if (listItems())
                std::fprintf(stderr, "lost: item %s (%s), %d post(s)\n", qPrintable(l.num),
                             qPrintable(l.user), int(mine.size()));
        }
        if (mine.empty()) {
            dueIn[mark / 1000].append({l.user, -1});
            continue;
        }
        const double late = double(mine.front().atUtcMs - mark);
        if (l.signInPage && mine.size() >= 2) {
            const qint64 first = mine[0].atUtcMs, again = mine[1].atUtcMs;
            qint64 signedIn = -1;
            for (const qint64 t : signInsAt.value(l.user))
                if (t >= first && t <= again) signedIn = std::max(signedIn, t);
            ++out.reposted;
            out.repostAfterReply.push_back(double(again - first));
            if (signedIn >= 0) out.repostAfterSignIn.push_back(double(again - signedIn));
            if (listItems() && (signedIn < 0 || again - signedIn > 60))
                std::fprintf(stderr, "late post again: item %s (%s) %lld ms after its sign-in\n",
                             qPrintable(l.num), qPrintable(l.user),
                             signedIn < 0 ? -1LL : static_cast<long long>(again - signedIn));
        } else if (l.signInPage) {
            ++out.notReposted;
        } else if (!l.intelli) {
            out.lateOnce.push_back(late);
        }
        dueIn[mark / 1000].append({l.user, late});
        out.late.push_back(late);
        if (late > 60 && listItems()) {
            std::fprintf(stderr, "late post: item %s (%s) %.0f ms\n", qPrintable(l.num), qPrintable(l.user),
                         late);
            const qsizetype at =
                log.indexOf(QRegularExpression(QStringLiteral("Placing Bid for User .* - Item ") + l.num));
            for (qsizetype i = std::max<qsizetype>(0, at - 8); at >= 0 && i <= at; ++i)
                std::fprintf(stderr, "    %s\n", qPrintable(log[i]));
        }
        if (freedFor.contains(l.num)) {
            ++out.waited;
            out.lateWaited.push_back(late);
            out.lateAfterFree.push_back(double(mine.front().atUtcMs - freedFor.value(l.num)));
        } else {
            out.lateIdle.push_back(late);
        }
    }
    // Seconds in which two bids are due, of two users: each needs its own user's session.
    for (const auto& due : std::as_const(dueIn)) {
        if (due.size() != 2 || due[0].first == due[1].first) continue;
        for (const auto& [user, late] : due)
            if (late >= 0) out.lateTwoUsers.push_back(late);
    }
}

// Lone posts of validated bids, one a second, on the same engine and site: the baseline.
void loneRun(Live& live, SiteProcess& site, const std::vector<Lot>& lone, Figures& out) {
    const qint64 base = (live.clock.nowUtcMs() / 1000 + 1) * 1000;
    live.arm(lone, base, true);
    const size_t before = site.requests.size();
    auto arrived = [&] {
        int n = 0;
        for (size_t i = before; i < site.requests.size(); ++i)
            if (site.requests[i].post) ++n;
        return n;
    };
    const qint64 lastEnd = base + lone.back().endIn * 1000LL;
    live.pump.waitUntil([&] { return arrived() >= int(lone.size()); },
                        lastEnd + 3000 - live.clock.nowUtcMs());
    QHash<QString, qint64> first;
    for (size_t i = before; i < site.requests.size(); ++i)
        if (site.requests[i].post && !first.contains(site.requests[i].item))
            first.insert(site.requests[i].item, site.requests[i].atUtcMs);
    for (const Lot& l : lone) {
        const qint64 mark = base + (l.endIn - l.lead) * 1000LL;
        out.lone.push_back(first.contains(l.num) ? double(first.value(l.num) - mark) : 10'000.0);
        if (!first.contains(l.num) && listItems())
            std::fprintf(stderr, "lone bid not posted: item %s (%s), status \"%s\"\n", qPrintable(l.num),
                         qPrintable(l.user),
                         qPrintable(live.t.ctx.items.AucItems[FindItemIndex(live.t.ctx, l.num)].BidStatus));
    }
    live.t.ctx.items.AucItems.resize(1);
    live.t.ctx.items.ItemCount = 0;
}

// One soak run (A) and its baseline (B) on a fresh site and engine.
bool soakRun(int run, bool slow, bool hostile, bool reposts, Figures& out, QString* error) {
    const std::vector<Lot> lots = lotsOfRun(run, reposts);
    int lastEnd = 0;
    for (const Lot& l : lots)
        lastEnd = std::max(lastEnd, l.endIn);
    std::vector<Lot> lone;
    for (int k = 0; k < kLoneBids; ++k) {
        Lot l;
        l.num = QStringLiteral("42%1%2").arg(run, 2, 10, QLatin1Char('0')).arg(k, 4, 10, QLatin1Char('0'));
        l.user = kUsers[k % 3];
        l.lead = 2;
        l.endIn = 3 + k; // from when the soak has settled
        l.maxCents = 1000;
        lone.push_back(l);
    }
    QTemporaryDir dir;
    QFile scenario(dir.filePath(QStringLiteral("soak.json")));
    if (!scenario.open(QIODevice::WriteOnly) || scenario.write(scenarioOf(lots, lone)) < 0) {
        *error = QStringLiteral("cannot write the scenario");
        return false;
    }
    scenario.close();
    const qint64 base = (QDateTime::currentMSecsSinceEpoch() / 1000 + 2) * 1000;
    SiteProcess site;
    if (!site.start(scenario.fileName(), base, slow, hostile)) {
        *error = QStringLiteral("tq-mocksite did not start");
        return false;
    }
    Live live(site.site.baseUrl());
    live.arm(lots, base, false);
    live.openTimers();
    live.runUntilSettled(base + lastEnd * 1000LL);
    countRun(lots, base, site, live.freedFor, listItems() ? live.logLines() : QStringList(), out);
    loneRun(live, site, lone, out);
    // A site gone mid-run leaves bids unplaced that say nothing of the program.
    if (site.site.proc.state() != QProcess::Running) {
        *error = QStringLiteral("tq-mocksite ended during the run (exit code %1%2)")
                     .arg(site.site.proc.exitCode())
                     .arg(site.site.proc.exitStatus() == QProcess::CrashExit ? QStringLiteral(", crashed")
                                                                             : QString());
        return false;
    }
    return true;
}

void report(benchmark::State& state, const Figures& f) {
    state.counters["due"] = f.due;
    state.counters["placed"] = f.placed;
    state.counters["lost"] = f.lost;
    state.counters["duplicates"] = f.duplicates;
    state.counters["partner_after_win"] = f.partnerAfterWin;
    state.counters["wrong_session_posts"] = f.wrongSessionPosts;
    state.counters["wrong_session_reviews"] = f.wrongSessionReviews;
    state.counters["in_another_session"] = f.inAnotherSession;
    for (const QString& u : kUsers)
        state.counters["sign_ins_" + u.toStdString()] = f.signIns.value(u);
    reportSpread(state, "late", Spread::of(f.late), "_ms", WithP95::Yes);
    state.counters["idle_channel"] = double(f.lateIdle.size());
    reportSpread(state, "late_idle_channel", Spread::of(f.lateIdle), "_ms");
    state.counters["found_channels_busy"] = f.waited;
    reportSpread(state, "late_waited", Spread::of(f.lateWaited), "_ms");
    reportSpread(state, "late_after_free", Spread::of(f.lateAfterFree), "_ms");
    state.counters["two_users_in_a_second"] = double(f.lateTwoUsers.size());
    reportSpread(state, "late_two_users", Spread::of(f.lateTwoUsers), "_ms");
    reportSpread(state, "lone_late", Spread::of(f.lone), "_ms");
    if (f.reposted == 0 && f.notReposted == 0) return;
    state.counters["posted_again"] = f.reposted;
    state.counters["not_posted_again"] = f.notReposted;
    reportSpread(state, "again_after_sign_in", Spread::of(f.repostAfterSignIn), "_ms", WithP95::Yes);
    reportSpread(state, "again_after_reply", Spread::of(f.repostAfterReply), "_ms", WithP95::Yes);
    reportSpread(state, "late_posted_once", Spread::of(f.lateOnce), "_ms", WithP95::Yes);
}

// Arg 0: the site's speed (0 instant, 1 slow sign-in and review); arg 1: CPU burners; arg 2: runs;
// arg 3: 1 for item pages of 3 MB of nested tags; arg 4: 1 for every other lot's first post answered
// with the sign-in page.
void BM_Soak(benchmark::State& state) {
    const bool slow = state.range(0) != 0;
    const int burners = int(state.range(1));
    const int runs = int(state.range(2));
    const bool hostile = state.range(3) != 0;
    const bool reposts = state.range(4) != 0;
    static int serial = 0;
    Figures figures;
    for (auto _ : state) {
        std::unique_ptr<Burners> load;
        if (burners > 0) load = std::make_unique<Burners>(burners);
        for (int r = 0; r < runs; ++r) {
            QString error;
            if (!soakRun(++serial, slow, hostile, reposts, figures, &error)) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
        }
    }
    report(state, figures);
    state.SetLabel(std::to_string(runs) + " run(s) of " + std::to_string(kItems) + " bids" +
                   (slow ? ", site: sign-in 400 ms, review 300 ms" : "") +
                   (hostile ? ", item pages: 3 MB of nested tags" : "") +
                   (reposts ? ", every other lot's first post answered with the sign-in page" : "") +
                   (burners > 0 ? ", beside 4 CPU burners" : ", idle") +
                   "; lone = validated bids one a second");
}

} // namespace

BENCHMARK(BM_Soak)
    ->Args({0, 0, 2, 0, 0})
    ->Args({0, 4, 2, 0, 0})
    ->Args({1, 0, 3, 0, 0})
    ->Args({0, 0, 2, 1, 0})
    ->Args({0, 0, 2, 0, 1})
    ->Args({0, 4, 2, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
