// The byte sink's hand-over: whole lines to any CVornOut, settled runs to a file sink.
#include "writer/ByteSink.h"

#include <algorithm>
#include <climits>
#include <new>

#include "frame/CodePage.h"
#include "frame/RawMemory.h"
#include "frame/TextBlock.h"

CVornByteSink::~CVornByteSink() {
    if (m_pBegin == m_acInline) return;
    if (m_eTarget == ETarget::kCollect) {
        vorn::FreeOwnBlock(m_pBegin - vorn::kOwnBlockHead);
    } else {
        vorn::RawFree(m_pBegin);
    }
}

void CVornByteSink::Grow(size_t n) {
    const size_t nUsed = Offset();
    const size_t nHave = static_cast<size_t>(m_pEnd - m_pBegin);
    if (n > SIZE_MAX / 2 - nUsed) throw std::bad_alloc();
    size_t nSize = std::max<size_t>(nHave + nHave / 2, 64 * 1024);
    if (m_eTarget == ETarget::kFile) nSize = std::max(nSize, kChunkBytes + 64 * 1024);
    nSize = std::max(nSize, nUsed + n);
    if (m_eTarget == ETarget::kCollect) {
        GrowOwn(nUsed, nSize);
        return;
    }
    char* p;
    if (m_pBegin == m_acInline) {
        p = static_cast<char*>(vorn::RawAlloc(nSize));
        if (p) memcpy(p, m_acInline, nUsed);
    } else {
        // Growing moves no bytes where the allocator can remap.
        p = static_cast<char*>(vorn::RawRealloc(m_pBegin, nSize));
    }
    if (!p) throw std::bad_alloc();
    m_pBegin = p;
    m_pCur = p + nUsed;
    m_pEnd = p + nSize;
}

// A collected text is made in a string's own block, behind its headers, so that the string
// takes it as it stands.
void CVornByteSink::GrowOwn(size_t nUsed, size_t nSize) {
    const size_t nHead = vorn::kOwnBlockHead;
    size_t nRoom = 0;
    char* p;
    if (m_pBegin == m_acInline) {
        p = vorn::AllocOwnBlock(nHead + nSize, nRoom);
        if (p) memcpy(p + nHead, m_acInline, nUsed);
    } else {
        p = vorn::GrowOwnBlock(m_pBegin - nHead, nRoom, nHead + nSize, nHead + nUsed);
    }
    if (!p) throw std::bad_alloc();
    m_pBegin = p + nHead;
    m_pCur = m_pBegin + nUsed;
    m_pEnd = p + nRoom;
}

void CVornByteSink::AfterLine() {
    switch (m_eTarget) {
        case ETarget::kCollect:
            return;
        case ETarget::kDiscard:
            m_pCur = m_pBegin;
            return;
        case ETarget::kLines:
            HandOver(0, Offset());
            m_pCur = m_pBegin;
            return;
        case ETarget::kFile:
            break;
    }
    // A run may go on past a line end only where the file sink would convert the joined text
    // as it converts each line alone: where the line ends settled, or where the next line's
    // first byte continues no character, which is known once that line is made.
    if (m_bConverted) {
        if (m_nOpenEnd != kNoOpenEnd && Offset() > m_nOpenEnd) {
            const size_t nAt = m_nOpenEnd;
            m_nOpenEnd = kNoOpenEnd;
            if (!vorn::JoinsBefore(static_cast<unsigned char>(m_pBegin[nAt]))) EndRunAt(nAt);
        }
        if (!vorn::EndsSettled(m_pBegin + m_nRunStart, Offset() - m_nRunStart))
            m_nOpenEnd = Offset();
    }
    if (Offset() - m_nRunStart >= kChunkBytes) EndRun();
}

void CVornByteSink::EndRun() {
    if (m_pFile) {
        Flush();
        return;
    }
    EndRunAt(Offset());
}

// Ends the run at nAt, a line end at or before the end of the text.
void CVornByteSink::EndRunAt(size_t nAt) {
    m_nOpenEnd = kNoOpenEnd;
    if (!m_pFile) {
        m_runEnds.push_back(nAt);
        m_nRunStart = nAt;
        return;
    }
    HandOver(m_nRunStart, nAt);
    // The line behind the run moves to the front, so that the text never outgrows a chunk.
    const size_t nRest = Offset() - nAt;
    memmove(m_pBegin, m_pBegin + nAt, nRest);
    m_pCur = m_pBegin + nRest;
    m_nRunStart = 0;
}

// Passes bytes [nFrom, nTo) of the text as one C string; the byte behind them is lent for the
// terminator. The text holds no zero byte, so the sink takes all of it.
void CVornByteSink::HandOver(size_t nFrom, size_t nTo) {
    CVornOut* pOut = m_pFile ? m_pFile : m_pOut;
    if (!pOut || nTo <= nFrom) return;
    char* const pStop = m_pBegin + nTo;
    const char chLent = *pStop;
    *pStop = '\0';
    try {
        pOut->SetString(m_pBegin + nFrom);
    } catch (...) {
        *pStop = chLent;
        throw;
    }
    *pStop = chLent;
}

void CVornByteSink::Flush() {
    if (m_eTarget != ETarget::kLines && !m_pFile) return;
    HandOver(m_nRunStart, Offset());
    m_pCur = m_pBegin;
    m_nRunStart = 0;
    m_nOpenEnd = kNoOpenEnd;
}

void CVornByteSink::Release(CVornOutFile& out) {
    m_pFile = &out;
    size_t nFrom = 0;
    for (const size_t nEnd : m_runEnds) {
        HandOver(nFrom, nEnd);
        nFrom = nEnd;
    }
    // Released at a line end, where any run may end.
    HandOver(nFrom, Offset());
    m_pCur = m_pBegin;
    m_nRunStart = 0;
    m_nOpenEnd = kNoOpenEnd;
    std::vector<size_t>().swap(m_runEnds);
}

void CVornByteSink::TakeText(CString& text) {
    const size_t nLength = Offset();
    // A string's length is an int.
    if (nLength > static_cast<size_t>(INT_MAX) - 64) throw std::bad_alloc();
    if (m_pBegin == m_acInline || nLength == 0) {
        text.SetString(m_pBegin, static_cast<int>(nLength));
        return;
    }
    char* const pBlock = m_pBegin - vorn::kOwnBlockHead;
    m_pBegin = m_pCur = m_pEnd = m_acInline;
    vorn::AdoptOwnBlock(text, pBlock, nLength);
}
