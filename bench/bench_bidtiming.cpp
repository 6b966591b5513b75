// How late a bid reaches the local site after its moment (end - lead, on the program clock),
// with the site in its own process (tq-mocksite), idle and beside four CPU-burning processes.
// Bids come in groups, each started at a random sub-second point of the clock with the
// scheduler's timers opened anew, and the clock offset is changed by a fraction of a second
// once in the run. Beside each figure, measured on the same bids: the program's own share, from
// the start of the tick that placed the bid to the post's arrival.
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "OperationLog.h"
#include "bidding/BidChannels.h"
#include "bidding/Scheduler.h"
#include "items/PageChannel.h"
#include "items/RemainingTime.h"
#include "items/SiteHosts.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kGroups = 6;
constexpr int kBidsPerGroup = 11; // one a second
constexpr qint32 kLead = 2;

// tq-mocksite in its own process; every POST's arrival instant (the site's system clock) is
// read from its request log on stderr.
struct SiteProcess {
    BenchSite site;
    QString baseUrl;
    std::vector<qint64> postArrivals;
    QByteArray pending;

    bool start() {
        QProcess& proc = site.proc;
        QObject::connect(&proc, &QProcess::readyReadStandardError, &proc, [this, &proc] {
            pending += proc.readAllStandardError();
            for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() >= 2 && parts[1] == "POST") {
                    const QDateTime at =
                        QDateTime::fromString(QString::fromLatin1(parts[0]), Qt::ISODateWithMs);
                    if (at.isValid()) postArrivals.push_back(at.toMSecsSinceEpoch());
                }
            }
        });
        if (!site.start(QStringLiteral(TQ_MOCKSITE), {QStringLiteral("--port"), QStringLiteral("0"),
                                                      QStringLiteral("--daytime-port"), QStringLiteral("0")}))
            return false;
        baseUrl = site.baseUrl();
        return true;
    }
};

// Four processes that keep a core each busy.
struct Burners {
    std::vector<std::unique_ptr<QProcess>> procs;
    explicit Burners(int n) {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            p->waitForStarted(2000);
            procs.push_back(std::move(p));
        }
    }
    ~Burners() {
        for (auto& p : procs) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
};

struct Live {
    QTemporaryDir dir;
    SystemClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    StatusLine status;
    NetworkSession session;
    TimeLocale timeLocale{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;
    // Program-clock start of the tick that moved each item off "Bid Validated".
    QMap<QString, qint64> placedTick;

    explicit Live(const QString& baseUrl) {
        Ports ports;
        ports.clock = &clock;
        ports.pump = &pump;
        ports.settings = &settings;
        ports.status = &status;
        ports.network = &session;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("Saved Items"));
        OpLog::Open(*ctx);
        for (SiteHost host : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage, SiteHost::Listings,
                              SiteHost::Bid, SiteHost::Feedback})
            SiteHosts::setAddress(*ctx, host, baseUrl);
        PageChannel::openChannels(*ctx);
        BidChannels::connectHandlers(*ctx);
    }
    ~Live() { OpLog::Close(*ctx); }

    // The scheduler's timers as the program opens them, the tick watched for the bench's share.
    void openTimers() {
        Scheduler::openTimers(*ctx);
        BiddingState& b = ctx->bidding;
        b.ScanItems = std::make_unique<PumpTimer>(pump, 250, [this] {
            const qint64 start = clock.nowUtcMs();
            ScanItems_Timer(*ctx);
            for (int i = 1; i <= ctx->items.ItemCount; ++i) {
                const AuctionItem& it = ctx->items.AucItems[i];
                if (it.BidStatus != QLatin1String("Bid Validated") && !placedTick.contains(it.ItemNum))
                    placedTick.insert(it.ItemNum, start);
            }
        });
        b.ScanItems->lockToClock(Scheduler::kTickPhaseMs);
        b.ScanItems->setEnabled(true);
    }
};

struct Sample {
    std::vector<double> late, share;
};

