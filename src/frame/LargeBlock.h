// Mapped memory for large texts that are made in place and then handed to a string, such as
// GetTagString's result. Fresh pages cost the kernel a fault each, about half the time of
// writing a large text; so the mapping of the last large text whose string went is kept for
// the next one, with its pages the kernel's to take back whenever it needs them (MADV_FREE).
#pragma once

#include <cstddef>

namespace vorn {

// Requests from this size on are mapped; smaller ones belong on the heap.
constexpr size_t kLargeBlockBytes = 1024 * 1024;

// A mapping of at least nBytes (>= kLargeBlockBytes), its whole size in nSize; the kept one
// when it is large enough or can be made so. Null when there is no memory.
char* MapLargeBlock(size_t nBytes, size_t& nSize) noexcept;
// p's mapping of nSize bytes with room for at least nBytes, its contents kept; nSize then holds
// the new size. Null with p untouched when there is no memory.
char* GrowLargeBlock(char* p, size_t& nSize, size_t nBytes) noexcept;
// Gives back what lies beyond the first nBytes of p's mapping; nSize then holds what is left.
void TrimLargeBlock(char* p, size_t& nSize, size_t nBytes) noexcept;
// The mapping is no longer used: kept for the next large text, or unmapped.
void ReleaseLargeBlock(char* p, size_t nSize) noexcept;

}  // namespace vorn
