// vorntag_bench: times VornTAG against pugixml and tinyxml2 on the generated documents and
// prints markdown tables. See bench/README-section.md.
#include <vorntag/VornTag.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "BenchOptions.h"
#include "ChildLoad.h"
#include "FileOps.h"
#include "PeakMemory.h"
#include "Plans.h"
#include "Profile.h"
#include "Runner.h"

#ifdef VORNTAG_BENCH_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef VORNTAG_BENCH_HAVE_TINYXML2
#include <tinyxml2.h>
#endif

namespace {

// Takes the first matching line, so one core speaks for all. Without such a line, or without the
// file, the fallback is returned.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // The + 2 steps over the colon and the space after it.
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

void PrintSetting(const BenchOptions& opt) {
    if (!opt.title.empty()) printf("%s\n\n", opt.title.c_str());
    printf("- machine: %s; compiler: %s\n", CpuModel().c_str(), __VERSION__);
    printf("- VornTAG %d.%d.%d", VORNTAG_VERSION_MAJOR, VORNTAG_VERSION_MINOR,
           VORNTAG_VERSION_PATCH);
#ifdef VORNTAG_BENCH_HAVE_PUGIXML
    // The macro packs the version into one number: 1140 gives 1140 / 1000 = 1 and 140 / 10 = 14,
    // printed as 1.14.
    printf("; pugixml %d.%d", PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10);
#else
    printf("; pugixml not installed");
#endif
#ifdef VORNTAG_BENCH_HAVE_TINYXML2
    printf("; tinyxml2 %d.%d.%d", TIXML2_MAJOR_VERSION, TIXML2_MINOR_VERSION, TIXML2_PATCH_VERSION);
#else
    printf("; tinyxml2 not installed");
#endif
    printf(
        "\n- each figure: median of %d runs after %d warm-up run(s); MB = 2^20 bytes of the "
        "input file; \"time ÷ peer\" below 1 means VornTAG is faster\n",
        opt.nRuns, opt.nWarmups);
    // Puts the heading out before the long measurements, even when stdout is a file or a pipe.
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions opt;
    if (!ParseBenchOptions(argc, argv, opt)) return 2;
    // Both special modes return before PrintSetting(), so no heading gets into their output.
    // Profiling wins if both are set.
    if (!opt.profileOp.empty()) return RunProfile(opt);
    if (!opt.childSubject.empty()) return RunChildLoad(opt);

    PrintSetting(opt);
    // Runs before the runner exists, and needs both options as well as the UTF-8 records file.
    if (opt.bMemory && opt.bRecords && FileExists(opt.Path("records.utf8.xml"))) RunPeakMemory(opt);
    CRunner runner(opt);
    if (opt.bRecords) RunRecordsPlan(runner);
    RunShapesPlan(runner);
    if (opt.bScaling) RunScalingPlan(runner);
    return 0;
}
