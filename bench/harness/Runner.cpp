/*
 * Measures one operation for the library and its peers and collects the results in a Row. The
 * public operations mostly differ in the prepare and once steps they hand to Run, which does the
 * set-up, the rounds, the statistics and the clean-up; FreshProcessLoad has its own loop because
 * its runs happen in child processes. Both loops work on m_slots, whose index is also the column
 * in the row, so an absent peer keeps its place as a null pointer. A subject that fails is left
 * out of the remaining rounds and its error becomes a note.
 */
#include "Runner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ChildLoad.h"
#include "FileOps.h"

namespace {

double FileBytes(const FileCase& fc) {
    return static_cast<double>(FileSize(fc.path));
}

// Adds a note when the subjects disagree on the size of the tree. A count of 0 means nothing was
// counted and is skipped: 10, 0, 10 agree, while 10, 0, 12 produce a note naming the first and
// third subject.
void CheckSameTree(Row& row, const std::vector<size_t>& counts, const std::vector<CSubject*>& s) {
    size_t nFirst = 0;
    bool bSame = true;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (!counts[i]) continue;
        if (!nFirst) nFirst = counts[i];
        bSame = bSame && counts[i] == nFirst;
    }
    if (bSame) return;
    std::string note = "node counts differ:";
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i]) note += " " + std::string(s[i]->Name()) + " " + std::to_string(counts[i]);
    row.notes.push_back(note);
}

std::string PeakNote(const std::vector<double>& peaks, const std::vector<CSubject*>& s) {
    // Relies on pugixml being the first name in PeerNames(), which puts it in slot 1.
    const size_t kPugi = 1;
    std::string note = "peak memory of the loading process (VmHWM, median):";
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (peaks[i] < 0) continue;
        // The note ends in a colon only until the first figure is added, so later figures get a
        // comma even when earlier slots were skipped.
        note += std::string(note.back() == ':' ? " " : ", ") + s[i]->Name() + " " +
                FormatMB(peaks[i]) + " MB";
        // With peaks of 150 MB and 100 MB for pugixml this adds 1.50. The ratio is left out for
        // pugixml itself and when its own peak is unknown.
        if (i != kPugi && kPugi < peaks.size() && peaks[kPugi] > 0) {
            char buf[48];
            snprintf(buf, sizeof buf, " (%.2f × pugixml's)", peaks[i] / peaks[kPugi]);
            note += buf;
        }
    }
    return note;
}

}  // namespace

// Keeps a reference to opt, which must therefore outlive the runner.
CRunner::CRunner(const BenchOptions& opt) : m_opt(opt) {
    m_owned.push_back(MakeVornTagSubject());
    std::vector<std::unique_ptr<CSubject>> peers = MakePeerSubjects();
    m_slots.push_back(m_owned[0].get());
    for (const std::string& name : PeerNames()) {
        CSubject* found = nullptr;
        for (auto& peer : peers)
            if (peer && name == peer->Name()) found = peer.get();
        // Pushed even when null: dropping an absent peer would shift the later ones into the wrong
        // columns.
        m_slots.push_back(found);
    }
    // Moving a unique_ptr leaves the object where it is, so the raw pointers in m_slots stay
    // valid.
    for (auto& peer : peers) m_owned.push_back(std::move(peer));
}

// The subjects take turns within each round of runs, so that a change in the machine's load
// during a row reaches every column alike.
Row CRunner::Run(const std::string& op, const FileCase& fc, double dBytes, const Step& prepare,
                 const Step& once, bool bCountNodes) {
    Row row;
    row.op = op;
    row.input = fc.label;
    row.dBytes = dBytes;
    size_t nSlots = m_slots.size();
    row.cells.resize(nSlots);
    std::vector<CSubject*> active(nSlots, nullptr);
    std::vector<std::vector<double>> times(nSlots);
    for (size_t i = 0; i < nSlots; ++i) {
        CSubject* s = m_slots[i];
        if (!s || !s->Supports(fc)) continue;
        row.cells[i].bTakesPart = true;
        s->SetCase(fc);
        // The prepare step runs once per subject, not once per round, and its time is discarded.
        // It may be empty, for operations that need no set-up.
        if (!prepare || prepare(*s) >= 0)
            active[i] = s;
        else
            row.cells[i].error = s->Error();
    }
    for (int nRound = 0; nRound < m_opt.nWarmups + m_opt.nRuns; ++nRound) {
        for (size_t i = 0; i < nSlots; ++i) {
            if (!active[i]) continue;
            double t = once(*active[i]);
            // A failure counts even in a warm-up round. The times gathered so far are then
            // ignored, because a sample is made just for subjects still active at the end.
            if (t < 0) {
                row.cells[i].error = active[i]->Error();
                active[i] = nullptr;
            } else if (nRound >= m_opt.nWarmups) {
                times[i].push_back(t);
            }
        }
    }
    std::vector<size_t> counts(nSlots, 0);
    for (size_t i = 0; i < nSlots; ++i) {
        Cell& cell = row.cells[i];
        if (!cell.bTakesPart) continue;
        if (active[i])
            cell.sample = Summarise(times[i]);
        else
            row.notes.push_back(std::string(m_slots[i]->Name()) + ": " + cell.error);
        // Counts the tree left by the last round, so it has to come before the Free below.
        if (active[i] && bCountNodes) counts[i] = active[i]->CountNodes();
        // Subjects that failed are freed too, so that no tree from this row stays in memory while
        // the next one is measured.
        m_slots[i]->Free();
    }
    if (bCountNodes) CheckSameTree(row, counts, m_slots);
    fprintf(stderr, "  done: %s, %s\n", op.c_str(), fc.label.c_str());
    return row;
}

