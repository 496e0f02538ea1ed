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

// Slabs of kSlabBytes, aligned to their size, so a slot finds its slab by masking its
// address. A thread carves slots from one slab at a time. A slab counts the slots not yet
// given back, its uncarved rest counting as taken; whoever gives back the last one returns the
// slab to the store, which keeps a few empty slabs as they are and gives the pages of the
// others back to the system. A thread that ends hands its half-carved slab to the store for
// the next thread to carve on. Slots freed on a thread go to a short cache of that thread
// first, reused by the next nodes it makes; the cache is bounded, so it keeps at most
// kCacheSlots slabs alive, and it is emptied when the thread ends. A slot freed while other
// slots of its slab live is reused only once the whole slab is empty.
//
// Under AddressSanitizer the pool is off, so that node memory stays checked.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_NODE_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VORN_NODE_POOL_OFF 1
#endif
#endif

#ifndef VORN_NODE_POOL_OFF

namespace {

const size_t kSlabBytes = 65536;
const size_t kCommitBytes = 2 * 1024 * 1024;
// Address space is reserved in regions of this size, as slabs are needed.
const size_t kRegionBytes = size_t{1} << 28;
const size_t kMaxRegions = 256;
const size_t kHeaderBytes = 16;
const size_t kSlot = sizeof(CVornTag1);
const uint32_t kSlotsPerSlab = static_cast<uint32_t>((kSlabBytes - kHeaderBytes) / kSlot);
const uint32_t kCacheSlots = 32;
// Empty slabs kept as they are, for reuse; past that their pages go back to the system.
const size_t kKeptEmpty = 64;

struct Slab {
    std::atomic<uint32_t> nTaken;
    uint32_t nCarved;    // while the store holds it half-carved: slots carved so far
    Slab* pNextPartial;  // in the store's list of half-carved slabs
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

char* SlotAt(Slab* pSlab, uint32_t k) {
    return reinterpret_cast<char*>(pSlab) + kHeaderBytes + kSlot * k;
}

// The starts of the reserved regions; the count is published after the start.
std::atomic<uintptr_t> g_anRegion[kMaxRegions];
std::atomic<size_t> g_nRegions{0};

std::atomic<bool> g_bPoolOff{false};

// A process running under a leak checker keeps its nodes on the heap, where the checker sees
// them and what they point to.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

class SlabStore {
  public:
    // A slab to carve from *ppNext on, or null.
    Slab* Acquire(char** ppNext) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Slab* pSlab = m_pPartial) {
            m_pPartial = pSlab->pNextPartial;
            *ppNext = SlotAt(pSlab, pSlab->nCarved);
            return pSlab;
        }
        char* p = TakeEmpty();
        if (!p) return nullptr;
        Slab* pSlab = new (p) Slab;
        pSlab->nTaken.store(kSlotsPerSlab, std::memory_order_relaxed);
        *ppNext = SlotAt(pSlab, 0);
        return pSlab;
    }

    // Takes back a slab carved up to pNext, its uncarved slots still counted as taken.
    void KeepCarving(Slab* pSlab, char* pNext) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        pSlab->nCarved = static_cast<uint32_t>((pNext - SlotAt(pSlab, 0)) / kSlot);
        pSlab->pNextPartial = m_pPartial;
        m_pPartial = pSlab;
    }

    void Release(Slab* pSlab) noexcept {
        pSlab->~Slab();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_apEmpty[m_nEmpty++] = reinterpret_cast<char*>(pSlab);
        if (m_nEmpty == kKeptEmpty) GiveBackPages();
    }

    // Held across fork(), so that the child never inherits a lock taken by another thread.
    void LockForFork() noexcept { m_mutex.lock(); }
    void UnlockAfterFork() noexcept { m_mutex.unlock(); }

  private:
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
        m_nCarved += kSlabBytes;
        return p;
    }

    // Address space only: pages are committed as slabs are carved. Once this fails the pool
    // stays off, and nodes take the heap.
    bool Reserve() noexcept {
        size_t nRegions = g_nRegions.load(std::memory_order_relaxed);
        long nPage = sysconf(_SC_PAGESIZE);
        void* p = MAP_FAILED;
        if (nRegions < kMaxRegions && !&__lsan_do_leak_check && nPage > 0 &&
            static_cast<size_t>(nPage) <= kSlabBytes) {
            p = mmap(nullptr, kRegionBytes + kSlabBytes, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        }
        if (p == MAP_FAILED) {
            g_bPoolOff.store(true, std::memory_order_relaxed);
            return false;
        }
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
    Slab* m_pPartial = nullptr;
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

Slab* SlabOf(void* p) {
    return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kSlabBytes} - 1));
}

