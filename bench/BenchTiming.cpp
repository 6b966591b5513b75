/*
 * Runs the benchmarks and turns repeated wall-clock timings into a few figures. Two callables are
 * timed in turns, each sample is reduced to a spread, and the spread goes into the benchmark's
 * counters or a line of text. Nothing is kept here between calls.
 */
#include "BenchTiming.h"

#include <cmath>

int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the library's own flags out of argv, so any argument still left
    // ends the run with 1 before a benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

double timeMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

Spread Spread::of(std::vector<double> v) {
    Spread s;
    // An empty sample gives all zeros; going on would wrap size() - 1 and read a missing front().
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        // Nearest rank, without averaging: for 4 values the median is at 0.5 * 3 = 1.5, rounded to
        // index 2, the upper middle one.
        return v[std::min(v.size() - 1, size_t(std::lround(q * double(v.size() - 1))))];
    };
    s.min = v.front();
    s.median = at(0.5);
    s.p95 = at(0.95);
    s.max = v.back();
    return s;
}

std::string spreadText(const Spread& s, int width, int precision) {
    char text[128];
    std::snprintf(text, sizeof text, "min %*.*f  median %*.*f  max %*.*f", width, precision, s.min, width,
                  precision, s.median, width, precision, s.max);
    return text;
}

void reportSpread(benchmark::State& state, const std::string& name, const Spread& s, const std::string& unit,
                  WithP95 p95) {
    state.counters[name + "_min" + unit] = s.min;
    state.counters[name + "_median" + unit] = s.median;
    if (p95 == WithP95::Yes) state.counters[name + "_p95" + unit] = s.p95;
    state.counters[name + "_max" + unit] = s.max;
}

Samples interleavedMs(int runs, const std::function<void()>& a, const std::function<void()>& b,
                      const std::function<void()>& between) {
    Samples t;
    for (int i = 0; i < runs; ++i) {
        t.a.push_back(timeMs(a));
        // Runs outside both timings, so it can restore state that a call used up; an empty
        // function would throw if called.
        if (between) between();
        t.b.push_back(timeMs(b));
        if (between) between();
    }
    return t;
}

Samples interleaved(benchmark::State& state, int runs, const std::string& nameA,
                    const std::function<void()>& a, const std::string& nameB, const std::function<void()>& b,
                    const std::function<void()>& between) {
    Samples t = interleavedMs(runs, a, b, between);
    // The unit joins the name here, giving "scan_tick_ms_min", not "scan_tick_min_ms".
    reportSpread(state, nameA + "_ms", Spread::of(t.a));
    reportSpread(state, nameB + "_ms", Spread::of(t.b));
    return t;
}
