// Memory for tag nodes: fixed-size slots carved from slabs, so building and destroying a large
// tree costs no heap call per node, and a freed slot is reused by the next node wherever its
// slab stands, so memory follows the nodes alive. The slabs lie in address ranges reserved as
// needed, so any pointer is known to be a slot or not.
#pragma once

#include <cstddef>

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
struct NodeSlotCache;
NodeSlotCache* ThisThreadNodeSlots() noexcept;
// AllocNodeSlot on the calling thread, whose cache ThisThreadNodeSlots gave.
void* AllocNodeSlot(NodeSlotCache* pCache, bool& bRefused) noexcept;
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