void GiveBack(void* p) {
    Slab* pSlab = SlabOf(p);
    if (pSlab->nTaken.fetch_sub(1, std::memory_order_acq_rel) == 1) Store().Release(pSlab);
}

struct ThreadSlots {
    char* pNext;  // the next slot to carve, up to pEnd
    char* pEnd;
    Slab* pSlab;  // the slab being carved
    void* pFree;  // cached slots, linked through their first word
    uint32_t nFree;
    bool bFlushed;  // the thread is ending: nothing more is cached
};

thread_local ThreadSlots t_slots;

// Empties the thread's cache and hands the slab being carved back to the store.
void Flush(ThreadSlots& t) {
    while (void* p = t.pFree) {
        t.pFree = *static_cast<void**>(p);
        GiveBack(p);
    }
    t.nFree = 0;
    if (t.pSlab && t.pNext != t.pEnd) Store().KeepCarving(t.pSlab, t.pNext);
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

// The thread's slab is used up (or it has none).
void* CarveSlow(ThreadSlots& t) noexcept {
    if (g_bPoolOff.load(std::memory_order_relaxed)) return nullptr;
    char* pNext = nullptr;
    Slab* pSlab = Store().Acquire(&pNext);
    if (!pSlab) return nullptr;
    char* pEnd = SlotAt(pSlab, kSlotsPerSlab);
    void* p = pNext;
    pNext += kSlot;
    if (t.bFlushed) {
        // The thread is ending: the rest of the slab goes straight back.
        if (pNext != pEnd) Store().KeepCarving(pSlab, pNext);
        return p;
    }
    WatchThread();
    t.pSlab = pSlab;
    t.pNext = pNext;
    t.pEnd = pEnd;
    return p;
}

}  // namespace

namespace vorn {

size_t NodeSlotSize() {
    return kSlot;
}

bool IsNodeSlot(const void* p) noexcept {
    uintptr_t n = reinterpret_cast<uintptr_t>(p);
    for (size_t i = g_nRegions.load(std::memory_order_acquire); i-- > 0;) {
        if (n - g_anRegion[i].load(std::memory_order_relaxed) < kRegionBytes) return true;
    }
    return false;
}

void* AllocNodeSlot() noexcept {
    ThreadSlots& t = t_slots;
    if (void* p = t.pFree) {
        t.pFree = *static_cast<void**>(p);
        --t.nFree;
        return p;
    }
    if (t.pNext != t.pEnd) {
        void* p = t.pNext;
        t.pNext += kSlot;
        return p;
    }
    return CarveSlow(t);
}

void FreeNodeSlot(void* p) noexcept {
    ThreadSlots& t = t_slots;
    if (t.nFree < kCacheSlots && !t.bFlushed) {
        if (t.nFree == 0) WatchThread();
        *static_cast<void**>(p) = t.pFree;
        t.pFree = p;
        ++t.nFree;
        return;
    }
    GiveBack(p);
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

void* AllocNodeSlot() noexcept {
    return nullptr;
}

void FreeNodeSlot(void*) noexcept {}

}  // namespace vorn

#endif
