#pragma once

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// Minimum, median, quantile and maximum of a sample.
struct Spread {
    double min = 0, median = 0, p95 = 0, max = 0;
    static Spread of(std::vector<double> v) {
        Spread s;
        if (v.empty()) return s;
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
        s.min = v.front();
        s.median = at(0.5);
        s.p95 = at(0.95);
        s.max = v.back();
        return s;
    }
};

// Puts a figure's min, median and max beside its baseline's into the benchmark's counters, so
// both print on one line: name_min=, name_median=, name_max=, base_min=, ...
inline void reportSpread(benchmark::State& state, const std::string& name, const Spread& s) {
    state.counters[name + "_min"] = s.min;
    state.counters[name + "_median"] = s.median;
    state.counters[name + "_max"] = s.max;
}

// Times a and b alternately (a b a b ...), runs times each, in milliseconds, so both see the same
// disturbances; reports both spreads under the names given.
inline void interleaved(benchmark::State& state, int runs, const std::string& nameA,
                        const std::function<void()>& a, const std::string& nameB, const std::function<void()>& b,
                        const std::function<void()>& between = {}) {
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0);
            QElapsedTimer timer;
            timer.start();
            (first ? a : b)();
            (first ? ta : tb).push_back(double(timer.nsecsElapsed()) / 1e6);
            if (between) between();
        }
    }
    reportSpread(state, nameA + "_ms", Spread::of(ta));
    reportSpread(state, nameB + "_ms", Spread::of(tb));
}
