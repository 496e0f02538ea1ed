/*
 * Times an operation over repeated runs. Measure discards the warm-up times, collects the others
 * and passes them to Summarise, which sorts its own copy. A single failed run, warm-up included,
 * discards the whole sample.
 */
#include "Timing.h"

#include <time.h>

#include <algorithm>
#include <vector>

double NowSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Sample Summarise(std::vector<double> times) {
    Sample sample;
    if (times.empty()) return sample;
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 9 give 3.
    sample.dMedian = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    sample.dMin = times.front();
    sample.dMax = times.back();
    sample.nRuns = static_cast<int>(n);
    sample.bOk = true;
    return sample;
}

Sample Measure(int nWarmups, int nRuns, const std::function<double()>& fn) {
    for (int i = 0; i < nWarmups; ++i)
        if (fn() < 0) return Sample();
    std::vector<double> times;
    for (int i = 0; i < nRuns; ++i) {
        double d = fn();
        if (d < 0) return Sample();
        times.push_back(d);
    }
    return Summarise(times);
}
