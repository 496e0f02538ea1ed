// Growth checks: twice the document, and a load that fails at its last item.
#include <cstdio>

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

void PrintChecks(CRunner& r, const std::vector<Check>& checks) {
    PrintHeading("Growth (VornTAG targets; the peers for comparison)");
    printf("| Check |");
    for (size_t i = 0; i < r.SlotCount(); ++i)
        printf(" %s |", i == 0 ? "VornTAG" : PeerNames()[i - 1].c_str());
    printf(" Target |\n|---|");
    for (size_t i = 0; i < r.SlotCount(); ++i) printf("--:|");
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
    fflush(stdout);
}

Check Doubling(const std::string& label, const Row& half, const Row& full, double dTarget) {
    Check c{
        label + " (" + FormatMB(half.dBytes) + " → " + FormatMB(full.dBytes) + " MB)", {}, dTarget};
    for (size_t i = 0; i < full.cells.size(); ++i) {
        const Sample& a = half.cells[i].sample;
        const Sample& b = full.cells[i].sample;
        c.values.push_back(a.bOk && b.bOk ? b.dMedian / a.dMedian : -1);
    }
    return c;
}

// Time of a Read that fails at the last item over the time of one that succeeds.
Check FailedLoad(CRunner& r, const FileCase& good, const Row& goodRow) {
    FileCase bad = good;
    bad.path = r.Options().Path("records.fail.utf8.xml");
    Check c{"Read failing at its last item ÷ Read that succeeds", {}, 2.0};
    for (size_t i = 0; i < r.SlotCount(); ++i) {
        CSubject* s = r.Slot(i);
        const Sample& ok = goodRow.cells[i].sample;
        if (!s || !s->Supports(bad) || !ok.bOk || !FileExists(bad.path)) {
            c.values.push_back(-1);
            continue;
        }
        s->SetCase(bad);
        Sample failed = Measure(r.Options().nWarmups, r.Options().nRuns, [&] {
            s->Free();
            double t0 = NowSeconds();
            double t = s->LoadFile(bad.path);
            double d = NowSeconds() - t0;
            return t < 0 ? d : -1;  // the load must fail
        });
        s->Free();
        c.values.push_back(failed.bOk ? failed.dMedian / ok.dMedian : -1);
    }
    return c;
}

}  // namespace

void RunScalingPlan(CRunner& r) {
    const BenchOptions& opt = r.Options();
    FileCase half{"UTF-8 file, type 2 (half size)", opt.Path("records-half.utf8.xml"), 2, false,
                  false};
    FileCase full{"UTF-8 file, type 2", opt.Path("records.utf8.xml"), 2, false, false};
    if (!FileExists(half.path) || !FileExists(full.path)) {
        printf("\n(records-half or records files missing: growth checks skipped)\n");
        return;
    }
    Row loadHalf = r.LoadFile("Read", half);
    Row loadFull = r.LoadFile("Read", full);
    Row saveHalf = r.SaveFile("Write", half, "records-half");
    Row saveFull = r.SaveFile("Write", full, "records-full");
    std::vector<Check> checks;
    checks.push_back(
        Doubling("Read, time for 2× the document ÷ time for 1×", loadHalf, loadFull, 2.2));
    checks.push_back(
        Doubling("Write, time for 2× the document ÷ time for 1×", saveHalf, saveFull, 2.2));
    checks.push_back(FailedLoad(r, full, loadFull));
    PrintChecks(r, checks);
}
