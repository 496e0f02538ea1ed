// Text blocks: the names and values of one load are written one after another into a few
// large blocks instead of one allocation each. Every string in a block holds the block; the
// block is freed whole when its last string goes, so a string taken from a tree may outlive
// the tree.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include <vorntag/VornCollections.h>
#include <vorntag/VornString.h>

#include "frame/ByteFind.h"
#include "frame/StringAccess.h"

namespace vorn {

// Called when the last string in the block starting at pBlock is gone.
void ReleaseTextBlock(char* pBlock) noexcept;
// Text blocks alive in the process, for the tests.
size_t LiveTextBlocks() noexcept;
// Blocks kept for the next load (frame/KeptBlocks.h), for the tests.
size_t KeptTextBlocks() noexcept;

// A block of one string's own, for a text made in place and then taken without a copy: the
// text goes kOwnBlockHead bytes in, behind the block's head and the string's header. Large
// ones are mapped (frame/LargeBlock.h).
constexpr size_t kOwnBlockHead = 28;
// Room for nBytes from the block's start (the head included); nRoom then holds all the room
// it has. Null when there is no memory.
char* AllocOwnBlock(size_t nBytes, size_t& nRoom) noexcept;
// The block with room for nBytes, its first nKeep bytes kept (nKeep <= nRoom); nRoom then
// holds the new room. Null with the block untouched when there is no memory.
char* GrowOwnBlock(char* pBlock, size_t& nRoom, size_t nBytes, size_t nKeep) noexcept;
// A block that no string took.
void FreeOwnBlock(char* pBlock) noexcept;
// str takes the block as its text's: nLength bytes written kOwnBlockHead bytes in, with room
// for the terminating zero behind them. The room beyond is given back.
void AdoptOwnBlock(CString& str, char* pBlock, size_t nLength) noexcept;

// Writes the strings of one load. The arena's own hold on its current block goes when it moves
// to a new block or ends; the strings keep the blocks.
class CTextArena {
  public:
    // nTextSize: the size of the text being loaded, to size the blocks by.
    explicit CTextArena(size_t nTextSize = 0) noexcept;
    CTextArena(const CTextArena&) = delete;
    CTextArena& operator=(const CTextArena&) = delete;
    ~CTextArena();

    // Room for up to nMax bytes of one string; Commit then makes what was written there the
    // text of str. Throws std::bad_alloc when no block can be had.
    char* Reserve(size_t nMax) {
        // A string that fits the current block, the common case, is placed here; m_pNext and
        // m_pEnd are both null before the first block.
        if (nMax <= kSoloAbove && static_cast<size_t>(m_pEnd - m_pNext) >= Footprint(nMax))
            return m_pNext + sizeof(CStringData);
        return ReserveElsewhere(nMax);
    }
    // nLength <= the nMax of the last Reserve; an empty text takes no room.
    void Commit(CString& str, size_t nLength) noexcept {
        if (m_pSolo || nLength == 0) {
            CommitElsewhere(str, nLength);
            return;
        }
        CStringData* pData = PlaceHeader(m_pNext, m_pBlock, nLength);
        m_pNext += Footprint(nLength);
        ++m_nMade;
        CStringAccess::Adopt(str, pData);
    }
    void Assign(CString& str, const char* p, size_t n) {
        // No long string's block is open outside a Reserve and its Commit: a text that fits
        // the current block goes there in one step.
        const size_t nNeed = Footprint(n);
        if (n - 1 < kSoloAbove && static_cast<size_t>(m_pEnd - m_pNext) >= nNeed) {
            char* pAt = m_pNext;
            CopyBytes(pAt + sizeof(CStringData), p, n);
            CStringData* pData = PlaceHeader(pAt, m_pBlock, n);
            m_pNext = pAt + nNeed;
            ++m_nMade;
            CStringAccess::Adopt(str, pData);
            return;
        }
        AssignElsewhere(str, p, n);
    }
    // A string made at pRoom, raw room for one, holding the n bytes at p as Assign places them.
    // Not between a Reserve and its Commit.
    CString& MakeAt(void* pRoom, const char* p, size_t n) {
        CString& str = *::new (pRoom) CString;
        if (n != 0) Assign(str, p, n);
        return str;
    }
    // nBytes at an 8-aligned place in the current block, taken from its end while the strings
    // fill it from its front 4-aligned, so that no gap stands between the two; the block holds
    // them as it holds a string: give them back with ReleaseTextBlock(pBlock). Null for a
    // request too large for a block. Not between a Reserve and its Commit.
    void* TakeRaw(size_t nBytes, char*& pBlock) {
        const size_t nNeed = (nBytes + 7) & ~size_t{7};
        if (nNeed > kRawMax) return nullptr;
        if (!m_pBlock || static_cast<size_t>(m_pEnd - m_pNext) < nNeed)
            return TakeRawElsewhere(nNeed, pBlock);
        m_pEnd -= nNeed;
        ++m_nMade;
        pBlock = m_pBlock;
        return m_pEnd;
    }

    // The largest TakeRaw: a quarter of the largest block.
    static constexpr size_t kRawMax = size_t{1} << 14;
    // A string longer than this gets a block of its own, so that a block's rest is not wasted.
    static constexpr size_t kSoloAbove = kRawMax;

