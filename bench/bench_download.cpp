// The download of a 20 MB payload file through the download window's reading (DL_StateChanged:
// headers, then the body in 1024-byte chunks with events between them, into the program folder)
// from the local site in its own process, beside curl fetching the same file into a file; the
// two alternate run by run (download, curl, download, curl, ...).
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "LivePorts.h"
#include "platform/TransferChannel.h"
#include "site/SiteHosts.h"
#include "update/DownLoader.h"
#include "update/UpdateFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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
        UpdateState& u = ctx->update;
        loader->CurFile = kName;
        loader->CurFileIndex = 0;
        u.DLFileSize = 0;
        u.DLFileDone = false;
        if (!loader->DL().get(UpdateFolder::fileUrl(*ctx, kName))) return false;
        if (!pump.waitUntil([&u] { return u.DLFileDone; }, 60'000)) return false;
        return QFileInfo(program.filePath(QStringLiteral("UpdateFile0.dat"))).size() == kPayloadBytes;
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

} // namespace

BENCHMARK(BM_PayloadDownload)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
