#include "tree/NodePool.h"

#include <vorntag/VornTag1.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "frame/RawMemory.h"

// Slabs of kSlabBytes, aligned to their size, so a slot finds its slab by masking its
// address. A thread carves fresh slots from one slab at a time and keeps a short cache of
// slots it freed, taken again by the next nodes it makes. Past the cache, freed slots go back
// to a free list of their slab, and slabs with free slots stand in one list of the store, from
// which a thread whose cache and slab are used up takes a batch before it carves a new slab:
// a slot is reused wherever its slab stands, so churn and sparse survivors cost no growth.
// Slabs and their free lists change only under the store's lock, taken once per batch. A
// slab counts its slots not on its free list (its uncarved rest counting as taken); when the
// last comes back the slab goes to the store, which keeps a few empty slabs as they are and
// gives the pages of the others back to the system. A thread that ends puts its cache and the
// uncarved rest of its slab on the free lists.
//
// Under AddressSanitizer (VORN_POOL_ASAN, NodePool.h) free and uncarved slots are poisoned, so
// that a node used after its release is reported; the pool reaches the link word of a free
// slot only through Link/SetLink.

#ifndef VORN_NODE_POOL_OFF

namespace {

const size_t kSlabBytes = 65536;
const size_t kCommitBytes = 2 * 1024 * 1024;
// Fresh slabs are faulted in this many bytes at a time.
const size_t kPrefaultBytes = 256 * 1024;
// Address space is reserved in regions of this size, as slabs are needed.
const size_t kRegionBytes = size_t{1} << 28;
const size_t kMaxRegions = 256;
const size_t kHeaderBytes = 32;
const size_t kSlot = sizeof(CVornTag1);
const uint32_t kSlotsPerSlab = static_cast<uint32_t>((kSlabBytes - kHeaderBytes) / kSlot);
// A thread caches up to two batches of kBatch slots: the one it fills and a full one; when a
// third fills, the full one goes back to the slabs under one lock. A thread short of slots
// takes up to kBatch at once.
const uint32_t kBatch = 32;
// Empty slabs kept as they are, for reuse; past that their pages go back to the system.
const size_t kKeptEmpty = 64;

struct Slab {
    uint32_t nTaken;   // slots not on pFree; the uncarved rest counts as taken
    uint32_t bListed;  // in the store's list of slabs with free slots
    void* pFree;       // free slots, linked through their first word
    Slab* pNextFree;
    Slab* pPrevFree;
};

// Stands at the start of a run of empty slabs whose pages were given back.
struct ColdRun {
    ColdRun* pNext;
    size_t nSlabs;
};

static_assert(sizeof(Slab) <= kHeaderBytes && sizeof(ColdRun) <= kHeaderBytes,
              "slab header too large");
static_assert(kHeaderBytes % alignof(CVornTag1) == 0 && kSlot % alignof(CVornTag1) == 0,
              "slots misaligned");
static_assert(kHeaderBytes % 8 == 0 && kSlot % 8 == 0, "slots must be poisonable whole");

char* SlotAt(Slab* pSlab, uint32_t k) {
    return reinterpret_cast<char*>(pSlab) + kHeaderBytes + kSlot * k;
}

Slab* SlabOf(const void* p) {
    return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kSlabBytes} - 1));
}

void* Link(void* p) {
    VORN_UNPOISON(p, sizeof(void*));
    void* pNext = *static_cast<void**>(p);
    VORN_POISON(p, sizeof(void*));
    return pNext;
}

void SetLink(void* p, void* pNext) {
    VORN_UNPOISON(p, sizeof(void*));
    *static_cast<void**>(p) = pNext;
    VORN_POISON(p, sizeof(void*));
}

// The starts of the reserved regions; the count is published after the start.
std::atomic<uintptr_t> g_anRegion[kMaxRegions];
std::atomic<size_t> g_nRegions{0};

std::atomic<bool> g_bPoolOff{false};

