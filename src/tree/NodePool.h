// Memory for tag nodes: fixed-size slots carved from slabs by a thread-local bump pointer, so
// building and destroying a large tree costs no heap call per node. The slabs lie in one
// address range reserved at the first use, so any pointer is known to be a slot or not.
#pragma once

#include <cstddef>

namespace vorn {

// The size of the slots.
size_t NodeSlotSize();
// A slot, or null when the pool cannot give one (no memory left, address range used up, or
// the pool disabled in this build); the caller then uses the global heap.
void* AllocNodeSlot() noexcept;
// True when p came from AllocNodeSlot.
bool IsNodeSlot(const void* p) noexcept;
// Gives back a slot from AllocNodeSlot; any thread may give back any slot.
void FreeNodeSlot(void* p) noexcept;

}  // namespace vorn
