// The cost of one scheduler tick over a full list, half of it armed and none inside its window,
// beside the least such a tick must do: the remaining-time computation of every armed item.
#include "Context.h"
#include "bidding/Scheduler.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/TimeLocale.h"

#include <QTemporaryDir>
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

} // namespace

BENCHMARK(BM_ScanItemsTick)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemainingSecsOfArmedItems)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
