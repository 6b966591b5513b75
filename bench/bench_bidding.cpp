// The cost of the scheduler's tick and of the one-second tick over a full list (half of it
// armed, a tenth with an alarm, none inside a window), beside the least such a pass must do: one
// comparison per armed item of its stored end instant. And closing 1,000 expired armed items in
// one tick, beside one save of that list. Each pair is timed alternately in the same run.
#include "BenchTiming.h"
#include "Context.h"
#include "OperationLog.h"
#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace {

struct Setup {
    QTemporaryDir dir;
    SystemClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    StatusLine status;
    TimeLocale timeLocale{QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;

    // count items ending over the coming days; with endedSecsAgo > 0, all ended that long ago.
    Setup(int count, qint64 endedSecsAgo = 0) {
        Ports ports;
        ports.clock = &clock;
        ports.pump = &pump;
        ports.settings = &settings;
        ports.status = &status;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("Saved Items"));
        OpLog::Open(*ctx);
        ItemsState& items = ctx->items;
        items.AucItems.resize(count + 1);
        const qint64 now = clock.nowUtcMs();
        for (int i = 1; i <= count; ++i) {
            AuctionItem& it = items.AucItems[i];
            it.ItemNum = QString::number(1000000 + i);
            it.Title = QStringLiteral("Brass lamp, item ") + QString::number(i);
            it.Category = QStringLiteral("General");
            const qint64 end =
                endedSecsAgo > 0 ? now - endedSecsAgo * 1000 : now + 3'600'000LL + qint64(i) * 60'000;
            it.EndTime = General::FormatItemEndTime(*ctx, end);
            it.MaxBid = QStringLiteral("10.00");
            it.ChangeFlags = QStringLiteral("0");
            it.BidLead = (endedSecsAgo > 0 || i % 2) ? 10 : 0;
            // An end alarm 5 minutes before, on every tenth item.
            if (i % 10 == 0) it.AlarmValue = QStringLiteral("1284");
        }
        items.ItemCount = static_cast<qint16>(count);
        // As at start-up: the list comes from its file, each instant read once.
        Save_Auction_Items(*ctx, false);
        Load_Auction_Items(*ctx);
    }
    ~Setup() { OpLog::Close(*ctx); }

    // The least a pass must do: one comparison per armed item of its stored instant.
    int armedInWindow() {
        const qint64 now = clock.nowUtcMs();
        int n = 0;
        const ItemsState& items = ctx->items;
        for (int i = 1; i <= items.ItemCount; ++i) {
            const AuctionItem& it = items.AucItems[i];
            if (it.BidLead >= 1 && it.End.utcMs - now <= (it.BidLead + 120) * 1000LL) ++n;
        }
        return n;
    }
};

void BM_ScanTick(benchmark::State& state) {
    Setup s(int(state.range(0)));
    for (auto _ : state) {
        interleaved(
            state, 21, "scan_tick", [&] { ScanItems_Timer(*s.ctx); }, "baseline_compare",
            [&] { benchmark::DoNotOptimize(s.armedInWindow()); });
    }
    state.SetLabel("ms per pass, tick beside one comparison per armed item");
}

void BM_OneSecondTick(benchmark::State& state) {
    Setup s(int(state.range(0)));
    for (auto _ : state) {
        interleaved(
            state, 21, "second_tick", [&] { DisplayTime_Timer(*s.ctx); }, "baseline_compare",
            [&] { benchmark::DoNotOptimize(s.armedInWindow()); });
    }
    state.SetLabel("ms per pass, tick beside one comparison per armed item");
}

void BM_CloseExpiredItems(benchmark::State& state) {
    Setup s(1000, 20);
    auto rearm = [&] {
        for (int i = 1; i <= s.ctx->items.ItemCount; ++i)
            s.ctx->items.AucItems[i].BidLead = 10;
    };
    for (auto _ : state) {
        const quint64 before = s.ctx->items.ListSaveCount;
        interleaved(
            state, 11, "close_1000_tick", [&] { ScanItems_Timer(*s.ctx); }, "baseline_one_save",
            [&] { Save_Auction_Items(*s.ctx, false); }, rearm);
        // Each closing tick saved once (11 ticks and 11 baseline saves).
        state.counters["saves_per_tick"] = double(s.ctx->items.ListSaveCount - before - 11) / 11.0;
    }
    state.SetLabel("ms, closing 1,000 armed items in one tick beside one save of the list");
}

} // namespace

BENCHMARK(BM_ScanTick)->Arg(1000)->Arg(5000)->Arg(32767)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSecondTick)->Arg(1000)->Arg(5000)->Arg(32767)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseExpiredItems)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
