/*
 * Measures how much memory a process needs to load the records file and prints the results as a
 * markdown table. A fixed list of cases is built first, a child is run for each case, and printing
 * starts once all peaks are known. That order matters because a row is compared with pugixml's
 * peak for the same path, and the pugixml cases stand later in the list than the VornTAG ones.
 */
#include "PeakMemory.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ChildLoad.h"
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
    ChildReport report = LoadInChild(c.subject, c.fc);
    return report.bOk ? report.dMaxRssBytes : -1;
}

std::vector<Child> Children(const BenchOptions& opt) {
    FileCase sjis{"Shift-JIS file, type 1", opt.Path("records.sjis.xml"), 1, false, false};
    FileCase utf8{"UTF-8 file, type 2", opt.Path("records.utf8.xml"), 2, false, false};
    // Shares its path with the plain UTF-8 case, so both find the same pugixml child as their
    // reference.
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
        // Cases are matched by path and the first match wins. A negative result means either that
        // pugixml has no case for the file or that its child failed.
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
        // A blank stands for a figure that cannot be formed: the child failed, or it loaded
        // nothing and its fc names a file it never read.
        std::string perFile = peaks[i] < 0 || bNone ? "" : Fixed(peaks[i] / dFile, 2);
        std::string perPugi = peaks[i] < 0 || dPugi <= 0 || bNone ? "" : Fixed(peaks[i] / dPugi, 2);
        std::string target;
        // The verdict uses the unrounded peaks while the column shows two decimals, so a ratio of
        // 1.004 prints as 1.00 and still counts as missed.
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
