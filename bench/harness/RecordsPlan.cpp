// The records document in every encoding and through every operation, against the peers.
#include <cstdio>

#include "FileOps.h"
#include "Plans.h"
#include "Timing.h"

namespace {

const int kPugi = 1;
const char kFreshLoad[] = "Read, first load in a fresh process";

Row WithTarget(Row row, int nPeer, double dMax) {
    row.nTargetPeer = nPeer;
    row.dTargetMax = dMax;
    return row;
}

void PrintFileReadSpeed(const std::string& path) {
    std::string data;
    Sample s = Measure(1, 3, [&] {
        double t0 = NowSeconds();
        bool ok = ReadWholeFile(path, data);
        return ok ? NowSeconds() - t0 : -1;
    });
    if (s.bOk)
        printf("Reading the %s MB UTF-8 file into memory (read(2), page cache): %s MB/s.\n",
               FormatMB(static_cast<double>(data.size())).c_str(),
               FormatMBs(Cell{true, s, ""}, static_cast<double>(data.size())).c_str());
}

// Rows under the default system code page (CP932).
void Cp932Rows(CRunner& r, std::vector<Row>& rows) {
    const BenchOptions& opt = r.Options();
    FileCase sjis{"Shift-JIS file, type 1", opt.Path("records.sjis.xml"), 1, false, false};
    FileCase utf8{"UTF-8 file, type 2", opt.Path("records.utf8.xml"), 2, false, false};
    FileCase utf16{"UTF-16LE file, type 3", opt.Path("records.utf16le.xml"), 3, true, false};
    // The UTF-8 file is converted to the tree's code page on the way in: a looser target.
    rows.push_back(WithTarget(r.LoadFile("Read", sjis), kPugi, 1.5));
    rows.push_back(WithTarget(r.LoadFile("Read", utf8), kPugi, 2.0));
    rows.push_back(WithTarget(r.LoadFile("Read", utf16), kPugi, 1.0));
    rows.push_back(WithTarget(r.FreshProcessLoad(kFreshLoad, sjis), kPugi, 1.0));
    // Write flushes what it writes and renames it into place, where the peers' own saves only
    // write: these rows compare with earlier results, the "peers durable" rows do the same
    // work on both sides.
    rows.push_back(r.SaveFile("Write", sjis, "records.sjis"));
    rows.push_back(r.SaveFile("Write", utf8, "records.utf8"));
    rows.push_back(r.SaveFile("Write", utf16, "records.utf16le"));
    rows.push_back(WithTarget(
        r.SaveFile("Write, new file", sjis, "records.sjis.new", SaveTo::kNewFile), kPugi, 1.0));
    rows.push_back(WithTarget(
        r.SaveFile("Write, new file", utf8, "records.utf8.new", SaveTo::kNewFile), kPugi, 1.0));
    // The same work on both sides: the peers save as durably as Write does.
    auto durable = [&](const char* pszOp, const FileCase& fc, const char* pszOut, SaveTo eTo) {
        return WithTarget(r.SaveFile(pszOp, fc, pszOut, eTo, PeerSave::kDurable), kPugi, 1.0);
    };
    rows.push_back(durable("Write, peers durable", sjis, "records.sjis.durable", SaveTo::kReplace));
    rows.push_back(durable("Write, peers durable", utf8, "records.utf8.durable", SaveTo::kReplace));
    rows.push_back(durable("Write, new file, peers durable", sjis, "records.sjis.durable.new",
                           SaveTo::kNewFile));
    rows.push_back(durable("Write, new file, peers durable", utf8, "records.utf8.durable.new",
                           SaveTo::kNewFile));
    std::string text;
    if (ReadWholeFile(sjis.path, text))
        rows.push_back(WithTarget(r.LoadString("SetTagString", sjis, text), kPugi, 1.5));
    if (ReadWholeFile(utf8.path, text))
        rows.push_back(WithTarget(r.LoadString("SetTagString", utf8, text), kPugi, 2.0));
    rows.push_back(WithTarget(r.SaveString("GetTagString", sjis), kPugi, 1.0));
    rows.push_back(WithTarget(r.SaveString("GetTagString", utf8), kPugi, 1.0));
    rows.push_back(r.Free("destroy the tree", utf8));
}

// The same with VornSetSystemCodePage("UTF-8"): no conversion between file and tree.
void Utf8CodePageRows(CRunner& r, std::vector<Row>& rows) {
    const BenchOptions& opt = r.Options();
    FileCase utf8{"UTF-8 file, type 2, code page UTF-8", opt.Path("records.utf8.xml"), 2, false,
                  true};
    rows.push_back(WithTarget(r.LoadFile("Read", utf8), kPugi, 1.5));
    rows.push_back(WithTarget(r.FreshProcessLoad(kFreshLoad, utf8), kPugi, 1.0));
    rows.push_back(r.SaveFile("Write", utf8, "records.utf8cp"));
    std::string text;
    if (ReadWholeFile(utf8.path, text))
        rows.push_back(WithTarget(r.LoadString("SetTagString", utf8, text), kPugi, 1.5));
    rows.push_back(WithTarget(r.SaveString("GetTagString", utf8), kPugi, 1.0));
    // Back to the default for the sections that follow.
    FileCase reset = utf8;
    reset.bUtf8CodePage = false;
    r.Slot(0)->SetCase(reset);
}

}  // namespace

void RunRecordsPlan(CRunner& r) {
    const BenchOptions& opt = r.Options();
    if (!FileExists(opt.Path("records.utf8.xml"))) {
        printf("\n(records files missing under %s: section skipped)\n", opt.dataDir.c_str());
        return;
    }
    PrintHeading("Records document");
    PrintFileReadSpeed(opt.Path("records.utf8.xml"));
    std::vector<Row> rows;
    Cp932Rows(r, rows);
    Utf8CodePageRows(r, rows);
    PrintRowsTable("Records: load and save, VornTAG against the peers", rows);
}
