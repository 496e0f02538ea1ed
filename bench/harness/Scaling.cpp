// Growth checks: twice the document, and a load that fails at its last item. Each check
// times its two operations alternately on two trees and reports the median of the per-pair
// ratios, so that a drift in machine load touches both sides of a ratio alike.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "FileOps.h"
#include "Plans.h"
#include "Subject.h"
#include "Timing.h"

namespace {

std::string Fixed(double d, int nDecimals) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.*f", nDecimals, d);
    return buf;
}

struct Check {
    std::string label;
    std::vector<double> values;  // per column, negative when missing
    double dTargetMax;
};

// A fresh subject for a column of the report (0: VornTAG), null when that peer is missing.
std::unique_ptr<CSubject> NewSubject(size_t nColumn) {
    if (nColumn == 0) return MakeVornTagSubject();
    for (auto& peer : MakePeerSubjects())
        if (peer->Name() == PeerNames()[nColumn - 1]) return std::move(peer);
    return nullptr;
}

typedef std::function<double(CSubject&)> Step;

// Median over the runs of opB's time ÷ opA's time, each subject set up once with its prepare
// step; negative when a subject is missing or a step fails.
double PairedRatio(const BenchOptions& opt, size_t nColumn, const FileCase& a, const FileCase& b,
                   const Step& prepareA, const Step& prepareB, const Step& opA, const Step& opB) {
    std::unique_ptr<CSubject> sa = NewSubject(nColumn), sb = NewSubject(nColumn);
    if (!sa || !sb || !sa->Supports(a) || !sb->Supports(b)) return -1;
    sa->SetCase(a);
    sb->SetCase(b);
    if ((prepareA && prepareA(*sa) < 0) || (prepareB && prepareB(*sb) < 0)) return -1;
    std::vector<double> ratios;
    for (int i = 0; i < opt.nWarmups + opt.nRuns; ++i) {
        double ta = opA(*sa), tb = opB(*sb);
        if (ta <= 0 || tb < 0) return -1;
        if (i >= opt.nWarmups) ratios.push_back(tb / ta);
    }
    std::sort(ratios.begin(), ratios.end());
    size_t n = ratios.size();
    return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

void PrintChecks(const std::vector<Check>& checks) {
    PrintHeading("Growth (VornTAG targets; the peers for comparison)");
    printf("| Check | VornTAG |");
    for (const std::string& p : PeerNames()) printf(" %s |", p.c_str());
    printf(" Target |\n|---|--:|");
    for (size_t i = 0; i < PeerNames().size(); ++i) printf("--:|");
    printf("---|\n");
    for (const Check& c : checks) {
        printf("| %s |", c.label.c_str());
        for (double v : c.values) printf(" %s |", FormatRatio(v).c_str());
        double v = c.values.empty() ? -1 : c.values[0];
        printf(" ≤ %s: %s |\n", Fixed(c.dTargetMax, 1).c_str(),
               v < 0               ? "n/a"
               : v <= c.dTargetMax ? "met"
                                   : "**missed**");
    }
    printf(
        "\nEach figure: the median over the runs of the time ratio within a pair of runs, the "
        "two operations timed alternately.\n");
    fflush(stdout);
}

}  // namespace

void RunScalingPlan(CRunner& r) {
    const BenchOptions& opt = r.Options();
    FileCase half{"", opt.Path("records-half.utf8.xml"), 2, false, false};
    FileCase full{"", opt.Path("records.utf8.xml"), 2, false, false};
    FileCase bad{"", opt.Path("records.fail.utf8.xml"), 2, false, false};
    if (!FileExists(half.path) || !FileExists(full.path) || !FileExists(bad.path)) {
        printf("\n(records, records-half or records.fail files missing: growth checks skipped)\n");
        return;
    }
    MakeDirectory(opt.dataDir + "/out");
    std::string sizes = " (" + FormatMB(static_cast<double>(FileSize(half.path))) + " → " +
                        FormatMB(static_cast<double>(FileSize(full.path))) + " MB)";
    std::vector<Check> checks{
        {"Read, time for 2× the document ÷ time for 1×" + sizes, {}, 2.2},
        {"Write, time for 2× the document ÷ time for 1×" + sizes, {}, 2.2},
        {"Read failing at its last item ÷ Read that succeeds", {}, 2.0},
    };
    auto load = [](const FileCase& fc) {
        return [&fc](CSubject& s) { return s.LoadFile(fc.path); };
    };
    auto save = [&](const char* name) {
        return [&opt, name](CSubject& s) {
            return s.SaveFile(opt.OutPath(std::string(name) + "." + s.Name() + ".xml"));
        };
    };
    // The failing load must fail; its time counts from the call to the return.
    Step loadBad = [&bad](CSubject& s) {
        s.Free();
        double t0 = NowSeconds();
        double t = s.LoadFile(bad.path);
        return t < 0 ? NowSeconds() - t0 : -1;
    };
    for (size_t i = 0; i < r.SlotCount(); ++i) {
        checks[0].values.push_back(
            PairedRatio(opt, i, half, full, nullptr, nullptr, load(half), load(full)));
        checks[1].values.push_back(PairedRatio(opt, i, half, full, load(half), load(full),
                                               save("growth-half"), save("growth-full")));
        checks[2].values.push_back(
            PairedRatio(opt, i, full, bad, nullptr, nullptr, load(full), loadBad));
        fprintf(stderr, "  done: growth checks, column %zu\n", i);
    }
    PrintChecks(checks);
}
