// The other document shapes, each read in two encodings and saved and rendered once.
#include <cstdio>

#include "FileOps.h"
#include "Plans.h"

namespace {
const int kTiny = 2;
}

void RunShapesPlan(CRunner& r) {
    const BenchOptions& opt = r.Options();
    std::vector<Row> rows;
    for (const std::string& shape : opt.shapes) {
        FileCase sjis{shape + ": Shift-JIS, type 1", opt.Path(shape + ".sjis.xml"), 1, false,
                      false};
        FileCase utf8{shape + ": UTF-8, type 2", opt.Path(shape + ".utf8.xml"), 2, false, false};
        if (!FileExists(utf8.path) || !FileExists(sjis.path)) {
            fprintf(stderr, "  %s: files missing, skipped\n", shape.c_str());
            continue;
        }
        std::vector<Row> part;
        part.push_back(r.LoadFile("Read", sjis));
        part.push_back(r.LoadFile("Read", utf8));
        part.push_back(r.SaveFile("Write", utf8, shape + ".utf8"));
        std::string text;
        if (ReadWholeFile(utf8.path, text))
            part.push_back(r.LoadString("SetTagString", utf8, text));
        part.push_back(r.SaveString("GetTagString", utf8));
        for (Row& row : part) {
            row.nTargetPeer = kTiny;
            row.dTargetMax = 1.0;
            rows.push_back(std::move(row));
        }
    }
    if (!rows.empty()) PrintRowsTable("Other shapes (target: no slower than tinyxml2)", rows);
}
