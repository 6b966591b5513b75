// The idle program: 200 tracked items, the 250 ms scheduler and the one-second tick on the pump,
// driven from the Qt event loop as the program drives them; once alone and once with its main
// window shown (offscreen) over the items. CPU time and wake-ups (voluntary context switches)
// per second, beside a bare Qt event loop with a 250 ms and a 1 s timer that do nothing (the
// least an idle program with these ticks must wake for). The two alternate in half-minute
// turns, a minute each in all.
#include "BenchTiming.h"
#include "Context.h"
#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"
#include "items/ItemGrid.h"
#include "items/RemainingTime.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "platform/ui/PumpDriver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kTurnMs = 30'000;
constexpr int kTurns = 2;

struct Usage {
    double cpuSec = 0;
    double switches = 0;
    static Usage now() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        Usage u;
        u.cpuSec = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        u.switches = double(r.ru_nvcsw + r.ru_nivcsw);
        return u;
    }
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Program {
    QTemporaryDir dir;
    SystemClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    StatusLine status;
    TimeLocale timeLocale{QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;
    std::unique_ptr<PumpDriver> driver;

    Program() {
        Ports ports;
        ports.clock = &clock;
        ports.pump = &pump;
        ports.settings = &settings;
        ports.status = &status;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        const qint64 now = clock.nowUtcMs();
        ctx->items.AucItems.resize(201);
        for (int i = 1; i <= 200; ++i) {
            AuctionItem& it = ctx->items.AucItems[i];
            it.ItemNum = QString::number(5000000 + i);
            it.EndTime = General::FormatItemEndTime(*ctx, now + 86'400'000LL + i * 60'000LL);
            it.BidLead = i % 2 ? 10 : 0;
            it.MaxBid = QStringLiteral("5.00");
            if (i % 10 == 0) it.AlarmValue = QStringLiteral("1284");
        }
        ctx->items.ItemCount = 200;
        driver = std::make_unique<PumpDriver>(pump);
    }
    void start() {
        Scheduler::openTimers(*ctx);
        DisplayTime::openTimer(*ctx);
        driver->start();
    }
    void stop() {
        driver->stop();
        ctx->bidding.ScanItems.reset();
        ctx->bidding.RequestHandler.reset();
        ctx->main.DisplayTime.reset();
    }
};

// The program's turns beside the bare loop's, interleaved.
void compare(benchmark::State& state, Program& program, const char* label) {
    Usage a, b;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            program.start();
            Usage u0 = Usage::now();
            runFor(kTurnMs);
            Usage u1 = Usage::now();
            program.stop();
            a.cpuSec += u1.cpuSec - u0.cpuSec;
            a.switches += u1.switches - u0.switches;

            QTimer quarter, second;
            quarter.setTimerType(Qt::PreciseTimer);
            QObject::connect(&quarter, &QTimer::timeout, [] {});
            QObject::connect(&second, &QTimer::timeout, [] {});
            quarter.start(250);
            second.start(1000);
            u0 = Usage::now();
            runFor(kTurnMs);
            u1 = Usage::now();
            quarter.stop();
            second.stop();
            b.cpuSec += u1.cpuSec - u0.cpuSec;
            b.switches += u1.switches - u0.switches;
        }
    }
    const double secs = double(kTurnMs) * kTurns / 1000.0;
    state.counters["idle_cpu_percent"] = 100.0 * a.cpuSec / secs;
    state.counters["idle_wakeups_per_s"] = a.switches / secs;
    state.counters["baseline_cpu_percent"] = 100.0 * b.cpuSec / secs;
    state.counters["baseline_wakeups_per_s"] = b.switches / secs;
    state.SetLabel(label);
}

void BM_Idle(benchmark::State& state) {
    Program program;
    compare(state, program,
            "idle program (200 items) beside a bare loop with the same two timers, 60 s each");
}

// The same with the main window shown over the items: what the window adds to the engine's
// wake-ups (the aim: at most 1.3 times the bare loop's).
void BM_IdleWithWindow(benchmark::State& state) {
    Program program;
    MenuArray& menu = program.ctx->main.MnuSubSelectAucCat;
    menu.create(1);
    menu.setCaption(1, QStringLiteral("General"));
    program.ctx->items.CurCategory = 1;
    for (int i = 1; i <= 200; ++i)
        program.ctx->items.AucItems[i].Category = QStringLiteral("General");
    TrayIcon tray;
    MainWindow window(*program.ctx, tray);
    program.ctx->ports.mainWindow = &window;
    window.show();
    QElapsedTimer t;
    t.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Load_ItemGrid(*program.ctx);
    QCoreApplication::processEvents();
    compare(state, program, "idle program with its window (200 items) beside a bare loop, 60 s each");
    program.ctx->ports.mainWindow = nullptr;
}

} // namespace

BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleWithWindow)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
