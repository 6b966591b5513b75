// Replies bounded on the wire, against the local site in processes of its own, each figure beside a
// baseline doing the same work, the two alternating run by run:
// - bodies of empty compressed pieces without end (gzip members, deflate blocks), which decode to
//   nothing, beside an ordinary body of 4 MB: how long each read takes, so how long the hostile
//   one runs on once 4 MB came (aim: at most 1 s);
// - 100 replies of 95 cookies of 1 KB each for one user, beside the same 100 replies without the
//   cookies from a site without the fault: the program's peak memory (RSS) above what it held
//   before (aim: at most 36 MB, three times a full store of 3000 cookies of 4 KB).
#include "BenchMemory.h"
#include "BenchSite.h"
#include "BenchTiming.h"
#include "LivePorts.h"
#include "platform/CookieStore.h"
#include "platform/NetworkExchange.h"
#include "platform/TransferChannel.h"

#include <QCoreApplication>
#include <malloc.h>

namespace {

constexpr qint64 kCap = kSiteTextCapBytes;
constexpr int kRuns = 9;
constexpr int kCookieRuns = 5;
constexpr int kCookieReplies = 100;
const QString kUser = QStringLiteral("benchuser");
const QString kItem = QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1");

struct Reader : LivePorts {
    TransferChannel channel{session};
    int failures = 0;

    Reader() { channel.setReplyCap(kCap); }

    // One GET of url as kUser; counted as a failure unless it ends with expectCode.
    void read(const QString& url, int expectCode) {
        if (!channel.get(url, kUser)) {
            ++failures;
            return;
        }
        pump.waitUntil([this] { return !channel.stillExecuting(); }, 120'000);
        if (channel.responseCode() != expectCode) {
            ++failures;
            fprintf(stderr, "%s: %d\n", qPrintable(url), channel.responseCode());
        }
    }
};

void BM_EmptyPieces(benchmark::State& state) {
    BenchSite site;
    if (!startFaultySite(state, site, QStringLiteral(TQ_MOCKSITE),
                         {QStringLiteral("item=emptygzip"), QStringLiteral("listings=emptydeflate"),
                          QStringLiteral("time=nested:%1").arg(kCap)}))
        return;
    Reader reader;
    const QString base = site.baseUrl();
    const QString gzip = base + kItem;
    const QString deflate = base + QStringLiteral("/ws/eBayISAPI.dll?ViewSellersOtherItems&userid=seller");
    const QString ordinary = base + QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow");
    // Warm: the connection and both sides' allocators.
    reader.read(gzip, InetError::ReplyTooLarge);
    reader.read(deflate, InetError::ReplyTooLarge);
    reader.read(ordinary, InetError::None);
    struct Row {
        const char* name;
        QString url;
    };
    const Row rows[] = {{"empty_gzip_members", gzip}, {"empty_deflate_blocks", deflate}};
    for (auto _ : state) {
        for (const Row& row : rows) {
            const std::string name = row.name;
            const Samples t = interleaved(
                state, kRuns, name, [&] { reader.read(row.url, InetError::ReplyTooLarge); },
                name + "_baseline_4MB_body", [&] { reader.read(ordinary, InetError::None); });
            // What the hostile read took beyond reading 4 MB.
            state.counters[name + "_past_4MB_median_ms"] = Spread::of(t.a).median - Spread::of(t.b).median;
        }
    }
    state.counters["aim_past_4MB_ms_at_most"] = 1000;
    if (reader.failures) state.SkipWithError("a read did not end as it should");
    state.SetLabel(
        "empty gzip members and deflate blocks without end, each beside an ordinary 4 MB body (ms)");
}

void BM_HostileCookies(benchmark::State& state) {
    BenchSite hostile;
    BenchSite plain;
    if (!startFaultySite(state, hostile, QStringLiteral(TQ_MOCKSITE),
                         {QStringLiteral("item=cookies:95:1024")}) ||
        !startFaultySite(state, plain, QStringLiteral(TQ_MOCKSITE), {}))
        return;
    if (!resetPeak() || statusBytes("VmHWM") < 0) {
        state.SkipWithError("no peak memory count in /proc/self");
        return;
    }
    Reader reader;
    // 100 replies for the user, from a store emptied first; the peak above the start, in MB.
    const auto round = [&](const BenchSite& site) {
        reader.session.clearCookies(kUser);
        malloc_trim(0);
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        for (int i = 0; i < kCookieReplies; ++i)
            reader.read(site.baseUrl() + kItem, InetError::None);
        return double(statusBytes("VmHWM") - before) / (1024.0 * 1024.0);
    };
    round(hostile);
    round(plain);
    std::vector<double> memHostile, memPlain;
    qsizetype kept = 0;
    for (auto _ : state) {
        interleaved(
            state, kCookieRuns, "hostile_cookies_100_replies",
            [&] {
                memHostile.push_back(round(hostile));
                kept = reader.session.cookiesOf(kUser).size();
            },
            "baseline_100_replies", [&] { memPlain.push_back(round(plain)); });
    }
    reportSpread(state, "hostile_cookies_peak_MB", Spread::of(memHostile));
    reportSpread(state, "baseline_peak_MB", Spread::of(memPlain));
    state.counters["cookies_kept"] = double(kept);
    state.counters["aim_peak_MB_at_most"] =
        3.0 * CookieStore::kMaxCookies * CookieStore::kMaxCookieBytes / (1024.0 * 1024.0);
    if (reader.failures) state.SkipWithError("a read did not end as it should");
    state.SetLabel("100 replies of 95 cookies of 1 KB beside 100 replies without them (ms, peak MB)");
}

} // namespace

BENCHMARK(BM_EmptyPieces)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileCookies)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
