// The connect macro player's lateness per event (time past its pause) (200 events 20 ms apart) beside bare
// sleeps of the same pauses, and a scheduler tick with the dial pass over a full list, half of it flagged for
// auto-dial, beside the same tick without the pass. Each pair runs interleaved (A B A B).
#include "BenchTiming.h"
#include "Context.h"
#include "bidding/Scheduler.h"
#include "connection/SysHook.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/InputPlayer.h"
#include "platform/TimeLocale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Samples of one measurement in microseconds; print reduces them to their spread and shows the
// sample count beside it.
struct Stats {
    std::vector<double> v;
    void print(const char* name, const char* unit) const {
        std::printf("  %-44s %s %s (n=%zu)\n", name, spreadText(Spread::of(v), 9, 1).c_str(), unit, v.size());
    }
};

// Notes when each event is sent.
class TimingPlayer : public InputPlayer {
public:
    // Must point at a started timer before playback begins, since key() reads it without a check.
    // playerLateness sets it afresh each round because its timer lives only for that round.
    QElapsedTimer* timer = nullptr;
    std::vector<qint64> sentNs;
    bool available() override { return true; }
    QSize screenPixels() override { return {1280, 1024}; }
    // A press and a release are both recorded, whichever key it is; mouse events leave no time.
    void key(int, bool) override { sentNs.push_back(timer->nsecsElapsed()); }
    void moveAbsolute(qint64, qint64, qint64, qint64) override {}
    void button(int) override {}
    bool escapePressed() override { return false; }
    void clearKeyStates() override {}
};

// Member order matters: the pump is built on the clock, and ctx comes last so that it is destroyed
// before the ports it was given pointers to.
struct Ctx {
    QTemporaryDir dir;
    SystemClock clock;
    EventPump pump{clock};
    TimeLocale timeLocale{QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)};
    TimingPlayer input;
    std::unique_ptr<Context> ctx;
    Ctx() {
        Ports ports;
        ports.clock = &clock;
        ports.pump = &pump;
        ports.timeLocale = &timeLocale;
        ports.input = &input;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
    }
};

void playerLateness() {
    constexpr int kEvents = 200;
    constexpr int kGapMs = 20;
    Ctx c;
    // The first element carries the number of events, not an event, so the vector holds 201
    // elements for 200 key events.
    QVector<MacroEvent> events{{kEvents, 0, 0, 0, 0}};
    // The last event gets no pause, which leaves 199 pauses of 20 ms between the 200 events.
    for (int k = 0; k < kEvents; ++k)
        events << MacroEvent{256, 'A', 0, k + 1 < kEvents ? kGapMs : 0, 0};
    Stats player, bare;
    for (int round = 0; round < 4; ++round) {
        // A: the player.
        QElapsedTimer t;
        c.input.timer = &t;
        // Without this, the first gap of a round would be measured from the last event of the
        // round before.
        c.input.sentNs.clear();
        c.ctx->connection.MacroEvents = events;
        t.start();
        SysHook::PlayMacro(*c.ctx);
        // Starts at 1 because the first event has no gap before it. Events sent at 40.0 and 60.3
        // ms give 20.3 - 20 = 0.3 ms, stored as 300 us.
        for (size_t k = 1; k < c.input.sentNs.size(); ++k)
            player.v.push_back(double(c.input.sentNs[k] - c.input.sentNs[k - 1] - kGapMs * 1'000'000LL) /
                               1000.0);
        // B: bare sleeps of the same pauses.
        QElapsedTimer b;
        b.start();
        // The zero stands for the first event, so the 199 sleeps below give 199 gaps, as many as
        // the macro has pauses.
        std::vector<qint64> at{0};
        for (int k = 1; k < kEvents; ++k) {
            c.clock.sleepMs(kGapMs);
            at.push_back(b.nsecsElapsed());
        }
        for (size_t k = 1; k < at.size(); ++k)
            bare.v.push_back(double(at[k] - at[k - 1] - kGapMs * 1'000'000LL) / 1000.0);
    }
    std::printf("Macro playback, lateness of each event after its pause (200 events, 20 ms apart):\n");
    player.print("PlayMacro", "us");
    bare.print("baseline: bare Clock::sleepMs", "us");
}

void fillList(Context& ctx, int count) {
    ItemsState& items = ctx.items;
    // Items are numbered from 1, so slot 0 stays empty and the list needs one slot more than the
    // count.
    items.AucItems.resize(count + 1);
    const qint64 now = ctx.clock().nowUtcMs();
    for (int i = 1; i <= count; ++i) {
        AuctionItem& it = items.AucItems[i];
        it.ItemNum = QString::number(100000 + i);
        // Item 1 ends 61 minutes from now and each later one a minute after the one before, which
        // keeps them all far from their end during the run.
        it.EndTime = General::FormatItemEndTime(ctx, now + 3'600'000LL + qint64(i) * 60'000);
        it.MaxBid = QStringLiteral("10.00");
        it.BidLead = 10;
        it.AutoDial = (i % 2) ? 1 : 0;
    }
    // 32767 is the largest count that fits here; a larger one would wrap to a wrong value.
    items.ItemCount = qint16(count);
}

// Two contexts get equally built lists, so the busy flag is the one difference set up between the
// two ticks.
void scanTick(int count) {
    Ctx with, without;
    fillList(*with.ctx, count);
    fillList(*without.ctx, count);
    // The dial pass ends at once while an automatic dial is busy.
    without.ctx->connection.AutoDialBusy = true;
    Stats a, b;
    // 1000 items get 40 rounds, 32767 items get 10, as each tick there goes over far more items.
    const int rounds = count > 5000 ? 10 : 40;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        ScanItems_Timer(*with.ctx);
        a.v.push_back(double(t.nsecsElapsed()) / 1000.0);
        t.restart();
        ScanItems_Timer(*without.ctx);
        b.v.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::printf("ScanItems_Timer over %d items, half flagged for auto-dial, none in a window:\n", count);
    a.print("tick with the dial pass", "us");
    b.print("baseline: the same tick without the dial pass", "us");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    playerLateness();
    scanTick(1000);
    scanTick(32767);
    return 0;
}