    // The bytes a string of nLength takes in a block: its header, its text and the zero,
    // rounded to the header's alignment.
    static constexpr size_t Footprint(size_t nLength) {
        return (sizeof(CStringData) + nLength + 1 + alignof(CStringData) - 1) &
               ~(alignof(CStringData) - 1);
    }
    // The header of a string of nLength at pAt in the block starting at pBlock, counted once
    // (its holder), with the zero behind its text.
    static CStringData* PlaceHeader(char* pAt, char* pBlock, size_t nLength) noexcept {
        auto* pData = reinterpret_cast<CStringData*>(pAt);
        ::new (&pData->nRefs) std::atomic<int>(1);
        pData->nDataLength = static_cast<int>(nLength);
        pData->nPlace = -static_cast<int>(pAt - pBlock);
        pData->Chars()[nLength] = '\0';
        return pData;
    }

  private:
    // Reserve of a long string, or of one the current block has no room for.
    char* ReserveElsewhere(size_t nMax);
    // Assign of an empty or long text, or of one the current block has no room for.
    void AssignElsewhere(CString& str, const char* p, size_t n);
    // Commit of an empty text or of a long string's block of its own.
    void CommitElsewhere(CString& str, size_t nLength) noexcept;
    // Where nNeed bytes start: the current block, or a new one when it has no room.
    char* Room(size_t nNeed);
    char* NewBlock(size_t nNeed);
    // TakeRaw of nNeed (8-aligned) bytes that the current block has no room for.
    void* TakeRawElsewhere(size_t nNeed, char*& pBlock);
    void LeaveBlock() noexcept;

    char* m_pBlock = nullptr;
    char* m_pNext = nullptr;
    char* m_pEnd = nullptr;
    // Strings made in the current block, not yet counted in it.
    long m_nMade = 0;
    size_t m_nNextSize;
    // A block of its own for one long string, between Reserve and Commit.
    char* m_pSolo = nullptr;
};

// Releases many strings at once, as when a whole tree goes: the counts of their buffers and
// blocks are taken down once per run of strings in one block, or of copies of one name,
// instead of once per string. A count taken down late only keeps a buffer a little longer.
// One thread's, for one bulk release; everything is released when it ends.
class CReleaseBatch {
  public:
    CReleaseBatch() noexcept = default;
    CReleaseBatch(const CReleaseBatch&) = delete;
    CReleaseBatch& operator=(const CReleaseBatch&) = delete;
    ~CReleaseBatch() { Flush(); }

    // s becomes empty; its buffer's count goes down now or with the batch. A string held by s
    // alone, in the block being counted, costs a count of the batch's own, and so does a copy
    // of a buffer already waiting in the first two places it may take in the table (a name of
    // the document).
    void Release(CString& s) noexcept {
        Discard(s);
        CStringAccess::Forget(s);
    }
    // Release, with s left as it stands: only for a string whose memory is reused next
    // without its destructor.
    void Discard(const CString& s) noexcept {
        CStringData* pData = CStringAccess::Data(s);
        const int nRefs = pData->nRefs.load(std::memory_order_acquire);
        if (nRefs < 0) return;
        if (nRefs == 1) {
            if (pData->nPlace < 0 && reinterpret_cast<char*>(pData) + pData->nPlace == m_pBlock) {
                ++m_nBlock;
                return;
            }
        } else {
            const size_t nHome = Home(pData);
            if (m_aPending[nHome].pData == pData) {
                ++m_aPending[nHome].nCount;
                return;
            }
            Pending& next = m_aPending[nHome + 1];
            if (next.pData == pData) {
                ++next.nCount;
                return;
            }
        }
        ReleaseData(pData, nRefs);
    }
    // One hold on the text block starting at pBlock goes.
    void ReleaseBlock(char* pBlock) noexcept {
        if (pBlock != m_pBlock) CountBlock(pBlock);
        ++m_nBlock;
    }
    void Flush() noexcept;

  private:
    struct Pending {
        CStringData* pData = nullptr;
        int nCount = 0;
    };
    // Room for the distinct names of a document and then some: a name pushed out costs a
    // locked count-down.
    static constexpr size_t kPending = 64;
    static_assert(kPending == 64, "the hash gives 6 bits, and each place has a bit of m_nTaken");
    static constexpr size_t kProbes = 4;
    static_assert(kProbes >= 2, "Release looks in the first two places");

    // The place in the table where a buffer's count waits when nothing else took it.
    static size_t Home(const CStringData* pData) noexcept {
        const uint64_t nKey = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pData) >> 3);
        return static_cast<size_t>((nKey * 0x9E3779B97F4A7C15ull) >> 58);
    }
    // The rest of Release, for a buffer that had nRefs holders.
    void ReleaseData(CStringData* pData, int nRefs) noexcept;
    void Drop(CStringData* pData, int nCount) noexcept;
    void FreeData(CStringData* pData) noexcept;
    void FlushBlock() noexcept;
    // The holds on the block counted so far go; pBlock is counted from now on.
    void CountBlock(char* pBlock) noexcept;

    // The last place stays empty: Release looks one place past the home one without a wrap.
    Pending m_aPending[kPending + 1];
    // Bit i set: m_aPending[i] holds a buffer.
    uint64_t m_nTaken = 0;
    char* m_pBlock = nullptr;
    long m_nBlock = 0;
};

}  // namespace vorn
