// The one byte sink of the writer: the renderer puts the pieces of each markup line into it as
// (pointer, length) runs, and the sink hands the lines on to where they go. It owns the two
// rules that make its output that of handing each line to CVornOut::SetString on its own: a
// line ends at its first zero byte (the C string SetString receives would end there), and lines are
// joined for a file sink only where converting them together gives the bytes of converting
// each one alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <vorntag/VornOut.h>

#include "writer/ByteScan.h"

namespace vorn {

// Longest multibyte sequence of any code page in use (GB18030, EUC-TW).
constexpr size_t kMaxSequenceBytes = 4;

// True when converting p[0..n) alone gives the same as converting it with anything after it:
// its last kMaxSequenceBytes bytes are ASCII, so no character (and no broken one, which a
// converter may stretch over what follows) reaches its end.
inline bool EndsSettled(const char* p, size_t n) {
    if (n >= kMaxSequenceBytes) return ((p[n - 1] | p[n - 2] | p[n - 3] | p[n - 4]) & 0x80) == 0;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

}  // namespace vorn

class CVornByteSink {
  public:
    enum class ETarget {
        kCollect,  // everything is kept, for the caller to take
        kDiscard,  // nothing is kept: the walk only checks
        kLines,    // each line goes to a CVornOut through SetString, one call a line
        kFile      // to a file sink of the library's own class, in runs; held until it is given
    };
    // Room the renderer may store into beyond what it asked for, so that short pieces are
    // stored a word at a time.
    static constexpr size_t kSlack = 32;

    // pOut: the sink of kLines. bConverted: a kFile sink whose file is of type 2 or 3.
    explicit CVornByteSink(ETarget eTarget, CVornOut* pOut = nullptr, bool bConverted = false)
        : m_eTarget(eTarget), m_pOut(pOut), m_bConverted(bConverted) {}
    CVornByteSink(const CVornByteSink&) = delete;
    CVornByteSink& operator=(const CVornByteSink&) = delete;
    ~CVornByteSink();

    bool Discards() const { return m_eTarget == ETarget::kDiscard; }

    // The zero-byte cut: how much of p[0..n) goes out (all of it up to its first zero byte);
    // bCut is set when a zero byte ends the line there, and what follows in the line is
    // dropped.
    static size_t UpToZero(const char* p, size_t n, bool& bCut) {
        if (!vorn::scan::AnyIn(p, n, vorn::scan::HasZero())) return n;
        bCut = true;
        return static_cast<size_t>(static_cast<const char*>(memchr(p, 0, n)) - p);
    }

    // A piece of the line, cut at a zero byte; nothing once the line is cut.
    void Put(const char* p, size_t n, bool& bCut) {
        if (bCut) return;
        n = UpToZero(p, n, bCut);
        m_pCur = vorn::CopyBytes(Room(n), p, n);
    }

    // Direct stores: the write position with room for n bytes and kSlack behind them, and the
    // end of what was stored there. Only while the line is not cut.
    char* Room(size_t n) {
        if (static_cast<size_t>(m_pEnd - m_pCur) < n + kSlack) Grow(n + kSlack);
        return m_pCur;
    }
    void Commit(char* pEnd) { m_pCur = pEnd; }
    size_t Offset() const { return static_cast<size_t>(m_pCur - m_pBegin); }
    const char* Begin() const { return m_pBegin; }

    // The current line is complete.
    void EndLine() {
        if (m_eTarget == ETarget::kCollect) return;
        // Most lines of a file go on the run as they are: it ends settled where it converts.
        const size_t nRun = Offset() - m_nRunStart;
        if (m_eTarget == ETarget::kFile && m_nOpenEnd == kNoOpenEnd && nRun < kChunkBytes &&
            (!m_bConverted ||
             (nRun >= vorn::kMaxSequenceBytes && vorn::EndsSettled(m_pCur - nRun, nRun))))
            return;
        AfterLine();
    }

    // kFile: true when the held text has reached nLimit bytes (its run ends counted).
    bool HoldIsFull(size_t nLimit) const {
        return !m_pFile && Offset() + m_runEnds.size() * sizeof(size_t) >= nLimit;
    }
    // kFile: the held text goes to out, and what follows straight after it.
    void Release(CVornOutFile& out);
    // Hands on whatever is still kept (kLines, kFile).
    void Flush();
    // kCollect: the text, moved out; the sink is empty then.
    void TakeText(CString& text);

  private:
    void AfterLine();
    void EndRun();
    void EndRunAt(size_t nAt);
    void HandOver(size_t nFrom, size_t nTo);
    void Grow(size_t n);
    void GrowOwn(size_t nUsed, size_t nSize);

    ETarget m_eTarget;
    CVornOut* m_pOut;
    bool m_bConverted;
    CVornOutFile* m_pFile = nullptr;
    // kFile while held: where each run ends; and where the current run started.
    std::vector<size_t> m_runEnds;
    size_t m_nRunStart = 0;
    // kFile: text gathered before it goes to the file sink.
    static constexpr size_t kChunkBytes = 1024 * 1024;
    // kFile, converted: where the last line ended unsettled, until the next line's first byte
    // says whether the run may go on there.
    static constexpr size_t kNoOpenEnd = SIZE_MAX;
    size_t m_nOpenEnd = kNoOpenEnd;
    // The text: from RawAlloc once it outgrows the inline room, which serves the short lines
    // of one TagOut call without a heap allocation.
    char m_acInline[256];
    char* m_pBegin = m_acInline;
    char* m_pCur = m_acInline;
    char* m_pEnd = m_acInline + sizeof m_acInline;
};