// The start of the reserved region holding p, or 0 when p lies in none.
uintptr_t RegionOf(const void* p) {
    uintptr_t n = reinterpret_cast<uintptr_t>(p);
    for (size_t i = g_nRegions.load(std::memory_order_acquire); i-- > 0;) {
        const uintptr_t nStart = g_anRegion[i].load(std::memory_order_relaxed);
        if (n - nStart < kRegionBytes) return nStart;
    }
    return 0;
}

// Why a fresh slab could not be had.
enum class ESlab { kOk, kRefused, kNone };

class SlabStore {
  public:
    // Up to nWant free slots of slabs in use, linked; *pnGot receives their number.
    void* TakeFree(uint32_t nWant, uint32_t* pnGot) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        void* pHead = nullptr;
        uint32_t n = 0;
        while (n < nWant && m_pFreeSlabs) {
            Slab* pSlab = m_pFreeSlabs;
            while (n < nWant && pSlab->pFree) {
                void* p = pSlab->pFree;
                pSlab->pFree = Link(p);
                SetLink(p, pHead);
                pHead = p;
                ++pSlab->nTaken;
                ++n;
            }
            if (!pSlab->pFree) Unlist(pSlab);
        }
        m_nFreeSlots -= n;
        *pnGot = n;
        return pHead;
    }

    // A fresh slab, every slot counted as taken and poisoned.
    ESlab AcquireFresh(Slab** ppSlab) noexcept {
        if (vorn::RawRefused(kSlabBytes)) return ESlab::kRefused;
        std::lock_guard<std::mutex> lock(m_mutex);
        char* p = TakeEmpty();
        if (!p) return ESlab::kNone;
        Slab* pSlab = new (p) Slab{kSlotsPerSlab, 0, nullptr, nullptr, nullptr};
        VORN_POISON(SlotAt(pSlab, 0), kSlot * kSlotsPerSlab);
        ++m_nSlabsInUse;
        *ppSlab = pSlab;
        return ESlab::kOk;
    }

    // Puts the linked slots back on the free lists of their slabs.
    void GiveBack(void* pHead) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (void* p = pHead) {
            pHead = Link(p);
            PutFree(p);
        }
    }

    // Puts the slots among pp[0..n) back on the free lists of their slabs, a run of slots of
    // one slab in one step. The other pointers move to the front of pp: their number.
    size_t GiveBackSlots(void** pp, size_t n) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t nOther = 0;
        // The slots of a tree lie in one region, most often: each is looked for in the region
        // of the last.
        uintptr_t nRegion = 0;
        for (size_t i = 0; i < n;) {
            void* p = pp[i];
            if (nRegion == 0 || reinterpret_cast<uintptr_t>(p) - nRegion >= kRegionBytes) {
                nRegion = RegionOf(p);
                if (nRegion == 0) {
                    pp[nOther++] = p;
                    ++i;
                    continue;
                }
            }
            // The next pointer in the same slab is a slot of it.
            Slab* pSlab = SlabOf(p);
            void* pHead = pSlab->pFree;
            size_t j = i;
            do {
                VORN_POISON(pp[j], kSlot);
                SetLink(pp[j], pHead);
                pHead = pp[j];
            } while (++j < n && SlabOf(pp[j]) == pSlab);
            pSlab->pFree = pHead;
            Returned(pSlab, static_cast<uint32_t>(j - i));
            i = j;
        }
        return nOther;
    }

    // The slots of pSlab from pNext to its end were never carved: they become free slots.
    void StopCarving(Slab* pSlab, char* pNext) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (char* pEnd = SlotAt(pSlab, kSlotsPerSlab); pNext != pEnd; pNext += kSlot)
            PutFree(pNext);
    }

    vorn::NodePoolUsage Usage() noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        return vorn::NodePoolUsage{m_nSlabsInUse, m_nSlabsInUse * kSlotsPerSlab - m_nFreeSlots};
    }

    // Held across fork(), so that the child never inherits a lock taken by another thread.
    void LockForFork() noexcept { m_mutex.lock(); }
    void UnlockAfterFork() noexcept { m_mutex.unlock(); }

  private:
    void PutFree(void* p) noexcept {
        Slab* pSlab = SlabOf(p);
        SetLink(p, pSlab->pFree);
        pSlab->pFree = p;
        Returned(pSlab, 1);
    }

    // n slots of pSlab went onto its free list.
    void Returned(Slab* pSlab, uint32_t n) noexcept {
        m_nFreeSlots += n;
        pSlab->nTaken -= n;
        if (pSlab->nTaken == 0) {
            if (pSlab->bListed) Unlist(pSlab);
            m_nFreeSlots -= kSlotsPerSlab;
            --m_nSlabsInUse;
            ReleaseEmpty(pSlab);
        } else if (!pSlab->bListed) {
            pSlab->bListed = 1;
            pSlab->pPrevFree = nullptr;
            pSlab->pNextFree = m_pFreeSlabs;
            if (m_pFreeSlabs) m_pFreeSlabs->pPrevFree = pSlab;
            m_pFreeSlabs = pSlab;
        }
    }

    void Unlist(Slab* pSlab) noexcept {
        if (pSlab->pPrevFree) {
            pSlab->pPrevFree->pNextFree = pSlab->pNextFree;
        } else {
            m_pFreeSlabs = pSlab->pNextFree;
        }
        if (pSlab->pNextFree) pSlab->pNextFree->pPrevFree = pSlab->pPrevFree;
        pSlab->bListed = 0;
    }

    void ReleaseEmpty(Slab* pSlab) noexcept {
        pSlab->~Slab();
        m_apEmpty[m_nEmpty++] = reinterpret_cast<char*>(pSlab);
        if (m_nEmpty == kKeptEmpty) GiveBackPages();
    }

    char* TakeEmpty() noexcept {
        if (m_nEmpty) return m_apEmpty[--m_nEmpty];
        if (ColdRun* pRun = m_pCold) {
            char* p = reinterpret_cast<char*>(pRun);
            m_pCold = pRun->nSlabs > 1 ? new (p + kSlabBytes) ColdRun{pRun->pNext, pRun->nSlabs - 1}
                                       : pRun->pNext;
            return p;
        }
        return Carve();
    }

    // One call per run of adjacent slabs: a large tree leaves long runs.
    void GiveBackPages() noexcept {
        std::sort(m_apEmpty, m_apEmpty + m_nEmpty);
        for (size_t i = 0; i < m_nEmpty;) {
            size_t j = i + 1;
            while (j < m_nEmpty && m_apEmpty[j] == m_apEmpty[j - 1] + kSlabBytes) ++j;
            char* p = m_apEmpty[i];
            size_t nBytes = (j - i) * kSlabBytes;
            // Pages given back lazily are reused without a fault when the system did not
            // need them; older kernels only know the eager form.
            if (!m_bEager && madvise(p, nBytes, MADV_FREE) != 0) m_bEager = true;
            if (m_bEager) madvise(p, nBytes, MADV_DONTNEED);
            m_pCold = new (p) ColdRun{m_pCold, j - i};
            i = j;
        }
        m_nEmpty = 0;
    }

    // A failure here is taken as passing: the nodes take the heap meanwhile, and the next
    // slab asks again.
    char* Carve() noexcept {
        if (!m_pBase || m_nCarved == kRegionBytes) {
            if (!Reserve()) return nullptr;
        }
        if (m_nCarved == m_nCommitted) {
            if (mprotect(m_pBase + m_nCommitted, kCommitBytes, PROT_READ | PROT_WRITE) != 0)
                return nullptr;
            m_nCommitted += kCommitBytes;
        }
        char* p = m_pBase + m_nCarved;
        // Past the first piece the tree is large: its fresh slabs are faulted in a few at a
        // time. The first piece is left to faults, so that a small tree pays only for its own.
        if (++m_nFreshSlabs > kCommitBytes / kSlabBytes && m_nCarved % kPrefaultBytes == 0)
            vorn::PrefaultPages(p, kPrefaultBytes);
        m_nCarved += kSlabBytes;
        return p;
    }

    // Address space only: pages are committed as slabs are carved.
    bool Reserve() noexcept {
        size_t nRegions = g_nRegions.load(std::memory_order_relaxed);
        long nPage = sysconf(_SC_PAGESIZE);
        if (nRegions == kMaxRegions || nPage <= 0 || static_cast<size_t>(nPage) > kSlabBytes) {
            // The pool is used up for good: nodes take the heap from now on.
            g_bPoolOff.store(true, std::memory_order_relaxed);
            return false;
        }
        void* p = mmap(nullptr, kRegionBytes + kSlabBytes, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        uintptr_t n = (reinterpret_cast<uintptr_t>(p) + kSlabBytes - 1) & ~(kSlabBytes - 1);
        m_pBase = reinterpret_cast<char*>(n);
        m_nCarved = m_nCommitted = 0;
        g_anRegion[nRegions].store(n, std::memory_order_relaxed);
        g_nRegions.store(nRegions + 1, std::memory_order_release);
        return true;
    }

    std::mutex m_mutex;
    char* m_pBase = nullptr;  // the region being carved
    bool m_bEager = false;
    size_t m_nCarved = 0;
    size_t m_nCommitted = 0;
    size_t m_nFreshSlabs = 0;      // carved by the process so far
    Slab* m_pFreeSlabs = nullptr;  // slabs in use with free slots
    size_t m_nFreeSlots = 0;       // on the free lists of slabs in use
    size_t m_nSlabsInUse = 0;
    char* m_apEmpty[kKeptEmpty];
    size_t m_nEmpty = 0;
    ColdRun* m_pCold = nullptr;
};

