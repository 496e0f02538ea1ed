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
    char* Reserve(size_t nMax);
    // nLength <= the nMax of the last Reserve; an empty text takes no room.
    void Commit(CString& str, size_t nLength) noexcept;
    void Assign(CString& str, const char* p, size_t n);
    // A string made at pRoom, raw room for one, holding the n bytes at p as Assign would place
    // them: in place when the current block has room. Not between a Reserve and its Commit.
    CString& MakeAt(void* pRoom, const char* p, size_t n) {
        const size_t nNeed =
            (sizeof(CStringData) + n + 1 + alignof(CStringData) - 1) & ~(alignof(CStringData) - 1);
        if (n - 1 >= kRawMax || static_cast<size_t>(m_pEnd - m_pNext) < nNeed) {
            CString& str = *::new (pRoom) CString;
            if (n != 0) Assign(str, p, n);
            return str;
        }
        auto* pData = reinterpret_cast<CStringData*>(m_pNext);
        ::new (&pData->nRefs) std::atomic<int>(1);
        pData->nDataLength = static_cast<int>(n);
        pData->nPlace = -static_cast<int>(m_pNext - m_pBlock);
        CopyBytes(pData->Chars(), p, n)[0] = '\0';
        m_pNext += nNeed;
        ++m_nMade;
        CString& str = *::new (pRoom) CString;
        CStringAccess::AdoptFresh(str, pData);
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

  private:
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
