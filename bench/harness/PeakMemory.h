// Peak memory of a process that only loads one file: the child's ru_maxrss from wait4.
#pragma once

#include "BenchOptions.h"

// Runs before anything large is loaded: the kernel carries the parent's high-water mark into
// a child until it execs, so a small parent keeps the baseline small.
void RunPeakMemory(const BenchOptions& opt);
