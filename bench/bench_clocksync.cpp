// How far the program's clock is from the site's right after a synchronisation, on the site's
// time page and on its daytime server, 20 runs each, taken in turns (page, daytime, page, ...).
// Beside them the baseline of the same page fetches: the clock set to the page's time as shown,
// which is off by the page's one-second resolution. The site runs in its own process
// (tq-mocksite), its clock 37 s ahead of this machine's, so the error is the program's clock
// offset less those 37 s. Each pair of runs starts at another point of the second.
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "LivePorts.h"
#include "Settings.h"
#include "bidding/ClockSync.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
constexpr qint64 kSiteAheadMs = 37'000;
constexpr int kRuns = 20;

struct Site {
    BenchSite site;
    QString base;
    QString daytime;

    bool start() {
        if (!site.start(
                QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tq-mocksite"),
                {QStringLiteral("--quiet"), QStringLiteral("--clock-offset"), QString::number(kSiteAheadMs)},
                2))
            return false;
        if (!site.lines[1].startsWith(QLatin1String("daytime "))) return false;
        base = site.lines[0];
        daytime = site.lines[1].mid(8);
        return true;
    }
};

struct Setup : LivePorts {
    QTemporaryDir dir;
    std::unique_ptr<Context> ctx;

    explicit Setup(const Site& site) : LivePorts(QTimeZone("America/New_York")) {
        ctx = std::make_unique<Context>(ports(), Paths(dir.path()));
        SiteHosts::setAddress(*ctx, SiteHost::Cgi, site.base);
        for (int i = 0; i < ClockSync::kServerCount; ++i)
            ClockSync::setServer(*ctx, i, site.daytime);
        PageChannel::openChannels(*ctx);
    }

    // Waits until the machine's clock is phaseMs past a whole second.
    void startAtPhase(qint64 phaseMs) {
        clock.setOffsetMs(0);
        const qint64 now = clock.nowUtcMs();
        qint64 start = (now / 1000) * 1000 + phaseMs;
        if (start <= now) start += 1000;
        pump.pauseMs(start - now);
    }

    // The program's clock less the site's, right after one synchronisation from a clock 37 s behind.
    double syncError(const char* source) {
        WriteSetting(*ctx, kAppName, QStringLiteral("Options"), QStringLiteral("TimeSync"),
                     QString::fromLatin1(source));
        clock.setOffsetMs(0);
        SetSysClock(*ctx);
        return double(clock.offsetMs() - kSiteAheadMs);
    }
};

void BM_ClockErrorAfterSync(benchmark::State& state) {
    Site site;
    if (!site.start()) {
        state.SkipWithError("tq-mocksite did not start");
        return;
    }
    Setup s(site);
    std::vector<double> page, daytime, asShown;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            // Each pair starts 50 ms further into a second, so the runs cover the whole second.
            s.startAtPhase(run * 1000 / kRuns);
            const double e = s.syncError("1");
            page.push_back(e);
            // The same fetch, the clock set to the page's second as shown: no read time, no second added.
            asShown.push_back(e - 1000.0 - 1000.0 * s.ctx->bidding.FetchSecs);
            daytime.push_back(s.syncError("0"));
        }
        state.SetIterationTime(1.0);
    }
    reportSpread(state, "page", Spread::of(page), "_ms");
    reportSpread(state, "daytime", Spread::of(daytime), "_ms");
    reportSpread(state, "baseline_page_as_shown", Spread::of(asShown), "_ms");
    state.SetLabel("program clock - site clock, 20 runs each");
}

} // namespace

BENCHMARK(BM_ClockErrorAfterSync)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