// Never destroyed: nodes may be freed while the process ends.
SlabStore& Store() {
    alignas(SlabStore) static unsigned char s_abStore[sizeof(SlabStore)];
    static SlabStore* s_pStore = [] {
        SlabStore* pStore = new (s_abStore) SlabStore;
        pthread_atfork([] { Store().LockForFork(); }, [] { Store().UnlockAfterFork(); },
                       [] { Store().UnlockAfterFork(); });
        return pStore;
    }();
    return *s_pStore;
}

}  // namespace

namespace {

typedef vorn::NodeSlotCache ThreadSlots;

thread_local ThreadSlots t_slots;

// Gives the cache and the uncarved rest of the slab back to the store.
void Flush(ThreadSlots& t) {
    if (t.pFree) Store().GiveBack(t.pFree);
    if (t.pSpare) Store().GiveBack(t.pSpare);
    t.pFree = t.pSpare = nullptr;
    t.nFree = 0;
    if (t.pSlab && t.pNext != t.pEnd) Store().StopCarving(static_cast<Slab*>(t.pSlab), t.pNext);
    t.pSlab = nullptr;
    t.pNext = t.pEnd = nullptr;
}

struct ThreadFlusher {
    ~ThreadFlusher() {
        Flush(t_slots);
        t_slots.bFlushed = true;
    }
};

thread_local ThreadFlusher t_flusher;

// Makes sure the thread's slots are flushed when the thread ends.
void WatchThread() {
    static_cast<void>(&t_flusher);
}

void* Hand(void* p) {
    VORN_UNPOISON(p, kSlot);
    return p;
}

// The cache is empty and the slab used up (or there is none): free slots of any slab first,
// a fresh slab only when there are none.
void* AllocSlow(ThreadSlots& t, bool& bRefused) noexcept {
    if (g_bPoolOff.load(std::memory_order_relaxed)) return nullptr;
    uint32_t nGot = 0;
    if (void* p = Store().TakeFree(t.bFlushed ? 1 : kBatch, &nGot)) {
        if (!t.bFlushed) {
            WatchThread();
            t.pFree = Link(p);
            t.nFree = nGot - 1;
        }
        return Hand(p);
    }
    Slab* pSlab = nullptr;
    switch (Store().AcquireFresh(&pSlab)) {
        case ESlab::kOk:
            break;
        case ESlab::kRefused:
            bRefused = true;
            return nullptr;
        case ESlab::kNone:
            return nullptr;
    }
    char* pNext = SlotAt(pSlab, 0);
    char* pEnd = SlotAt(pSlab, kSlotsPerSlab);
    void* p = pNext;
    pNext += kSlot;
    if (t.bFlushed) {
        // The thread is ending: the rest of the slab goes straight back.
        Store().StopCarving(pSlab, pNext);
        return Hand(p);
    }
    WatchThread();
    t.pSlab = pSlab;
    t.pNext = pNext;
    t.pEnd = pEnd;
    return Hand(p);
}

void FreeSlot(ThreadSlots& t, void* p) noexcept {
    VORN_POISON(p, kSlot);
    if (t.bFlushed) {
        SetLink(p, nullptr);
        Store().GiveBack(p);
        return;
    }
    if (t.nFree == 0) WatchThread();
    SetLink(p, t.pFree);
    t.pFree = p;
    if (++t.nFree < kBatch) return;
    void* pOld = t.pSpare;
    t.pSpare = t.pFree;
    t.pFree = nullptr;
    t.nFree = 0;
    if (pOld) Store().GiveBack(pOld);
}

}  // namespace

