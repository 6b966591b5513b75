// A refresh of 200 and of 1,000 items from the local site running in its own process
// (tq-mocksite), beside curl fetching the same pages one after another from the same site; the
// two alternate run by run (refresh, curl, refresh, curl, ...).
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "ListEngine.h"
#include "OperationLog.h"
#include "items/GeneralTime.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <memory>

namespace {

constexpr int kSiteItems = 1000;

struct Live : ListEngine {
    QStringList urls;

    Live(const QString& baseUrl, int count) : ListEngine(baseUrl, count) {
        MenuArray& menu = ctx->main.MnuSubSelectAucCat;
        menu.create(1);
        menu.setCaption(0, QStringLiteral("General"));
        for (int i = 1; i <= count; ++i)
            urls << SiteHosts::url(*ctx, SiteHost::ItemPage,
                                   QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") +
                                       ctx->items.AucItems[i].ItemNum);
    }

    void refresh() {
        PageChannel::reserveRun(*ctx);
        UpdateItems(*ctx);
    }
    // The page channel alone, fetching the same pages without reading them.
    void fetchOnly() {
        for (const QString& u : urls)
            PageChannel::fetch(*ctx, PageRequest(u));
    }
    bool completed() const { return status.text() == QLatin1String("Update Completed....."); }
};

void BM_Refresh(benchmark::State& state) {
    const int count = int(state.range(0));
    LampSite site;
    if (!site.start(QStringLiteral(TQ_MOCKSITE), kSiteItems)) {
        state.SkipWithError("tq-mocksite did not start");
        return;
    }
    Live s(site.baseUrl(), count);
    QTemporaryFile list;
    bool allCompleted = true;
    for (auto _ : state) {
        interleaved(
            state, 5, "refresh",
            [&] {
                s.refresh();
                allCompleted = allCompleted && s.completed();
            },
            "baseline_curl", [&] { curlFetch(s.urls, list); });
    }
    if (!allCompleted) state.SkipWithError("a refresh did not complete");
    // Where the time goes: the page channel alone on the same pages, once after the pairs.
    QElapsedTimer t;
    t.start();
    s.fetchOnly();
    state.counters["channel_only_ms"] = double(t.elapsed());
    state.counters["items"] = count;
    state.SetLabel("ms per refresh of all items beside curl fetching the same pages");
}

} // namespace

BENCHMARK(BM_Refresh)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
