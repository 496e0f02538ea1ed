/*
 * Repeats one operation on one file and prints how long it took, either for a single named subject
 * or for all subjects that support the file, taking turns. RunProfile picks the mode and returns a
 * status code. Both modes load the tree once before a save and then call Once per repeat, whose
 * negative result ends the run. In turns mode the process's resource counters are read around each
 * step, so they can cover more than the operation's own time.
 */
#include "Profile.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "FileOps.h"
#include "Subject.h"

namespace {

// Returns the seconds the subject reports, or a negative value for a failure or an unknown op. The
// two save operations need a tree that the caller has already loaded.
double Once(CSubject& s, const std::string& op, const FileCase& fc, const std::string& text) {
    if (op == "load") return s.LoadFile(fc.path);
    if (op == "loadstring") return s.LoadString(text);
    if (op == "save") return s.SaveFile(fc.path + ".profile-out.xml");
    if (op == "savestring") return s.SaveString();
    // Freeing uses up the tree, so each repeat loads it again. The returned time is Free's alone,
    // but the load still shows in the counters RunTurns reads around the step.
    if (op == "free") return s.LoadFile(fc.path) < 0 ? -1 : s.Free();
    return -1;
}

struct Usage {
    double dUser = 0, dSystem = 0;
    long nFaults = 0;
};

// The counters are totals since the process began, so the cost of a step is the difference of two
// readings.
Usage UsageNow() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    Usage u;
    u.dUser = static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
    u.dSystem = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
    u.nFaults = ru.ru_minflt + ru.ru_majflt;
    return u;
}

// The first run meets a heap that is not yet warm; a row of the bench leaves it out too.
double MedianAfterFirst(std::vector<double> v) {
    // A single run is kept, as dropping it would leave nothing. Times 9, 3, 1, 2 become 1, 2, 3
    // and give 2; with an even number left, the upper of the two middle values is taken.
    if (v.size() > 1) v.erase(v.begin());
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every subject in turns, as a row of the bench runs them, so that each meets the heap the
// others leave behind; user and system time and page faults are counted per subject.
int RunTurns(std::vector<std::unique_ptr<CSubject>>& subjects, const std::string& op,
             const FileCase& fc, const std::string& text, int nRepeats) {
    std::vector<CSubject*> active;
    // The bench's order: the library first, then its peers.
    std::rotate(subjects.begin(), subjects.end() - 1, subjects.end());
    for (auto& s : subjects) {
        if (!s->Supports(fc)) continue;
        s->SetCase(fc);
        if ((op == "save" || op == "savestring") && s->LoadFile(fc.path) < 0) return 1;
        active.push_back(s.get());
    }
    std::vector<double> total(active.size(), 0);
    std::vector<std::vector<double>> times(active.size());
    std::vector<Usage> spent(active.size());
    for (int i = 0; i < nRepeats; ++i) {
        for (size_t k = 0; k < active.size(); ++k) {
            Usage u0 = UsageNow();
            double t = Once(*active[k], op, fc, text);
            Usage u1 = UsageNow();
            // One failure ends the whole comparison, and no totals are printed for the other
            // subjects.
            if (t < 0) {
                fprintf(stderr, "%s %s: %s\n", active[k]->Name(), op.c_str(),
                        active[k]->Error().c_str());
                return 1;
            }
            total[k] += t;
            times[k].push_back(t);
            spent[k].dUser += u1.dUser - u0.dUser;
            spent[k].dSystem += u1.dSystem - u0.dSystem;
            spent[k].nFaults += u1.nFaults - u0.nFaults;
        }
    }
    for (size_t k = 0; k < active.size(); ++k)
        printf(
            "%s %s x%d: %.3f s in the operation; the whole step %.3f s user, %.3f s system, "
            "%ld page faults; median after the first %.4f s\n",
            active[k]->Name(), op.c_str(), nRepeats, total[k], spent[k].dUser, spent[k].dSystem,
            spent[k].nFaults, MedianAfterFirst(times[k]));
    return 0;
}

}  // namespace

int RunProfile(const BenchOptions& opt) {
    FileCase fc{"", opt.childPath, opt.nChildStrType, opt.bChildUtf16, opt.bChildUtf8CodePage};
    std::vector<std::unique_ptr<CSubject>> subjects = MakePeerSubjects();
    // Must stay last in the list: RunTurns rotates the last element to the front to put the
    // library first.
    subjects.push_back(MakeVornTagSubject());
    const std::string& op = opt.profileOp;
    std::string text;
    if (op == "loadstring" && !ReadWholeFile(fc.path, text)) return 1;
    if (opt.childSubject == "turns") return RunTurns(subjects, op, fc, text, opt.nProfileRepeats);
    for (auto& s : subjects) {
        if (opt.childSubject != s->Name()) continue;
        // Status 3 means the subject cannot handle this file, 4 that no subject has the requested
        // name, and 1 that a read, load or operation failed.
        if (!s->Supports(fc)) return 3;
        s->SetCase(fc);
        if ((op == "save" || op == "savestring") && s->LoadFile(fc.path) < 0) return 1;
        double dTotal = 0;
        for (int i = 0; i < opt.nProfileRepeats; ++i) {
            double t = Once(*s, op, fc, text);
            if (t < 0) {
                fprintf(stderr, "%s %s: %s\n", s->Name(), op.c_str(), s->Error().c_str());
                return 1;
            }
            dTotal += t;
        }
        printf("%s %s x%d: %.3f s in the operation\n", s->Name(), op.c_str(), opt.nProfileRepeats,
               dTotal);
        return 0;
    }
    return 4;
}