namespace vorn {

size_t NodeSlotSize() {
    return kSlot;
}

bool IsNodeSlot(const void* p) noexcept {
    return RegionOf(p) != 0;
}

NodeSlotCache* ThisThreadNodeSlots() noexcept {
    return &t_slots;
}

void* AllocNodeSlot(bool& bRefused) noexcept {
    return AllocNodeSlot(&t_slots, bRefused);
}

void* AllocNodeSlotElsewhere(NodeSlotCache* pCache, bool& bRefused) noexcept {
    ThreadSlots& t = *pCache;
    if (!t.pFree && t.pSpare) {
        t.pFree = t.pSpare;
        t.nFree = kBatch;
        t.pSpare = nullptr;
    }
    // The next slot is fetched ahead: a tree is made node after node, and each slot read cold
    // would hold up the next.
    if (void* p = t.pFree) {
        t.pFree = Link(p);
        --t.nFree;
        if (t.pFree) __builtin_prefetch(t.pFree, 1);
        return Hand(p);
    }
    if (t.pNext != t.pEnd) {
        void* p = t.pNext;
        t.pNext += kSlot;
        __builtin_prefetch(t.pNext, 1);
        return Hand(p);
    }
    return AllocSlow(t, bRefused);
}

void FreeNodeSlot(void* p) noexcept {
    FreeSlot(t_slots, p);
}

void FreeNodeSlots(void* const* pp, size_t n) noexcept {
    // The thread's slots are looked up once: left to itself the compiler looks them up again
    // for every slot, through the dynamic-TLS call of a shared library.
    ThreadSlots* pSlots = &t_slots;
    __asm__("" : "+r"(pSlots));
    for (size_t i = 0; i < n; ++i) FreeSlot(*pSlots, pp[i]);
}

void FreeNodeMemory(NodeSlotCache* pCache, void** pp, size_t n) noexcept {
    ThreadSlots& t = *pCache;
    // The thread keeps a batch for the nodes it makes next.
    size_t i = 0;
    for (; i < n && !t.pSpare && !t.bFlushed; ++i) {
        if (IsNodeSlot(pp[i])) {
            FreeSlot(t, pp[i]);
        } else {
            ::operator delete(pp[i]);
        }
    }
    // The rest go to their slabs under one lock.
    if (i == n) return;
    const size_t nOther = Store().GiveBackSlots(pp + i, n - i);
    for (size_t k = 0; k < nOther; ++k) ::operator delete(pp[i + k]);
}

NodePoolUsage NodePoolUsageNow() noexcept {
    Flush(t_slots);
    return Store().Usage();
}

}  // namespace vorn

#else

namespace vorn {

size_t NodeSlotSize() {
    return sizeof(CVornTag1);
}

bool IsNodeSlot(const void*) noexcept {
    return false;
}

NodeSlotCache* ThisThreadNodeSlots() noexcept {
    return nullptr;
}

void* AllocNodeSlot(bool&) noexcept {
    return nullptr;
}

void* AllocNodeSlotElsewhere(NodeSlotCache*, bool&) noexcept {
    return nullptr;
}

void FreeNodeSlot(void*) noexcept {}

void FreeNodeSlots(void* const*, size_t) noexcept {}

void FreeNodeMemory(NodeSlotCache*, void** pp, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) ::operator delete(pp[i]);
}

NodePoolUsage NodePoolUsageNow() noexcept {
    return NodePoolUsage{0, 0};
}

}  // namespace vorn

#endif
