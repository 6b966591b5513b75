// A refresh of 200, 1,000 and 5,000 items through the real main window (offscreen, the grid shown
// and following the refresh), beside the same refresh on a context without a window, a bare Qt
// client loop (one QNetworkAccessManager fetching the same pages one after the other) and curl,
// all from the local site in its own process. The four alternate run by run.
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "ListEngine.h"
#include "OperationLog.h"
#include "items/AddItem.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "items/ui/PaintPacer.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWindow>
#include <memory>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TQ_CALLGRIND 1
#endif

namespace {

constexpr int kSiteItems = 5000;
constexpr int kRuns = 5;

// A program context on the site with count items in "General"; with a window, the real main
// window shows them in its grid.
struct Live : ListEngine {
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<MainWindow> window;

    Live(const QString& baseUrl, int count, bool withWindow) : ListEngine(baseUrl, count) {
        MenuArray& menu = ctx->main.MnuSubSelectAucCat;
        menu.create(1);
        menu.setCaption(1, QStringLiteral("General"));
        ctx->items.CurCategory = 1;
        if (withWindow) {
            tray = std::make_unique<TrayIcon>();
            window = std::make_unique<MainWindow>(*ctx, *tray);
            ctx->ports.mainWindow = window.get();
            window->show();
            QElapsedTimer t;
            t.start();
            while (!(window->windowHandle() && window->windowHandle()->isExposed()) && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        Load_ItemGrid(*ctx);
        QCoreApplication::processEvents();
    }

    void refresh() {
        ctx->items.ManualUpdate = true;
        PageChannel::reserveRun(*ctx);
        UpdateItems(*ctx);
        // What the window still owes the eye is part of the refresh.
        if (window) QCoreApplication::processEvents();
    }
    bool completed() const { return status.text() == QLatin1String("Update Completed....."); }
    QStringList urls() const {
        QStringList out;
        for (int i = 1; i <= ctx->items.ItemCount; ++i)
            out << ItemPageUrl(*ctx, ctx->items.AucItems[i].ItemNum);
        return out;
    }
};

// The least a Qt client does for the same pages: one manager, one request after the other,
// the whole body read.
struct BareQt {
    QNetworkAccessManager manager;
    qint64 bytes = 0;
    void fetch(const QStringList& urls) {
        bytes = 0;
        QEventLoop loop;
        for (const QString& u : urls) {
            QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(u)));
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            bytes += reply->readAll().size();
            reply->deleteLater();
        }
    }
};

// Under callgrind (valgrind --tool=callgrind --collect-atstart=no) each timed call is also
// counted in instructions, one dump per call named after it: a second measure that the load of
// the machine does not move.
bool underCallgrind() {
#ifdef TQ_CALLGRIND
    return RUNNING_ON_VALGRIND;
#else
    return false;
#endif
}

double msOf(const char* name, const std::function<void()>& f) {
    QElapsedTimer t;
    const bool counted = underCallgrind();
#ifdef TQ_CALLGRIND
    if (counted) CALLGRIND_TOGGLE_COLLECT;
#endif
    t.start();
    f();
    const double ms = double(t.nsecsElapsed()) / 1e6;
#ifdef TQ_CALLGRIND
    if (counted) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(name);
    }
#else
    Q_UNUSED(name);
    Q_UNUSED(counted);
#endif
    return ms;
}

void BM_RefreshWindow(benchmark::State& state) {
    const int count = int(state.range(0));
    LampSite site;
    if (!site.start(QStringLiteral(TQ_MOCKSITE), kSiteItems)) {
        state.SkipWithError("tq-mocksite did not start");
        return;
    }
    Live shown(site.baseUrl(), count, true);
    Live bare(site.baseUrl(), count, false);
    const QStringList urls = bare.urls();
    BareQt qt;
    QTemporaryFile list;
    std::vector<double> tWindow, tNoGrid, tQt, tCurl;
    bool allCompleted = true;
    // One round of each first, so connections and caches are warm for all four.
    shown.refresh();
    bare.refresh();
    qt.fetch(urls);
    curlFetch(urls, list);
    const int runs = underCallgrind() ? 1 : kRuns;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            tWindow.push_back(msOf("window", [&] { shown.refresh(); }));
            allCompleted = allCompleted && shown.completed();
            tNoGrid.push_back(msOf("nogrid", [&] { bare.refresh(); }));
            allCompleted = allCompleted && bare.completed();
            tQt.push_back(msOf("bareqt", [&] { qt.fetch(urls); }));
            tCurl.push_back(msOf("curl", [&] { curlFetch(urls, list); }));
        }
    }
    if (!allCompleted) state.SkipWithError("a refresh did not complete");
    const Spread w = Spread::of(tWindow), g = Spread::of(tNoGrid), q = Spread::of(tQt), c = Spread::of(tCurl);
    reportSpread(state, "window_ms", w);
    reportSpread(state, "nogrid_ms", g);
    reportSpread(state, "bareqt_ms", q);
    reportSpread(state, "curl_ms", c);
    state.counters["window_per_bareqt"] = w.median / q.median;
    state.counters["window_per_nogrid"] = w.median / g.median;
    state.counters["nogrid_per_bareqt"] = g.median / q.median;
    state.counters["window_per_curl"] = w.median / c.median;
    if (auto* pacer = shown.window->findChild<PaintPacer*>()) {
        state.counters["paints"] = pacer->painted();
        state.counters["paints_put_off"] = pacer->deferred();
    }
    state.counters["items"] = count;
    state.SetLabel("medians of 5 interleaved runs; aims: window <= 2x bare Qt, window <= 1.3x no grid");
}

} // namespace

BENCHMARK(BM_RefreshWindow)->Arg(200)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
