// Memory for tag nodes: fixed-size slots carved from slabs, so building and destroying a large
// tree costs no heap call per node, and a freed slot is reused by the next node wherever its
// slab stands, so memory follows the nodes alive. The slabs lie in address ranges reserved as
// needed, so any pointer is known to be a slot or not.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vorntag/VornTag1.h>

#include "frame/AsanPoison.h"

// Under AddressSanitizer free and uncarved slots are poisoned (NodePool.cpp).
#ifdef VORN_ASAN
#define VORN_POOL_ASAN 1
#endif
// MemorySanitizer would take every node as uninitialised memory: nodes take the heap there.
#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define VORN_NODE_POOL_OFF 1
#endif
#endif

namespace vorn {

// The size of the slots.
size_t NodeSlotSize();
// A slot, or null when the pool cannot give one (address range used up, the system refusing
// pages, or the pool disabled in this build): the caller then uses the global heap. bRefused
// is set when the memory gate (RawMemory.h) refused the pool's request: the caller then fails
// as operator new fails.
void* AllocNodeSlot(bool& bRefused) noexcept;
// The calling thread's cache of slots, reached once by a caller that makes many nodes in a
// row on one thread (a load), so that each node spares the thread-local lookup; good on that
// thread only, while it runs. Null when the pool is disabled in this build.
struct NodeSlotCache {
    char* pNext;  // the next slot to carve, up to pEnd
    char* pEnd;
    void* pSlab;  // the slab being carved
    void* pFree;  // cached slots, linked through their first word
    uint32_t nFree;
    void* pSpare;   // a full batch of cached slots, or null
    bool bFlushed;  // the thread is ending: nothing more is cached
};
NodeSlotCache* ThisThreadNodeSlots() noexcept;
// What AllocNodeSlot below does not do inline.
void* AllocNodeSlotElsewhere(NodeSlotCache* pCache, bool& bRefused) noexcept;
// AllocNodeSlot on the calling thread, whose cache ThisThreadNodeSlots gave: a cached slot,
// else the next of the slab being carved, inline, as a load makes one node after another.
// The next slot is fetched ahead, as each slot read cold would hold up the next node.
inline void* AllocNodeSlot(NodeSlotCache* pCache, bool& bRefused) noexcept {
#if !defined(VORN_POOL_ASAN) && !defined(VORN_NODE_POOL_OFF)
    NodeSlotCache& t = *pCache;
    if (void* p = t.pFree) {
        t.pFree = *static_cast<void**>(p);
        --t.nFree;
        if (t.pFree) __builtin_prefetch(t.pFree, 1);
        return p;
    }
    // A spare batch of cached slots goes before the slab.
    if (!t.pSpare && t.pNext != t.pEnd) {
        void* p = t.pNext;
        t.pNext += sizeof(CVornTag1);
        __builtin_prefetch(t.pNext, 1);
        return p;
    }
#endif
    return AllocNodeSlotElsewhere(pCache, bRefused);
}
// True when p came from AllocNodeSlot.
bool IsNodeSlot(const void* p) noexcept;
// Gives back a slot from AllocNodeSlot; any thread may give back any slot.
void FreeNodeSlot(void* p) noexcept;
// Gives back n slots, as FreeNodeSlot does each.
void FreeNodeSlots(void* const* pp, size_t n) noexcept;
// The memory of n destroyed nodes, on the calling thread, whose cache ThisThreadNodeSlots
// gave: a slot goes back to the pool, any other to the global heap. Uses pp as room.
void FreeNodeMemory(NodeSlotCache* pCache, void** pp, size_t n) noexcept;

// For tests: what the pool holds, after the calling thread's cached slots and the rest of the
// slab it carves from went back to their slabs. nSlabs: slabs holding a slot in use (or
// cached by another thread); nSlots: slots in use, or cached by another thread.
struct NodePoolUsage {
    size_t nSlabs;
    size_t nSlots;
};
NodePoolUsage NodePoolUsageNow() noexcept;

}  // namespace vorn
