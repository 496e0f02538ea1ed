// Runs one operation on one input for VornTAG and every peer, giving one table row.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "Report.h"
#include "Subject.h"

class CRunner {
  public:
    explicit CRunner(const BenchOptions& opt);

    Row LoadFile(const std::string& op, const FileCase& fc);
    Row LoadString(const std::string& op, const FileCase& fc, const std::string& text);
    // Loads fc.path (untimed), then times saving to DIR/out/<outName>.<subject>.xml. The
    // library's output is compared with the input, which the generator wrote in its layout.
    // bNewFile: the target is removed before each save, so none is replaced.
    Row SaveFile(const std::string& op, const FileCase& fc, const std::string& outName,
                 bool bNewFile = false);
    Row SaveString(const std::string& op, const FileCase& fc);
    Row Free(const std::string& op, const FileCase& fc);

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
