// One load in a process of its own: the parent starts itself in the child mode (fork and exec,
// so the child's heap is new), and the child reports its figures back through a pipe.
#pragma once

#include <string>

#include "BenchOptions.h"
#include "Subject.h"

struct ChildReport {
    bool bOk = false;
    double dSeconds = -1;  // the load alone, timed in the child
    // The child's own high-water mark of resident memory (VmHWM), which starts anew at exec.
    double dPeakBytes = -1;
    // ru_maxrss from wait4: the kernel carries the parent's resident set at the fork into it.
    double dMaxRssBytes = -1;
    std::string error;  // set when the child failed
};

// subject: a CSubject::Name(), or "none" to load nothing (the floor of every figure).
ChildReport LoadInChild(const std::string& subject, const FileCase& fc);

// The child mode; returns the exit status.
int RunChildLoad(const BenchOptions& opt);
