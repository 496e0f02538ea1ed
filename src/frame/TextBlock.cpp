#include "frame/TextBlock.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "frame/ByteFind.h"
#include "frame/KeptBlocks.h"
#include "frame/LargeBlock.h"
#include "frame/RawMemory.h"
#include "frame/StringAccess.h"

namespace {

struct BlockHead {
    // Strings alive in the block, plus kArenaHold while an arena writes into it.
    std::atomic<long> nLive;
    // The size of the block's mapping; 0 for a block from RawAlloc, kKeepable for one of
    // kMaxBlock bytes from there.
    size_t nMapped;
};

// Large enough that no number of strings released during a load reaches it.
constexpr long kArenaHold = 1L << 40;
constexpr size_t kMinBlock = 4096;
constexpr size_t kMaxBlock = 1u << 16;
// Mappings are whole pages: no mapping has this size.
constexpr size_t kKeepable = 1;
// What a large tree's blocks leave for the next load: 4 MiB with their pages, 256 MiB in all.
constexpr size_t kHotBlocks = 64;
constexpr size_t kKeptBlocks = 4096;
static_assert(vorn::CTextArena::kSoloAbove == kMaxBlock / 4,
              "a long string's own block spares the rest of a shared one");

std::atomic<size_t> g_nLiveBlocks{0};

// Strings are packed at the alignment of their header; raw memory keeps that of a pointer.
constexpr size_t kStringAlign = alignof(vorn::CStringData);
constexpr size_t kRawAlign = 8;

constexpr size_t RoundUp(size_t n, size_t nAlign) {
    return (n + nAlign - 1) & ~(nAlign - 1);
}

vorn::CKeptBlocks& Kept() {
    // Never destroyed: a string may go during exit.
    static vorn::CKeptBlocks* pKept = new vorn::CKeptBlocks(kMaxBlock, kHotBlocks, kKeptBlocks);
    return *pKept;
}

char* NewBlockMemory(size_t nBytes) {
    if (nBytes == kMaxBlock) {
        if (char* p = Kept().Take()) {
            // A kept block is still memory asked for: a refusal holds for it too.
            if (!vorn::RawRefused(nBytes)) return p;
            if (!Kept().Keep(p)) vorn::RawFree(p);
            return nullptr;
        }
    }
    char* p = static_cast<char*>(vorn::RawAlloc(nBytes));
    // Blocks of the largest size come one after another in a large load, which fills each.
    if (p && nBytes == kMaxBlock) vorn::PrefaultPages(p, nBytes);
    return p;
}

char* AllocBlock(size_t nBytes, long nLive) {
    char* p = NewBlockMemory(nBytes);
    if (!p) throw std::bad_alloc();
    ::new (p) BlockHead{{nLive}, nBytes == kMaxBlock ? kKeepable : 0};
    g_nLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// The memory of a block, live or not.
void FreeMemory(char* p) noexcept {
    BlockHead* pHead = reinterpret_cast<BlockHead*>(p);
    const size_t nMapped = pHead->nMapped;
    pHead->~BlockHead();
    if (nMapped == kKeepable) {
        if (!Kept().Keep(p)) vorn::RawFree(p);
    } else if (nMapped != 0) {
        vorn::ReleaseLargeBlock(p, nMapped);
    } else {
        vorn::RawFree(p);
    }
}

void FreeBlock(char* p) noexcept {
    FreeMemory(p);
    g_nLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

static_assert(sizeof(BlockHead) + sizeof(vorn::CStringData) == vorn::kOwnBlockHead,
              "a block of its own holds the text behind both headers");
static_assert(sizeof(BlockHead) % kRawAlign == 0 && kRawAlign % kStringAlign == 0,
              "a block's first string and its raw memory start aligned");

}  // namespace

void vorn::ReleaseTextBlock(char* pBlock) noexcept {
    if (reinterpret_cast<BlockHead*>(pBlock)->nLive.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeBlock(pBlock);
}

size_t vorn::LiveTextBlocks() noexcept {
    return g_nLiveBlocks.load(std::memory_order_relaxed);
}

size_t vorn::KeptTextBlocks() noexcept {
    return Kept().Count();
}

char* vorn::AllocOwnBlock(size_t nBytes, size_t& nRoom) noexcept {
    nBytes = std::max(nBytes, kOwnBlockHead + 1);
    size_t nMapped = 0;
    char* p = nBytes >= kLargeBlockBytes ? MapLargeBlock(nBytes, nMapped)
                                         : static_cast<char*>(RawAlloc(nBytes));
    if (!p) return nullptr;
    ::new (p) BlockHead{{0}, nMapped};
    nRoom = nMapped != 0 ? nMapped : nBytes;
    return p;
}

char* vorn::GrowOwnBlock(char* pBlock, size_t& nRoom, size_t nBytes, size_t nKeep) noexcept {
    BlockHead* pHead = reinterpret_cast<BlockHead*>(pBlock);
    if (pHead->nMapped != 0) {
        size_t nMapped = pHead->nMapped;
        char* p = GrowLargeBlock(pBlock, nMapped, nBytes);
        if (!p) return nullptr;
        reinterpret_cast<BlockHead*>(p)->nMapped = nMapped;
        nRoom = nMapped;
        return p;
    }
    if (nBytes < kLargeBlockBytes) {
        char* p = static_cast<char*>(RawRealloc(pBlock, nBytes));
        if (p) nRoom = nBytes;
        return p;
    }
    size_t nNewRoom;
    char* p = AllocOwnBlock(nBytes, nNewRoom);
    if (!p) return nullptr;
    std::memcpy(p + sizeof(BlockHead), pBlock + sizeof(BlockHead),
                std::max(nKeep, sizeof(BlockHead)) - sizeof(BlockHead));
    FreeMemory(pBlock);
    nRoom = nNewRoom;
    return p;
}

void vorn::FreeOwnBlock(char* pBlock) noexcept {
    FreeMemory(pBlock);
}

void vorn::AdoptOwnBlock(CString& str, char* pBlock, size_t nLength) noexcept {
    BlockHead* pHead = reinterpret_cast<BlockHead*>(pBlock);
    const size_t nNeed = kOwnBlockHead + nLength + 1;
    if (pHead->nMapped != 0) {
        TrimLargeBlock(pBlock, pHead->nMapped, nNeed);
    } else if (void* p = RawRealloc(pBlock, nNeed)) {
        // Giving back the room moves no bytes where the allocator can split the block.
        pBlock = static_cast<char*>(p);
        pHead = reinterpret_cast<BlockHead*>(pBlock);
    }
    pHead->nLive.store(1, std::memory_order_relaxed);
    g_nLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    CStringAccess::Adopt(str, CTextArena::PlaceHeader(pBlock + sizeof(BlockHead), pBlock, nLength));
}

vorn::CTextArena::CTextArena(size_t nTextSize) noexcept
    : m_nNextSize(std::min(kMaxBlock, std::max(kMinBlock, nTextSize / 4))) {}

vorn::CTextArena::~CTextArena() {
    if (m_pSolo) FreeBlock(m_pSolo);
    LeaveBlock();
}

char* vorn::CTextArena::ReserveElsewhere(size_t nMax) {
    if (nMax > kSoloAbove) {
        if (m_pSolo) FreeBlock(m_pSolo);
        m_pSolo = nullptr;
        m_pSolo = AllocBlock(sizeof(BlockHead) + Footprint(nMax), 1);
        return m_pSolo + sizeof(BlockHead) + sizeof(CStringData);
    }
    return Room(Footprint(nMax)) + sizeof(CStringData);
}

void vorn::CTextArena::CommitElsewhere(CString& str, size_t nLength) noexcept {
    if (m_pSolo) {
        char* pBlock = m_pSolo;
        m_pSolo = nullptr;
        if (nLength == 0) {
            FreeBlock(pBlock);
            str.Empty();
            return;
        }
        CStringAccess::Adopt(str,
                             CTextArena::PlaceHeader(pBlock + sizeof(BlockHead), pBlock, nLength));
        return;
    }
    str.Empty();
}

void vorn::CTextArena::AssignElsewhere(CString& str, const char* p, size_t n) {
    CopyBytes(Reserve(n), p, n);
    Commit(str, n);
}

void* vorn::CTextArena::TakeRawElsewhere(size_t nNeed, char*& pBlock) {
    static_assert(kRawMax == kSoloAbove, "raw room is what a block holds besides long strings");
    static_assert(kRawAlign == 8, "TakeRaw rounds to 8");
    NewBlock(nNeed);
    m_pEnd -= nNeed;
    ++m_nMade;
    pBlock = m_pBlock;
    return m_pEnd;
}

char* vorn::CTextArena::Room(size_t nNeed) {
    return m_pBlock && static_cast<size_t>(m_pEnd - m_pNext) >= nNeed ? m_pNext : NewBlock(nNeed);
}

char* vorn::CTextArena::NewBlock(size_t nNeed) {
    const size_t nBytes = RoundUp(std::max(m_nNextSize, sizeof(BlockHead) + nNeed), kRawAlign);
    char* pBlock = AllocBlock(nBytes, kArenaHold);
    LeaveBlock();
    m_pBlock = pBlock;
    m_pNext = pBlock + sizeof(BlockHead);
    m_pEnd = pBlock + nBytes;
    m_nNextSize = std::min(kMaxBlock, m_nNextSize * 2);
    return m_pNext;
}

void vorn::CTextArena::LeaveBlock() noexcept {
    if (!m_pBlock) return;
    const long nDrop = kArenaHold - m_nMade;
    BlockHead* pHead = reinterpret_cast<BlockHead*>(m_pBlock);
    if (pHead->nLive.fetch_sub(nDrop, std::memory_order_acq_rel) == nDrop) FreeBlock(m_pBlock);
    m_pBlock = m_pNext = m_pEnd = nullptr;
    m_nMade = 0;
}

void vorn::CReleaseBatch::ReleaseData(CStringData* pData, int nRefs) noexcept {
    // The only holder: no one else can copy it meanwhile. A buffer whose count waits in the
    // table has more holders than that.
    if (nRefs == 1) {
        FreeData(pData);
        return;
    }
    const size_t nHome = Home(pData);
    // A few places past its own: the names of a document would otherwise push each other out.
    for (size_t i = 0; i < kProbes; ++i) {
        const size_t nAt = (nHome + i) % kPending;
        Pending& slot = m_aPending[nAt];
        if (slot.pData == pData) {
            ++slot.nCount;
            return;
        }
        if (!slot.pData) {
            slot.pData = pData;
            slot.nCount = 1;
            m_nTaken |= uint64_t{1} << nAt;
            return;
        }
    }
    Pending& slot = m_aPending[nHome];
    Drop(slot.pData, slot.nCount);
    slot.pData = pData;
    slot.nCount = 1;
}

void vorn::CReleaseBatch::CountBlock(char* pBlock) noexcept {
    FlushBlock();
    m_pBlock = pBlock;
}

void vorn::CReleaseBatch::Flush() noexcept {
    // A small tree's release takes a few places only.
    for (uint64_t nTaken = m_nTaken; nTaken != 0; nTaken &= nTaken - 1) {
        Pending& slot = m_aPending[__builtin_ctzll(nTaken)];
        Drop(slot.pData, slot.nCount);
        slot = Pending();
    }
    m_nTaken = 0;
    FlushBlock();
}

void vorn::CReleaseBatch::Drop(CStringData* pData, int nCount) noexcept {
    if (pData->nRefs.fetch_sub(nCount, std::memory_order_acq_rel) == nCount) FreeData(pData);
}

void vorn::CReleaseBatch::FreeData(CStringData* pData) noexcept {
    if (char* pBlock = pData->Block()) {
        ReleaseBlock(pBlock);
    } else {
        CStringAccess::Free(pData);
    }
}

void vorn::CReleaseBatch::FlushBlock() noexcept {
    if (!m_pBlock) return;
    BlockHead* pHead = reinterpret_cast<BlockHead*>(m_pBlock);
    if (pHead->nLive.fetch_sub(m_nBlock, std::memory_order_acq_rel) == m_nBlock)
        FreeBlock(m_pBlock);
    m_pBlock = nullptr;
    m_nBlock = 0;
}
