// The download of a 20 MB payload file through the download window's reading (DL_StateChanged:
// headers, then the body in 1024-byte chunks with events between them, into the program folder)
// from the local site in its own process, beside curl fetching the same file into a file; the
// two alternate run by run (download, curl, download, curl, ...).
//
// The download window's memory while it fetches the updater: a 400 MB "Swapstep.exe" beside a
// 1 KB one, each from a local site of its own in its own process, each refused for its signature
// once it is whole; the two alternate run by run.
#include "BenchMemory.h"
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "LivePorts.h"
#include "TestSigner.h"
#include "platform/NetworkExchange.h"
#include "platform/TransferChannel.h"
#include "site/SiteHosts.h"
#include "update/DownLoader.h"
#include "update/UpdateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr qint64 kPayloadBytes = 20LL * 1024 * 1024;
const QString kName = QStringLiteral("payload.bin");

struct Live : LivePorts {
    QTemporaryDir program;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<DownLoader> loader;

    explicit Live(const QString& baseUrl) {
        ctx = std::make_unique<Context>(ports(), Paths(program.path()));
        SiteHosts::setAddress(*ctx, SiteHost::UpdateServer, baseUrl);
        ctx->update.UpdateDataText =
            QStringLiteral("x\r\n\r\nTesquil_120\r\n1\r\n") + kName + QStringLiteral("\r\n\\x");
        loader = std::make_unique<DownLoader>(*ctx);
        loader->Form_Load();
    }
    // One payload file, as the patch download asks for it and waits.
    bool download() {
        return loader->fetchPayload(0) == DownLoader::PayloadFetch::Done && !ctx->update.DLCancelled &&
               QFileInfo(program.filePath(QStringLiteral("UpdateFile0.dat"))).size() == kPayloadBytes;
    }
};

void curlFetch(const QString& url, const QString& out) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, url});
    curl.waitForFinished(-1);
}

void BM_PayloadDownload(benchmark::State& state) {
    QTemporaryDir folder;
    {
        QFile f(folder.filePath(kName));
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no update folder");
            return;
        }
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 7919) >> 3);
        for (qint64 n = 0; n < kPayloadBytes; n += block.size())
            f.write(block);
    }
    BenchSite site;
    if (!site.start(QStringLiteral(TQ_MOCKSITE),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                     QStringLiteral("--updates"), folder.path()},
                    1, 10000)) {
        state.SkipWithError("tq-mocksite did not start");
        return;
    }
    Live live(site.baseUrl());
    const QString url = UpdateFolder::fileUrl(*live.ctx, kName);
    const QString curlOut = live.program.filePath(QStringLiteral("curl.bin"));
    bool allStored = true;
    for (auto _ : state) {
        const Samples t = interleaved(
            state, 7, "download", [&] { allStored = live.download() && allStored; }, "baseline_curl",
            [&] { curlFetch(url, curlOut); });
        // Rates in MB/s from the same runs (min rate from the slowest run).
        const double mb = double(kPayloadBytes) / (1024.0 * 1024.0);
        const Spread a = Spread::of(t.a), b = Spread::of(t.b);
        state.counters["download_MBps_median"] = mb / (a.median / 1000.0);
        state.counters["baseline_curl_MBps_median"] = mb / (b.median / 1000.0);
        state.counters["rate_vs_curl"] = b.median / a.median;
    }
    if (!allStored) state.SkipWithError("a download was not stored whole");
    state.SetLabel("ms per 20 MB payload file beside curl fetching the same file");
}

constexpr qint64 kLargeUpdater = 400LL * 1024 * 1024;
constexpr qint64 kSmallUpdater = 1024;
const QString kVersion = QStringLiteral("2.0.0.10");
// A patch with the updater's mark whose one file, the program, the site does not have: the
// download ends there, after the updater was fetched and checked.
const QByteArray kDescription = "http://127.0.0.1/<UPUEXE>\r\nBench.\r\nTesquil_120\r\n1\r\n"
                                "Tesquil_120\r\n\\Tesquil_120";

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// An update folder with a "Swapstep.exe" of `size` bytes (sparse) signed for other bytes.
struct UpdaterSite {
    QTemporaryDir folder;
    BenchSite site;
    bool start(const TestSigner& signer, qint64 size) {
        const QString updater = folder.filePath(QStringLiteral("Swapstep.exe"));
        if (!writeFile(folder.filePath(QStringLiteral("UpdateData.dat.minisig")),
                       signer.signFor(kDescription, QStringLiteral("UpdateData.dat"), kVersion)) ||
            !writeFile(updater + QStringLiteral(".minisig"),
                       signer.signFor("other bytes", QStringLiteral("Swapstep"), kVersion)) ||
            !writeFile(updater, "#!/bin/sh\n") || !QFile::resize(updater, size))
            return false;
        return site.start(QStringLiteral(TQ_MOCKSITE),
                          {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                           QStringLiteral("--updates"), folder.path()},
                          1, 10000);
    }
};

