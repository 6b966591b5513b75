// Reading a capped reply (the page channel's 4 MB cap) from the local site in its own process: an
// endless chunked item page beside a page just under the cap, the two alternating run by run.
// Figures: the program's peak memory (RSS) above what it held before each read, and the time
// each read takes; the endless one's whole time bounds how long it runs on once past the cap.
// The hostile replies the same way, each beside the same page just under the cap: an endless
// reply to the sign-in post, a redirect whose chunked body never ends, and a 1 MB gzip bomb
// (1 GB decoded).
#include "BenchMemory.h"
#include "BenchSite.h"
#include "BenchTiming.h"
#include "LivePorts.h"
#include "platform/NetworkExchange.h"
#include "platform/TransferChannel.h"

#include <QCoreApplication>
#include <QFile>
#include <malloc.h>

namespace {

constexpr qint64 kCap = kSiteTextCapBytes;
constexpr qint64 kUnderCap = kCap - 4096;
constexpr int kRuns = 9;

struct Reader : LivePorts {
    TransferChannel channel{session};
    QString base;
    int failures = 0;

    explicit Reader(const QString& baseUrl) : base(baseUrl) { channel.setReplyCap(kCap); }

    // One read: its peak memory above the start, in MB; expected whether it should fail as too large.
    // A post when a body is given.
    double read(const QString& path, bool tooLarge, const QString& postBody = QString()) {
        // What earlier reads freed goes back first, so the start is what the program holds.
        malloc_trim(0);
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        const bool sent =
            postBody.isEmpty() ? channel.get(base + path) : channel.postForm(base + path, postBody);
        if (!sent) {
            ++failures;
            return 0;
        }
        pump.waitUntil([this] { return !channel.stillExecuting(); }, 60'000);
        const bool failedLarge = channel.responseCode() == InetError::ReplyTooLarge;
        if (failedLarge != tooLarge || (!tooLarge && channel.replyBytes().size() != kUnderCap)) ++failures;
        return double(statusBytes("VmHWM") - before) / (1024.0 * 1024.0);
    }
};

// Starts the local site with the given faults ("KIND=FAULT") in its own process; false, with the
// bench skipped, when it does not start or the process's peak memory cannot be counted.
bool startSite(benchmark::State& state, BenchSite& site, const QStringList& faults) {
    if (!startFaultySite(state, site, QStringLiteral(TQ_MOCKSITE), faults)) return false;
    if (!resetPeak() || statusBytes("VmHWM") < 0) {
        state.SkipWithError("no peak memory count in /proc/self");
        return false;
    }
    return true;
}

void BM_CappedReply(benchmark::State& state) {
    BenchSite site;
    if (!startSite(state, site,
                   {QStringLiteral("item=endless"), QStringLiteral("time=nested:%1").arg(kUnderCap)}))
        return;
    Reader reader(site.baseUrl());
    const QString endless = QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1");
    const QString under = QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow");
    // A first read of each, so the connection and the allocator are warm for both; its peak is
    // what the reading costs a process that has not read such a reply before.
    state.counters["endless_first_peak_MB"] = reader.read(endless, true);
    state.counters["baseline_under_cap_first_peak_MB"] = reader.read(under, false);
    std::vector<double> memEndless, memUnder;
    for (auto _ : state) {
        const Samples t = interleaved(
            state, kRuns, "endless", [&] { memEndless.push_back(reader.read(endless, true)); },
            "baseline_under_cap", [&] { memUnder.push_back(reader.read(under, false)); });
        // The endless read's whole time, its 4 MB included, bounds the time it ran past the cap.
        state.counters["end_after_cap_ms_at_most"] = Spread::of(t.a).max;
    }
    reportSpread(state, "endless_peak_MB", Spread::of(memEndless));
    reportSpread(state, "baseline_under_cap_peak_MB", Spread::of(memUnder));
    state.counters["cap_MB"] = double(kCap) / (1024.0 * 1024.0);
    if (reader.failures) state.SkipWithError("a read did not end as it should");
    state.SetLabel("4 MB cap: an endless chunked page beside a page just under the cap (ms, peak MB)");
}

void BM_HostileReplies(benchmark::State& state) {
    BenchSite site;
    if (!startSite(state, site,
                   {QStringLiteral("sign-in-post=endless"), QStringLiteral("item=endlessredirect"),
                    QStringLiteral("listings=gzipbomb:%1").arg(1LL << 30),
                    QStringLiteral("time=nested:%1").arg(kUnderCap)}))
        return;
    Reader reader(site.baseUrl());
    const QString signIn = QStringLiteral("/aw-cgi/eBayISAPI.dll");
    const QString signInBody = QStringLiteral("MfcISAPICommand=SignInWelcome&userid=demouser&pass=secret");
    const QString redirect = QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1");
    const QString bomb = QStringLiteral("/ws/eBayISAPI.dll?ViewSellersOtherItems&userid=seller");
    const QString under = QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow");
    // Warm: the connection, the allocator, and the site's bomb, made at its first request.
    reader.read(signIn, true, signInBody);
    reader.read(redirect, true);
    reader.read(bomb, true);
    reader.read(under, false);
    struct Row {
        const char* name;
        std::function<double()> read;
    };
    const Row rows[] = {
        {"endless_post", [&] { return reader.read(signIn, true, signInBody); }},
        {"endless_redirect", [&] { return reader.read(redirect, true); }},
        {"gzip_bomb", [&] { return reader.read(bomb, true); }},
    };
    for (auto _ : state) {
        for (const Row& row : rows) {
            std::vector<double> memHostile, memUnder;
            const std::string name = row.name;
            const Samples t = interleaved(
                state, kRuns, name, [&] { memHostile.push_back(row.read()); }, name + "_baseline_get",
                [&] { memUnder.push_back(reader.read(under, false)); });
            reportSpread(state, name + "_peak_MB", Spread::of(memHostile));
            reportSpread(state, name + "_baseline_get_peak_MB", Spread::of(memUnder));
            state.counters[name + "_end_after_cap_ms_at_most"] = Spread::of(t.a).max;
        }
    }
    state.counters["cap_MB"] = double(kCap) / (1024.0 * 1024.0);
    if (reader.failures) state.SkipWithError("a read did not end as it should");
    state.SetLabel(
        "4 MB cap: endless post reply, endless redirect body, 1 MB gzip bomb, each beside a GET just "
        "under the cap (ms, peak MB)");
}

} // namespace

BENCHMARK(BM_CappedReply)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileReplies)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
