/*
 * Turns measured rows into markdown tables on stdout. PrintRowsTable walks the rows and leaves the
 * cell text to the small formatters, while TimeRatio supplies the figure behind both the ratio
 * columns and the target verdicts. Cell 0 is the library and cell i is entry i - 1 of PeerNames(),
 * so peer numbers start at 1 throughout.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>

#include "Subject.h"

namespace {

const double kMB = 1024.0 * 1024.0;

std::string Fixed(double d, int nDecimals) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.*f", nDecimals, d);
    return buf;
}

std::string OneTarget(const Row& row, const std::vector<std::string>& peers, int nPeer,
                      double dMax) {
    // nPeer must lie between 1 and peers.size(), since it indexes the names directly.
    std::string text = "≤ " + Fixed(dMax, 1) + " × " + peers[nPeer - 1];
    double d = TimeRatio(row, 0, static_cast<size_t>(nPeer));
    if (d < 0) return text + ": n/a";
    return text + (d <= dMax ? ": met" : ": **missed**");
}

std::string TargetText(const Row& row, const std::vector<std::string>& peers) {
    // A row without a first target shows no target text, even if a second one is set.
    if (row.nTargetPeer < 1) return "";
    std::string text = OneTarget(row, peers, row.nTargetPeer, row.dTargetMax);
    if (row.nTargetPeer2 >= 1)
        text += "; " + OneTarget(row, peers, row.nTargetPeer2, row.dTargetMax2);
    return text;
}

}  // namespace

double TimeRatio(const Row& row, size_t a, size_t b) {
    if (a >= row.cells.size() || b >= row.cells.size()) return -1;
    const Cell& x = row.cells[a];
    const Cell& y = row.cells[b];
    // The divisor's median must be above zero; a zero median in cells[a] is accepted and gives a
    // ratio of 0.
    if (!x.sample.bOk || !y.sample.bOk || y.sample.dMedian <= 0) return -1;
    return x.sample.dMedian / y.sample.dMedian;
}

std::string FormatMB(double dBytes) {
    return Fixed(dBytes / kMB, 1);
}

std::string FormatMBs(const Cell& cell, double dBytes) {
    if (!cell.bTakesPart) return "n/a";
    if (!cell.sample.bOk) return "fails";
    // 50 MB in a median of 0.25 s gives 200 MB/s, printed without decimals; below 100 one decimal
    // is kept.
    double d = dBytes / kMB / cell.sample.dMedian;
    return Fixed(d, d >= 100 ? 0 : 1);
}

std::string FormatRatio(double dRatio) {
    return dRatio < 0 ? "—" : Fixed(dRatio, 2);
}

void PrintHeading(const std::string& heading) {
    printf("\n### %s\n\n", heading.c_str());
}

void PrintRowsTable(const std::string& heading, const std::vector<Row>& rows) {
    std::vector<std::string> peers = PeerNames();
    PrintHeading(heading);
    printf("| Operation | Input | MB | VornTAG MB/s |");
    for (const std::string& p : peers) printf(" %s MB/s |", p.c_str());
    for (const std::string& p : peers) printf(" time ÷ %s |", p.c_str());
    printf(" Target |\n|---|---|--:|--:|");
    for (size_t i = 0; i < peers.size() * 2; ++i) printf("--:|");
    printf("---|\n");
    std::vector<std::string> footnotes;
    for (const Row& row : rows) {
        std::string input = row.input;
        for (const std::string& note : row.notes) {
            // Equal notes share one number across the table: if the first row has notes A and B
            // and the second has B, they show [1] [2] and [2]. When n equals the old size the note
            // is new, and the push places it at exactly that index.
            size_t n = std::find(footnotes.begin(), footnotes.end(), note) - footnotes.begin();
            if (n == footnotes.size()) footnotes.push_back(note);
            input += " [" + std::to_string(n + 1) + "]";
        }
        printf("| %s | %s | %s |", row.op.c_str(), input.c_str(), FormatMB(row.dBytes).c_str());
        for (size_t i = 0; i <= peers.size(); ++i) {
            // A row with fewer cells than there are columns is padded with a default cell, which
            // prints as n/a and keeps the columns aligned.
            Cell none;
            const Cell& cell = i < row.cells.size() ? row.cells[i] : none;
            printf(" %s |", FormatMBs(cell, row.dBytes).c_str());
        }
        for (size_t i = 1; i <= peers.size(); ++i)
            printf(" %s |", FormatRatio(TimeRatio(row, 0, i)).c_str());
        printf(" %s |\n", TargetText(row, peers).c_str());
    }
    if (!footnotes.empty()) printf("\n");
    // The two spaces that end each line are markdown's hard line break, which keeps the footnotes
    // from running together.
    for (size_t i = 0; i < footnotes.size(); ++i)
        printf("[%zu] %s  \n", i + 1, footnotes[i].c_str());
    fflush(stdout);
}