struct UpdaterLive : LivePorts {
    QTemporaryDir program;
    TestSigner signer;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<DownLoader> loader;
    int failures = 0;

    UpdaterLive() {
        ctx = std::make_unique<Context>(ports(), Paths(program.path()));
        ctx->update.UpdatePublicKey = signer.publicKey();
        ctx->main.NewVersion = kVersion;
        ctx->update.UpdateDataBytes = kDescription;
        ctx->update.UpdateDataText = QString::fromLatin1(kDescription);
        // A large updater takes its time on a loaded machine; silence still ends it.
        ExchangeLimits limits = session.limits();
        limits.exchangeLimitMs = 600'000;
        session.setLimits(limits);
        loader = std::make_unique<DownLoader>(*ctx);
        // The download fails at the missing program and waits for Cancel: the user gives it.
        QObject::connect(&status, &StatusLine::changed, loader.get(), [this](const QString& text) {
            if (text == QLatin1String("Update Error! Update Cancelled!"))
                QTimer::singleShot(0, loader.get(), [this] { loader->CancelDL_Click(); });
        });
    }
    // One Update from the site: the peak memory above what the process held before, in MB.
    double update(const QString& baseUrl) {
        SiteHosts::setAddress(*ctx, SiteHost::UpdateServer, baseUrl);
        loader->Form_Load();
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        loader->Update_Click();
        const double peakMb = double(statusBytes("VmHWM") - before) / (1024.0 * 1024.0);
        // Cancelled at the missing program, the refused updater gone, none put in place.
        if (!ctx->update.DLCancelled ||
            !QDir(program.path()).entryList({QStringLiteral("Swapstep*")}).isEmpty())
            ++failures;
        return peakMb;
    }
};

void BM_UpdaterMemory(benchmark::State& state) {
    UpdaterLive live;
    UpdaterSite large, small;
    if (!large.start(live.signer, kLargeUpdater) || !small.start(live.signer, kSmallUpdater)) {
        state.SkipWithError("tq-mocksite did not start");
        return;
    }
    if (!resetPeak() || statusBytes("VmHWM") < 0) {
        state.SkipWithError("no peak memory count in /proc/self");
        return;
    }
    // A first run of each, so the connections and the allocator are warm for both; its peak is
    // what the fetch costs a process that has not fetched an updater before.
    state.counters["updater_400MB_first_peak_MB"] = live.update(large.site.baseUrl());
    state.counters["baseline_updater_1KB_first_peak_MB"] = live.update(small.site.baseUrl());
    std::vector<double> memLarge, memSmall;
    for (auto _ : state) {
        const Samples t = interleaved(
            state, 5, "updater_400MB", [&] { memLarge.push_back(live.update(large.site.baseUrl())); },
            "baseline_updater_1KB", [&] { memSmall.push_back(live.update(small.site.baseUrl())); });
        (void)t;
    }
    const Spread a = Spread::of(memLarge), b = Spread::of(memSmall);
    reportSpread(state, "updater_400MB_peak_MB", a);
    reportSpread(state, "baseline_updater_1KB_peak_MB", b);
    state.counters["median_above_1KB_MB"] = a.median - b.median;
    state.counters["max_above_1KB_MB"] = a.max - b.min;
    if (live.failures) state.SkipWithError("an update did not end as it should");
    state.SetLabel("the download window fetching a 400 MB Swapstep.exe beside a 1 KB one (ms, peak MB)");
}

} // namespace

BENCHMARK(BM_PayloadDownload)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_UpdaterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
