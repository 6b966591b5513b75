// Items per second refreshing 200 items from the local site, beside curl fetching the same 200
// pages one after another in the same run.
#include "LocalSite.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "items/RemainingTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

namespace {
constexpr int kItems = 200;

struct Setup {
    Setup() {
        QDir(site.t.programDir()).mkpath(QStringLiteral("Saved Items"));
        const qint64 end = site.clock.nowUtcMs() + 3600 * 1000;
        for (int i = 0; i < kItems; ++i) {
            MockAuction a;
            a.item = QString::number(7000000 + i);
            a.title = QStringLiteral("Brass lamp number ") + QString::number(i);
            a.seller = QStringLiteral("seller");
            a.endUtcMs = end + i * 1000;
            site.site.addAuction(a);
            AuctionItem it;
            it.ItemNum = a.item;
            it.EndTime = General::FormatItemEndTime(site.ctx(), a.endUtcMs);
            it.ChangeFlags = QStringLiteral("0");
            it.Qty = QStringLiteral("1");
            site.items().AucItems.append(it);
            urls << site.site.baseUrl() +
                        QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") + a.item;
        }
        site.items().ItemCount = qint16(kItems);
        Save_Auction_Items(site.ctx(), false);
    }

    // curl fetching the same pages one after another; the site answers while we wait.
    double curlSeconds() {
        QTemporaryFile list;
        list.open();
        for (const QString& u : urls)
            list.write(("url = \"" + u + "\"\noutput = \"/dev/null\"\n").toUtf8());
        list.flush();
        QProcess curl;
        QElapsedTimer timer;
        timer.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-K"), list.fileName()});
        while (!curl.waitForFinished(1))
            QCoreApplication::processEvents();
        return timer.nsecsElapsed() / 1e9;
    }

    LocalSite site;
    QStringList urls;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_RefreshItems(benchmark::State& state) {
    Setup& s = setup();
    const double curl = s.curlSeconds();
    s.site.site.clearLog();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        s.site.ctx().items.ManualUpdate = true;
        UpdateItems(s.site.ctx());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["items_per_s"] =
        benchmark::Counter(kItems * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["curl_items_per_s"] = kItems / curl;
    // Pages the site served per run: every item must have been fetched.
    state.counters["pages_per_run"] =
        double(s.site.site.requests(MockPage::ViewItem).size()) / double(state.iterations());
}
} // namespace

BENCHMARK(BM_RefreshItems)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
