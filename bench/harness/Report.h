// Rows of measurements and their markdown tables.
#pragma once

#include <string>
#include <vector>

#include "Timing.h"

struct Cell {
    bool bTakesPart = false;  // false: the subject cannot do this case (or is not installed)
    Sample sample;
    std::string error;  // set when the operation failed
};

struct Row {
    std::string op;
    std::string input;
    double dBytes = 0;        // the MB/s figures are these bytes over the median time
    std::vector<Cell> cells;  // VornTAG first, then the peers in PeerNames() order
    // Target: VornTAG's time at most dTargetMax times that of cells[nTargetPeer].
    int nTargetPeer = -1;
    double dTargetMax = 0;
    // A second target against another peer, where a row has one.
    int nTargetPeer2 = -1;
    double dTargetMax2 = 0;
    std::vector<std::string> notes;
};

// Median-time ratio cells[a] / cells[b]; negative when either is missing.
double TimeRatio(const Row& row, size_t a, size_t b);
std::string FormatMBs(const Cell& cell, double dBytes);
std::string FormatRatio(double dRatio);
std::string FormatMB(double dBytes);

void PrintRowsTable(const std::string& heading, const std::vector<Row>& rows);
void PrintHeading(const std::string& heading);
