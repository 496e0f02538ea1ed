// Runs one operation on one input for VornTAG and every peer, giving one table row.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "Report.h"
#include "Subject.h"

// Where SaveFile saves: over the file of the previous run, or to a name removed before each run.
enum class SaveTo { kReplace, kNewFile };
// How the peers save: their own save_file, or as durably as Write (CSubject::SaveFileDurably).
enum class PeerSave { kPlain, kDurable };

class CRunner {
  public:
    explicit CRunner(const BenchOptions& opt);

    Row LoadFile(const std::string& op, const FileCase& fc);
    Row LoadString(const std::string& op, const FileCase& fc, const std::string& text);
    // Loads fc.path (untimed), then times saving to DIR/out/<outName>.<subject>.xml. The
    // library's output is compared with the input, which the generator wrote in its layout.
    Row SaveFile(const std::string& op, const FileCase& fc, const std::string& outName,
                 SaveTo eTo = SaveTo::kReplace, PeerSave ePeers = PeerSave::kPlain);
    Row SaveString(const std::string& op, const FileCase& fc);
    Row Free(const std::string& op, const FileCase& fc);
    // Each run loads fc.path once in a new process of its own (fork and exec), with a heap that
    // nothing has used yet; a note gives the median peak memory of those processes.
    Row FreshProcessLoad(const std::string& op, const FileCase& fc);

    // The subject in column i (0: VornTAG), null when that peer is not installed.
    CSubject* Slot(size_t i) { return i < m_slots.size() ? m_slots[i] : nullptr; }
    size_t SlotCount() const { return m_slots.size(); }
    const BenchOptions& Options() const { return m_opt; }

  private:
    typedef std::function<double(CSubject&)> Step;
    Row Run(const std::string& op, const FileCase& fc, double dBytes, const Step& prepare,
            const Step& once, bool bCountNodes);

    const BenchOptions& m_opt;
    std::vector<std::unique_ptr<CSubject>> m_owned;
    std::vector<CSubject*> m_slots;
};
