// The cost of one scheduler tick over a full list, half of it armed and none inside its window,
// beside the least such a tick must do: the remaining-time computation of every armed item.
// And how late a bid reaches a local site after its lead-time mark, beside how late a bare
// 250 ms timer notices the same mark.
#include "Context.h"
#include "bidding/Scheduler.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/TimeLocale.h"

#include "bidding/BidChannels.h"
#include "items/PageChannel.h"
#include "items/SiteHosts.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Setup {
    QTemporaryDir dir;
    SystemClock clock;
    TimeLocale timeLocale{QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;

    explicit Setup(int count) {
        Ports ports;
        ports.clock = &clock;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        ItemsState& items = ctx->items;
        items.AucItems.resize(count + 1);
        const qint64 now = clock.nowUtcMs();
        for (int i = 1; i <= count; ++i) {
            AuctionItem& it = items.AucItems[i];
            it.ItemNum = QString::number(100000 + i);
            // Ends spread over the coming days, far from every window.
            it.EndTime = General::FormatItemEndTime(*ctx, now + 3'600'000LL + qint64(i) * 60'000);
            it.MaxBid = QStringLiteral("10.00");
            it.BidLead = (i % 2) ? 10 : 0;
        }
        items.ItemCount = static_cast<qint16>(count);
    }
};

void BM_ScanItemsTick(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    for (auto _ : state)
        ScanItems_Timer(*s.ctx);
    state.SetLabel("us per tick");
}

void BM_RemainingSecsOfArmedItems(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 1; i <= s.ctx->items.ItemCount; ++i)
            if (s.ctx->items.AucItems[i].BidLead >= 1) Get_Remaining_Secs(*s.ctx, i);
        benchmark::DoNotOptimize(s.ctx->items.RemainSecs);
    }
    state.SetLabel("baseline");
}

// A site that answers every request at once and notes when each bid post arrived.
struct PostCatcher {
    QTcpServer server;
    std::vector<qint64> arrivals;
    QMap<QString, qint64> arrivalByItem; // first post for each item
    explicit PostCatcher(const Clock& clock) {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &clock] {
            while (QTcpSocket* sock = server.nextPendingConnection()) {
                QObject::connect(sock, &QTcpSocket::readyRead, sock, [this, sock, &clock] {
                    const QByteArray data = sock->readAll();
                    if (data.startsWith("POST")) {
                        const qint64 now = clock.nowUtcMs();
                        arrivals.push_back(now);
                        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("item=(\\d+)"))
                                                              .match(QString::fromLatin1(data));
                        if (m.hasMatch() && !arrivalByItem.contains(m.captured(1)))
                            arrivalByItem.insert(m.captured(1), now);
                    }
                    sock->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
                                "Connection: close\r\n\r\nok");
                    sock->disconnectFromHost();
                });
                QObject::connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
            }
        });
    }
};

struct LiveSetup {
    QTemporaryDir dir;
    SystemClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    StatusLine status;
    NetworkSession session;
    TimeLocale timeLocale{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;
    PostCatcher site{clock};

    LiveSetup() {
        Ports ports;
        ports.clock = &clock;
        ports.pump = &pump;
        ports.settings = &settings;
        ports.status = &status;
        ports.network = &session;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        // Every host on the local catcher: nothing here may reach another machine.
        for (SiteHost host : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage, SiteHost::Listings,
                              SiteHost::Bid, SiteHost::Feedback})
            SiteHosts::setAddress(*ctx, host,
                                  QStringLiteral("http://127.0.0.1:%1").arg(site.server.serverPort()));
        PageChannel::openChannels(*ctx);
        BidChannels::connectHandlers(*ctx);
        Scheduler::openTimers(*ctx);
    }
};

