/*
 * Turns the command line into a BenchOptions for the normal run, the single load in a child
 * process and the profiling mode. ParseBenchOptions walks the arguments once and hands the two
 * modes with positional values to ParseChild and ParseProfile, which move its index by reference
 * to the last argument they used. Options not named keep their values. A failure prints the usage
 * and returns false, with opt possibly half filled.
 */
#include "BenchOptions.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

void Usage() {
    fprintf(stderr,
            "usage: vorntag_bench [--data DIR] [--runs N] [--warmups N] [--shapes a,b,...]\n"
            "                     [--no-memory] [--no-scaling] [--no-records] [--title TEXT]\n"
            "       vorntag_bench --profile SUBJECT OP PATH STRTYPE UTF8CP [N]\n"
            "                     (OP: load, loadstring, save, savestring, free;\n"
            "                     SUBJECT turns: every library in turns, as in a row)\n"
            "DIR holds the files of vorntag_gen: records.{utf8,sjis,utf16le}.xml,\n"
            "records.fail.utf8.xml, records-half.utf8.xml and SHAPE.{utf8,sjis}.xml.\n");
}

// Drops empty items: "text,,wide" gives text and wide, and an empty argument gives an empty list
// that replaces the default shapes.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

// --child-load SUBJECT PATH STRTYPE UTF16 UTF8CP
bool ParseChild(int argc, char** argv, int& i, BenchOptions& opt) {
    // Five values must follow, at i + 1 to i + 5, so the last of these indexes has to be below
    // argc.
    if (i + 5 >= argc) return false;
    opt.childSubject = argv[++i];
    opt.childPath = argv[++i];
    opt.nChildStrType = atoi(argv[++i]);
    opt.bChildUtf16 = atoi(argv[++i]) != 0;
    opt.bChildUtf8CodePage = atoi(argv[++i]) != 0;
    return true;
}

// --profile SUBJECT OP PATH STRTYPE UTF8CP [N]
bool ParseProfile(int argc, char** argv, int& i, BenchOptions& opt) {
    if (i + 5 >= argc) return false;
    opt.childSubject = argv[++i];
    opt.profileOp = argv[++i];
    opt.childPath = argv[++i];
    opt.nChildStrType = atoi(argv[++i]);
    opt.bChildUtf16 = opt.nChildStrType == 3;
    opt.bChildUtf8CodePage = atoi(argv[++i]) != 0;
    // N is optional: a following argument that starts with '-' is left for the main loop as the
    // next option. Text that is no number becomes 0 and fails the check below.
    if (i + 1 < argc && argv[i + 1][0] != '-') opt.nProfileRepeats = atoi(argv[++i]);
    return opt.nProfileRepeats > 0;
}

}  // namespace

bool ParseBenchOptions(int argc, char** argv, BenchOptions& opt) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        // Options without a value, and the two modes that count their own, must be tested before
        // the branch that rejects a missing next argument.
        if (arg == "--no-memory")
            opt.bMemory = false;
        else if (arg == "--no-scaling")
            opt.bScaling = false;
        else if (arg == "--no-records")
            opt.bRecords = false;
        else if (arg == "--child-load")
            ok = ParseChild(argc, argv, i, opt);
        else if (arg == "--profile")
            ok = ParseProfile(argc, argv, i, opt);
        else if (!next)
            ok = false;
        else if (arg == "--data")
            opt.dataDir = argv[++i];
        else if (arg == "--runs")
            opt.nRuns = atoi(argv[++i]);
        else if (arg == "--warmups")
            opt.nWarmups = atoi(argv[++i]);
        else if (arg == "--shapes")
            opt.shapes = SplitList(argv[++i]);
        else if (arg == "--title")
            opt.title = argv[++i];
        else if (arg == "--report-fd")
            opt.nReportFd = atoi(argv[++i]);
        else
            ok = false;
        if (!ok) {
            Usage();
            return false;
        }
    }
    // At least one measured run is required, while warm-ups may be 0.
    if (opt.nRuns > 0 && opt.nWarmups >= 0) return true;
    Usage();
    return false;
}