// One run of kGroups groups; the offset moves once, in the middle group.
void runGroups(Live& s, SiteProcess& site, Sample& out, int& serial) {
    QRandomGenerator rng(0x7145u + serial);
    for (int g = 0; g < kGroups; ++g) {
        // Start at a random point of the program clock's second, with the timers opened anew.
        const qint64 now = s.clock.nowUtcMs();
        const qint64 startAt = (now / 1000 + 1) * 1000 + rng.bounded(1000);
        s.pump.pauseMs(startAt - now);
        s.openTimers();
        const qint64 firstMark = (s.clock.nowUtcMs() / 1000 + 2) * 1000;
        ItemsState& items = s.ctx->items;
        items.AucItems.resize(1);
        QMap<QString, qint64> marks;
        for (int k = 0; k < kBidsPerGroup; ++k) {
            AuctionItem it;
            it.ItemNum = QString::number(900000 + serial++);
            const qint64 mark = firstMark + k * 1000;
            it.EndTime = General::FormatItemEndTime(*s.ctx, mark + kLead * 1000);
            it.MaxBid = QStringLiteral("10.00");
            it.Qty = QStringLiteral("1");
            it.BidUser = QStringLiteral("bidder");
            it.BidKey = QStringLiteral("k");
            it.PassKey = QStringLiteral("p");
            it.BidLead = kLead;
            it.BidStatus = QStringLiteral("Bid Validated");
            it.Category = QStringLiteral("General");
            items.AucItems.append(it);
            marks.insert(it.ItemNum, mark);
        }
        items.ItemCount = qint16(kBidsPerGroup);
        const size_t before = site.postArrivals.size();
        const qint64 groupOffset = s.clock.offsetMs();
        // The offset moves by 370 ms half a second after a bid of the middle group.
        bool moved = false;
        const qint64 moveAt = firstMark + 5 * 1000 + 500;
        const qint64 limit = s.clock.monotonicMs() + (kBidsPerGroup + 6) * 1000;
        while (site.postArrivals.size() < before + kBidsPerGroup && s.clock.monotonicMs() < limit) {
            if (g == kGroups / 2 && !moved && s.clock.nowUtcMs() >= moveAt) {
                moved = true;
                const qint64 shift = 370;
                // Marks still to come move with the program clock: they are instants on it.
                s.clock.setOffsetMs(s.clock.offsetMs() + shift);
            }
            s.pump.waitUntil([&] { return site.postArrivals.size() >= before + kBidsPerGroup; }, 50);
        }
        s.pump.pauseMs(300);
        // Arrivals and marks in order, one bid a second: the k-th arrival is the k-th bid.
        std::vector<qint64> arrived(site.postArrivals.begin() + qsizetype(before), site.postArrivals.end());
        std::sort(arrived.begin(), arrived.end());
        int k = 0;
        for (auto m = marks.cbegin(); m != marks.cend() && k < int(arrived.size()); ++m, ++k) {
            // Arrival on the program clock: the site's system instant plus the offset in force
            // when the bid was due (the shift lies half a second away from every bid).
            const qint64 offset = (moved && m.value() > moveAt) ? s.clock.offsetMs() : groupOffset;
            const qint64 at = arrived[size_t(k)] + offset;
            out.late.push_back(double(at - m.value()));
            if (s.placedTick.contains(m.key())) out.share.push_back(double(at - s.placedTick.value(m.key())));
        }
        for (int missing = k; missing < kBidsPerGroup; ++missing)
            out.late.push_back(double((kBidsPerGroup + 6) * 1000)); // a lost bid counts as very late
        items.AucItems.resize(1);
        items.ItemCount = 0;
        s.pump.pauseMs(200);
    }
}

void report(benchmark::State& state, const Sample& s) {
    const Spread late = Spread::of(s.late);
    const Spread share = Spread::of(s.share);
    state.counters["bids"] = double(s.late.size());
    state.counters["late_min_ms"] = late.min;
    state.counters["late_median_ms"] = late.median;
    state.counters["late_p95_ms"] = late.p95;
    state.counters["late_max_ms"] = late.max;
    state.counters["own_share_min_ms"] = share.min;
    state.counters["own_share_median_ms"] = share.median;
    state.counters["own_share_p95_ms"] = share.p95;
    state.counters["own_share_max_ms"] = share.max;
}

void BM_BidLateness(benchmark::State& state) {
    const int burners = int(state.range(0));
    SiteProcess site;
    if (!site.start()) {
        state.SkipWithError("tq-mocksite did not start");
        return;
    }
    Live s(site.baseUrl);
    int serial = 0;
    Sample sample;
    for (auto _ : state) {
        std::unique_ptr<Burners> load;
        if (burners > 0) load = std::make_unique<Burners>(burners);
        runGroups(s, site, sample, serial);
    }
    report(state, sample);
    state.SetLabel(burners > 0 ? "ms late beside 4 CPU burners; own share = tick to arrival"
                               : "ms late, idle; own share = tick to arrival");
}

} // namespace

BENCHMARK(BM_BidLateness)->Arg(0)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