// Milliseconds from the lead-time mark (one second before the end) to the bid's arrival.
void BM_BidLateness(benchmark::State& state) {
    LiveSetup s;
    for (auto _ : state) {
        ItemsState& items = s.ctx->items;
        const qint64 end = (s.clock.nowUtcMs() / 1000 + 3) * 1000;
        AuctionItem it;
        it.ItemNum = QStringLiteral("900001");
        it.EndTime = General::FormatItemEndTime(*s.ctx, end);
        it.MaxBid = QStringLiteral("10.00");
        it.Qty = QStringLiteral("1");
        it.BidUser = QStringLiteral("bidder");
        it.BidKey = QStringLiteral("k");
        it.PassKey = QStringLiteral("p");
        it.BidLead = 1;
        it.BidStatus = QStringLiteral("Bid Validated");
        items.AucItems.resize(1);
        items.AucItems.append(it);
        items.ItemCount = 1;
        const size_t before = s.site.arrivals.size();
        s.pump.waitUntil([&] { return s.site.arrivals.size() > before; }, 6000);
        const double lateMs =
            s.site.arrivals.size() > before ? double(s.site.arrivals.back() - (end - 1000)) : 6000.0;
        s.pump.waitUntil([&] { return !BidChannels::channel(*s.ctx, 1)->stillExecuting(); }, 2000);
        state.SetIterationTime(lateMs / 1000.0);
    }
    state.SetLabel("ms late, bid post");
}

// Twenty validated bids, four of them due in the same second, the others one a second after:
// how late each post reaches the site after its mark (end - lead).
void BM_BidTiming(benchmark::State& state) {
    LiveSetup s;
    std::vector<double> late;
    for (auto _ : state) {
        ItemsState& items = s.ctx->items;
        const qint64 base = (s.clock.nowUtcMs() / 1000 + 4) * 1000;
        items.AucItems.resize(1);
        QMap<QString, qint64> marks;
        for (int k = 0; k < 20; ++k) {
            const qint64 end = base + (k < 4 ? 0 : k - 3) * 1000;
            AuctionItem it;
            it.ItemNum = QString::number(910000 + k);
            it.EndTime = General::FormatItemEndTime(*s.ctx, end);
            it.MaxBid = QStringLiteral("10.00");
            it.Qty = QStringLiteral("1");
            it.BidUser = QStringLiteral("bidder");
            it.BidKey = QStringLiteral("k");
            it.PassKey = QStringLiteral("p");
            it.BidLead = 1;
            it.BidStatus = QStringLiteral("Bid Validated");
            items.AucItems.append(it);
            marks.insert(it.ItemNum, end - 1000);
        }
        items.ItemCount = 20;
        s.site.arrivalByItem.clear();
        s.pump.waitUntil([&] { return s.site.arrivalByItem.size() >= 20; }, 40000);
        for (auto i = marks.cbegin(); i != marks.cend(); ++i)
            late.push_back(s.site.arrivalByItem.contains(i.key())
                               ? double(s.site.arrivalByItem[i.key()] - i.value())
                               : 40000.0);
        items.AucItems.resize(1);
        items.ItemCount = 0;
        state.SetIterationTime(20.0);
    }
    std::sort(late.begin(), late.end());
    auto at = [&](double q) {
        return late[std::min(late.size() - 1, size_t(q * double(late.size() - 1) + 0.5))];
    };
    state.counters["bids"] = double(late.size());
    state.counters["late_min_ms"] = late.front();
    state.counters["late_median_ms"] = at(0.5);
    state.counters["late_p95_ms"] = at(0.95);
    state.counters["late_max_ms"] = late.back();
}

// Milliseconds from a whole-second mark to the first 250 ms tick that sees it.
void BM_TimerLateness(benchmark::State& state) {
    SystemClock clock;
    EventPump pump{clock};
    qint64 mark = 0;
    qint64 seen = 0;
    PumpTimer timer(pump, 250, [&] {
        if (mark && !seen && clock.nowUtcMs() >= mark) seen = clock.nowUtcMs();
    });
    timer.setEnabled(true);
    for (auto _ : state) {
        mark = (clock.nowUtcMs() / 1000 + 2) * 1000;
        seen = 0;
        pump.waitUntil([&] { return seen != 0; }, 4000);
        state.SetIterationTime(double(seen - mark) / 1000.0);
    }
    state.SetLabel("baseline, bare timer");
}

} // namespace

BENCHMARK(BM_ScanItemsTick)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemainingSecsOfArmedItems)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BidLateness)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BidTiming)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimerLateness)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
