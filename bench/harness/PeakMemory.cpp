#include "PeakMemory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FileOps.h"
#include "Report.h"
#include "Subject.h"

namespace {

struct Child {
    std::string label;
    std::string subject;  // "none" loads nothing: the floor of every figure
    FileCase fc;
};

// Peak resident set in bytes, or negative when the child failed.
double PeakOfChild(const Child& c) {
    std::string strType = std::to_string(c.fc.nStrType);
    std::string utf16 = c.fc.bUtf16 ? "1" : "0";
    std::string utf8cp = c.fc.bUtf8CodePage ? "1" : "0";
    std::vector<const char*> args = {"vorntag_bench",   "--child-load",  c.subject.c_str(),
                                     c.fc.path.c_str(), strType.c_str(), utf16.c_str(),
                                     utf8cp.c_str(),    nullptr};
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv("/proc/self/exe", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(ru.ru_maxrss) * 1024.0;
}

std::vector<Child> Children(const BenchOptions& opt) {
    FileCase sjis{"Shift-JIS file, type 1", opt.Path("records.sjis.xml"), 1, false, false};
    FileCase utf8{"UTF-8 file, type 2", opt.Path("records.utf8.xml"), 2, false, false};
    FileCase utf8cp{"UTF-8 file, type 2, code page UTF-8", utf8.path, 2, false, true};
    FileCase utf16{"UTF-16LE file, type 3", opt.Path("records.utf16le.xml"), 3, true, false};
    return {
        {"no load (process floor)", "none", utf8}, {"VornTAG Read", "VornTAG", sjis},
        {"VornTAG Read", "VornTAG", utf8},         {"VornTAG Read", "VornTAG", utf8cp},
        {"VornTAG Read", "VornTAG", utf16},        {"pugixml load_file", "pugixml", sjis},
        {"pugixml load_file", "pugixml", utf8},    {"pugixml load_file", "pugixml", utf16},
        {"tinyxml2 LoadFile", "tinyxml2", utf8},
    };
}

std::string Fixed(double d, int nDecimals) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.*f", nDecimals, d);
    return buf;
}

}  // namespace

void RunPeakMemory(const BenchOptions& opt) {
    std::vector<Child> children = Children(opt);
    std::vector<double> peaks;
    for (const Child& c : children) peaks.push_back(PeakOfChild(c));
    // pugixml's figure for the same file is the reference of each row.
    auto pugiPeak = [&](const std::string& path) {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].subject == "pugixml" && children[i].fc.path == path) return peaks[i];
        return -1.0;
    };
    PrintHeading("Peak memory of a process that loads the records file (ru_maxrss)");
    printf("| Process | Input | file MB | peak MB | peak ÷ file | peak ÷ pugixml's | Target |\n");
    printf("|---|---|--:|--:|--:|--:|---|\n");
    for (size_t i = 0; i < children.size(); ++i) {
        const Child& c = children[i];
        double dFile = static_cast<double>(FileSize(c.fc.path));
        bool bNone = c.subject == "none";
        double dPugi = pugiPeak(c.fc.path);
        std::string peak = peaks[i] < 0 ? "fails" : FormatMB(peaks[i]);
        std::string perFile = peaks[i] < 0 || bNone ? "" : Fixed(peaks[i] / dFile, 2);
        std::string perPugi = peaks[i] < 0 || dPugi <= 0 || bNone ? "" : Fixed(peaks[i] / dPugi, 2);
        std::string target;
        if (c.subject == "VornTAG" && !perPugi.empty())
            target = std::string("≤ pugixml's: ") + (peaks[i] <= dPugi ? "met" : "**missed**");
        printf("| %s | %s | %s | %s | %s | %s | %s |\n", c.label.c_str(),
               bNone ? "" : c.fc.label.c_str(), bNone ? "" : FormatMB(dFile).c_str(), peak.c_str(),
               perFile.c_str(), perPugi.c_str(), target.c_str());
    }
    printf(
        "\n\"peak ÷ pugixml's\": against pugixml loading the same file (the Shift-JIS bytes "
        "undecoded); the process floor is in every figure.\n");
    fflush(stdout);
}

int RunChildLoad(const BenchOptions& opt) {
    if (opt.childSubject == "none") _exit(0);
    FileCase fc{"", opt.childPath, opt.nChildStrType, opt.bChildUtf16, opt.bChildUtf8CodePage};
    std::vector<std::unique_ptr<CSubject>> subjects = MakePeerSubjects();
    subjects.push_back(MakeVornTagSubject());
    for (auto& s : subjects) {
        if (opt.childSubject != s->Name()) continue;
        if (!s->Supports(fc)) return 3;
        s->SetCase(fc);
        double t = s->LoadFile(fc.path);
        if (t < 0) fprintf(stderr, "%s: %s\n", s->Name(), s->Error().c_str());
        fflush(stderr);
        // Leave without tearing the tree down: only the load is measured.
        _exit(t < 0 ? 1 : 0);
    }
    return 4;
}