Row CRunner::LoadFile(const std::string& op, const FileCase& fc) {
    // There is no prepare step, since the timed load itself builds the tree whose nodes are
    // counted afterwards.
    return Run(
        op, fc, FileBytes(fc), nullptr, [&](CSubject& s) { return s.LoadFile(fc.path); }, true);
}

Row CRunner::LoadString(const std::string& op, const FileCase& fc, const std::string& text) {
    return Run(
        op, fc, static_cast<double>(text.size()), nullptr,
        [&](CSubject& s) { return s.LoadString(text); }, true);
}

Row CRunner::SaveFile(const std::string& op, const FileCase& fc, const std::string& outName,
                      SaveTo eTo, PeerSave ePeers) {
    MakeDirectory(m_opt.dataDir + "/out");
    // The subject's name is part of the file name, so subjects taking turns do not overwrite each
    // other's output.
    auto target = [&](CSubject& s) { return m_opt.OutPath(outName + "." + s.Name() + ".xml"); };
    Row row = Run(
        op, fc, FileBytes(fc), [&](CSubject& s) { return s.LoadFile(fc.path); },
        [&](CSubject& s) {
            // Each subject times its own save, so removing the old file is not counted.
            if (eTo == SaveTo::kNewFile) unlink(target(s).c_str());
            // Applies to every subject in the row, the library included.
            if (ePeers == PeerSave::kDurable) return s.SaveFileDurably(target(s));
            return s.SaveFile(target(s));
        },
        false);
    CSubject* lib = m_slots[0];
    // Looks at the file of the last round, and just for the library. A difference adds a note but
    // leaves the measured time in the row.
    if (row.cells[0].sample.bOk && !FilesEqual(fc.path, target(*lib)))
        row.notes.push_back("VornTAG's output differs from the input file " + fc.path);
    return row;
}

Row CRunner::SaveString(const std::string& op, const FileCase& fc) {
    return Run(
        op, fc, FileBytes(fc), [&](CSubject& s) { return s.LoadFile(fc.path); },
        [&](CSubject& s) { return s.SaveString(); }, false);
}

Row CRunner::Free(const std::string& op, const FileCase& fc) {
    // Each run needs a tree to destroy, so the load sits inside the step rather than in prepare.
    // The step returns Free's time alone, which keeps the load out of the figure.
    return Run(
        op, fc, FileBytes(fc), nullptr,
        [&](CSubject& s) { return s.LoadFile(fc.path) < 0 ? -1 : s.Free(); }, false);
}

// The subjects take turns run by run, as in Run; each run is a child process of its own.
Row CRunner::FreshProcessLoad(const std::string& op, const FileCase& fc) {
    Row row;
    row.op = op;
    row.input = fc.label;
    row.dBytes = FileBytes(fc);
    size_t nSlots = m_slots.size();
    row.cells.resize(nSlots);
    std::vector<bool> active(nSlots, false);
    std::vector<std::vector<double>> times(nSlots), peaks(nSlots);
    for (size_t i = 0; i < nSlots; ++i) {
        active[i] = m_slots[i] && m_slots[i]->Supports(fc);
        row.cells[i].bTakesPart = active[i];
    }
    for (int nRound = 0; nRound < m_opt.nWarmups + m_opt.nRuns; ++nRound) {
        for (size_t i = 0; i < nSlots; ++i) {
            if (!active[i]) continue;
            // The child is told the subject by name and does the load itself; the subject objects
            // in this process are used just for their name and for Supports.
            ChildReport report = LoadInChild(m_slots[i]->Name(), fc);
            if (!report.bOk) {
                row.cells[i].error = report.error;
                active[i] = false;
            } else if (nRound >= m_opt.nWarmups) {
                times[i].push_back(report.dSeconds);
                peaks[i].push_back(report.dPeakBytes);
            }
        }
    }
    // Starts at -1 so that PeakNote passes over subjects that took no part or failed.
    std::vector<double> medianPeaks(nSlots, -1);
    for (size_t i = 0; i < nSlots; ++i) {
        Cell& cell = row.cells[i];
        if (!cell.bTakesPart) continue;
        if (active[i]) {
            cell.sample = Summarise(times[i]);
            medianPeaks[i] = Summarise(peaks[i]).dMedian;
        } else {
            row.notes.push_back(std::string(m_slots[i]->Name()) + ": " + cell.error);
        }
    }
    // The list has at least the library's slot, so the maximum exists. Without a positive peak
    // there is nothing to report and the note is left out.
    if (*std::max_element(medianPeaks.begin(), medianPeaks.end()) > 0)
        row.notes.push_back(PeakNote(medianPeaks, m_slots));
    fprintf(stderr, "  done: %s, %s\n", op.c_str(), fc.label.c_str());
    return row;
}
