// The idle program: 200 tracked items, the 250 ms scheduler and the one-second tick on the pump,
// driven from the Qt event loop as the program drives them; once alone and once with its main
// window shown over the items, on an X server (the session's, else an Xvfb of its own), where
// each repaint is a round trip. CPU time and wake-ups (voluntary context switches of all
// threads) per second, beside a bare Qt event loop with a 250 ms and a 1 s timer that do nothing
// (the least an idle program with these ticks must wake for) and, for the window, beside a bare
// window whose label changes each second as the program's clock does. The contenders alternate
// in short turns (A B A B ...), a minute each in all.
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
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTurnMs = 10'000;
constexpr int kTurns = 6;

struct Usage {
    double cpuSec = 0;
    double switches = 0;
    static Usage now() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        Usage u;
        u.cpuSec = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        // Voluntary switches: each is a thread going to sleep, so the next event wakes it.
        u.switches = double(r.ru_nvcsw);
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

// One contender of an interleaved run: started before its turn, stopped after it.
struct Contender {
    std::string name;
    std::function<void()> start, stop;
    std::vector<double> cpuPercent, wakeupsPerS;
};

// A bare loop's two timers, doing nothing: the least an idle program with these ticks wakes for.
struct BareLoop {
    QTimer quarter, second;
    BareLoop() {
        quarter.setTimerType(Qt::PreciseTimer);
        QObject::connect(&quarter, &QTimer::timeout, [] {});
        QObject::connect(&second, &QTimer::timeout, [] {});
    }
    void start() {
        quarter.start(250);
        second.start(1000);
    }
    void stop() {
        quarter.stop();
        second.stop();
    }
};

// A bare window whose label shows the time, changed each second, beside the bare loop's timers.
struct BareWindow {
    BareLoop loop;
    QLabel label;
    QTimer clock;
    BareWindow() {
        label.setWindowTitle(QStringLiteral("bare window"));
        label.setMinimumSize(300, 60);
        label.setText(QStringLiteral("00:00:00 PM"));
        QObject::connect(&clock, &QTimer::timeout, &label, [this] {
            label.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss AP")));
        });
    }
    void start() {
        loop.start();
        clock.start(1000);
    }
    void stop() {
        loop.stop();
        clock.stop();
    }
};

// Each contender's turns in turn (A B A B ...), so all see the same disturbances.
void interleave(std::vector<Contender>& all) {
    for (int turn = 0; turn < kTurns; ++turn)
        for (Contender& c : all) {
            c.start();
            const Usage u0 = Usage::now();
            runFor(kTurnMs);
            const Usage u1 = Usage::now();
            c.stop();
            const double secs = kTurnMs / 1000.0;
            c.cpuPercent.push_back(100.0 * (u1.cpuSec - u0.cpuSec) / secs);
            c.wakeupsPerS.push_back((u1.switches - u0.switches) / secs);
        }
}

double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Each contender's figures, and the first's wake-ups as a ratio of each other's.
void report(benchmark::State& state, const std::vector<Contender>& all) {
    for (const Contender& c : all) {
        reportSpread(state, c.name + "_wakeups_per_s", Spread::of(c.wakeupsPerS));
        reportSpread(state, c.name + "_cpu_percent", Spread::of(c.cpuPercent));
        std::printf("  %-12s wake-ups/s %s   cpu %% %s\n", c.name.c_str(),
                    spreadText(Spread::of(c.wakeupsPerS), 6, 2).c_str(),
                    spreadText(Spread::of(c.cpuPercent), 6, 3).c_str());
    }
    const Contender& first = all.front();
    for (size_t i = 1; i < all.size(); ++i) {
        const double ratio = sum(first.wakeupsPerS) / std::max(1.0, sum(all[i].wakeupsPerS));
        state.counters[first.name + "_per_" + all[i].name] = ratio;
        std::printf("  %s wake-ups / %s wake-ups: %.2fx\n", first.name.c_str(), all[i].name.c_str(), ratio);
    }
    std::fflush(stdout);
}

void BM_Idle(benchmark::State& state) {
    Program program;
    BareLoop bare;
    std::vector<Contender> all{{"program", [&] { program.start(); }, [&] { program.stop(); }, {}, {}},
                               {"bare_loop", [&] { bare.start(); }, [&] { bare.stop(); }, {}, {}}};
    for (auto _ : state)
        interleave(all);
    report(state, all);
    state.SetLabel("idle program (200 items) beside a bare loop with the same two timers, 60 s each");
}

// The same with the main window shown over the items: what the window adds to the engine's
// wake-ups. The aim: at most 1.1 times a bare window's, whose label changes as the clock's does.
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
    BareLoop bare;
    BareWindow bareWindow;
    window.show();
    bareWindow.label.show();
    QElapsedTimer t;
    t.start();
    const auto exposed = [](QWidget& w) { return w.windowHandle() && w.windowHandle()->isExposed(); };
    while (!(exposed(window) && exposed(bareWindow.label)) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Load_ItemGrid(*program.ctx);
    QCoreApplication::processEvents();
    std::vector<Contender> all{
        {"window", [&] { program.start(); }, [&] { program.stop(); }, {}, {}},
        {"bare_loop", [&] { bare.start(); }, [&] { bare.stop(); }, {}, {}},
        {"bare_window", [&] { bareWindow.start(); }, [&] { bareWindow.stop(); }, {}, {}}};
    for (auto _ : state)
        interleave(all);
    report(state, all);
    state.SetLabel(
        "idle program with its window (200 items) beside a bare loop and a bare window, 60 s each");
    program.ctx->ports.mainWindow = nullptr;
}

// An X server of our own when the session has none: Xvfb on a free display, which it names.
struct OwnXServer {
    pid_t pid = -1;
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const QByteArray program = QFile::encodeName(xvfb);
        const QByteArray fd = QByteArray::number(fds[1]);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            ::execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            return false;
        }
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty()) return false;
        qputenv("DISPLAY", ":" + number.trimmed());
        return true;
    }
    ~OwnXServer() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleWithWindow)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // The windows' cost is the X server's round trips: offscreen would hide it.
    OwnXServer own;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !own.start()) {
        std::fprintf(stderr, "bench_idle: no X server: DISPLAY is unset and Xvfb could not be started\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::printf("bench_idle: on the X server %s%s\n", qgetenv("DISPLAY").constData(),
                own.pid > 0 ? " (an Xvfb of its own)" : " (the session's)");
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = runBenchmarks(argc, argv);
    }
    return rc;
}
