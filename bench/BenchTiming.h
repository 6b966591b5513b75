#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

// Median wall time of runs calls of f, in nanoseconds: the baseline printed beside a figure.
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
