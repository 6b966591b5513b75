#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs the benchmarks the command line names (all by default), as BENCHMARK_MAIN does. argc is
// the caller's own, so a QCoreApplication built on it sees the arguments the library left.
int runBenchmarks(int& argc, char** argv);

// Median wall time of runs calls of f, in nanoseconds.
template <typename F> double medianNs(F f, int runs = 21) {
    std::vector<qint64> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(timer.nsecsElapsed());
    }
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return double(t[t.size() / 2]);
}

// Wall time of one call of f, in milliseconds.
double timeMs(const std::function<void()>& f);

// Minimum, median, quantile and maximum of a sample.
struct Spread {
    double min = 0, median = 0, p95 = 0, max = 0;
    static Spread of(std::vector<double> v);
};

// "min %W.Pf  median %W.Pf  max %W.Pf" of a spread: the figures the printing benches put
// beside a baseline's.
std::string spreadText(const Spread& s, int width, int precision);

// Puts a figure's min, median and max (and its 95% quantile when asked) into the benchmark's
// counters, so they print on one line beside the baseline's: name_min<unit>, name_median<unit>, ...
enum class WithP95 { No, Yes };
void reportSpread(benchmark::State& state, const std::string& name, const Spread& s,
                  const std::string& unit = {}, WithP95 p95 = WithP95::No);

// The two samples of an interleaved run, in milliseconds.
struct Samples {
    std::vector<double> a, b;
};

// Times a and b alternately (a b a b ...), runs times each, so both see the same disturbances;
// between runs after each call.
Samples interleavedMs(int runs, const std::function<void()>& a, const std::function<void()>& b,
                      const std::function<void()>& between = {});

// The same, reporting both spreads under the names given (name_ms_min, ...).
Samples interleaved(benchmark::State& state, int runs, const std::string& nameA,
                    const std::function<void()>& a, const std::string& nameB, const std::function<void()>& b,
                    const std::function<void()>& between = {});

// Processes that keep a core each busy, started and ended by their process ids.
struct Burners {
    std::vector<std::unique_ptr<QProcess>> procs;
    explicit Burners(int n) {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            p->waitForStarted(2000);
            procs.push_back(std::move(p));
        }
    }
    ~Burners() {
        for (auto& p : procs) {
            if (const qint64 pid = p->processId(); pid > 0) ::kill(pid_t(pid), SIGKILL);
            p->waitForFinished(2000);
        }
    }
};
