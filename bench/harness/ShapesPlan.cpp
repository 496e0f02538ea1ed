// The other document shapes, each read in two encodings and saved and rendered once.
#include <cstdio>

#include "FileOps.h"
#include "Plans.h"

namespace {
// The two numbers agree with the one-based order of the names in PeerNames().
const int kPugi = 1;
const int kTiny = 2;
}  // namespace

void RunShapesPlan(CRunner& r) {
    const BenchOptions& opt = r.Options();
    std::vector<Row> rows;
    for (const std::string& shape : opt.shapes) {
        FileCase sjis{shape + ": Shift-JIS, type 1", opt.Path(shape + ".sjis.xml"), 1, false,
                      false};
        FileCase utf8{shape + ": UTF-8, type 2", opt.Path(shape + ".utf8.xml"), 2, false, false};
        // One missing file drops the whole shape, both encodings included. The notice goes to
        // stderr, so the tables on stdout stay free of it.
        if (!FileExists(utf8.path) || !FileExists(sjis.path)) {
            fprintf(stderr, "  %s: files missing, skipped\n", shape.c_str());
            continue;
        }
        // The rows of one shape gather here first, so that the targets can be set in one loop
        // before they join the table.
        std::vector<Row> part;
        part.push_back(r.LoadFile("Read", sjis));
        part.push_back(r.LoadFile("Read", utf8));
        part.push_back(r.SaveFile("Write", utf8, shape + ".utf8"));
        std::string text;
        // A file that cannot be read into memory costs only this row; the others of the shape
        // stay.
        if (ReadWholeFile(utf8.path, text))
            part.push_back(r.LoadString("SetTagString", utf8, text));
        part.push_back(r.SaveString("GetTagString", utf8));
        for (Row& row : part) {
            // Reads at most 1.5 times pugixml's time; every operation no slower than tinyxml2.
            if (row.op == "Read") {
                // With pugixml at 10 ms and tinyxml2 at 20 ms, a Read row has the bounds 15 ms and
                // 20 ms.
                row.nTargetPeer = kPugi;
                row.dTargetMax = 1.5;
                row.nTargetPeer2 = kTiny;
                row.dTargetMax2 = 1.0;
            } else {
                row.nTargetPeer = kTiny;
                row.dTargetMax = 1.0;
            }
            rows.push_back(std::move(row));
        }
    }
    // No heading is printed when every shape was skipped.
    if (!rows.empty())
        PrintRowsTable(
            "Other shapes (targets: Read at most 1.5 × pugixml; every operation no slower than "
            "tinyxml2)",
            rows);
}
