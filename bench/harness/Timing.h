// Repeated timing with a warm-up; the figure reported is the median of the timed runs.
#pragma once

#include <functional>
#include <vector>

double NowSeconds();

struct Sample {
    bool bOk = false;
    double dMedian = 0;  // seconds
    double dMin = 0;
    double dMax = 0;
    int nRuns = 0;
};

// Each call of fn performs one run and returns the seconds of its timed part (setup and
// teardown of the run stay outside), or a negative value when the operation failed, which
// ends the measurement with bOk false.
Sample Measure(int nWarmups, int nRuns, const std::function<double()>& fn);
// The sample of run times already taken; bOk false when there are none.
Sample Summarise(std::vector<double> times);
