// Command line of vorntag_bench.
#pragma once

#include <string>
#include <vector>

struct BenchOptions {
    std::string dataDir = "build/bench/data";
    int nRuns = 5;
    int nWarmups = 1;
    bool bMemory = true;
    bool bScaling = true;
    bool bRecords = true;
    std::vector<std::string> shapes{"attrs", "text", "wide", "deep"};
    std::string title;  // a line printed above the tables, e.g. the command that ran
    // The child mode: load one file and exit (for the peak-memory figures).
    std::string childSubject, childPath;
    int nChildStrType = 2;
    bool bChildUtf16 = false, bChildUtf8CodePage = false;
    int nReportFd = -1;  // where the child writes its figures, if anywhere
    // The profiling mode (childSubject and the file as above).
    std::string profileOp;
    int nProfileRepeats = 5;

    std::string Path(const std::string& name) const { return dataDir + "/" + name; }
    std::string OutPath(const std::string& name) const { return dataDir + "/out/" + name; }
};

// false after printing the usage to stderr.
bool ParseBenchOptions(int argc, char** argv, BenchOptions& opt);
