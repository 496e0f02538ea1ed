// Memory the library takes outside operator new (node slabs, render buffers, code-page
// tables). Every such request goes through here, so that a test can make any of them fail the
// way it makes operator new fail.
#pragma once

#include <cstddef>

namespace vorn {

// Asked before each request with its size; true makes the request fail.
using RawFailHook = bool (*)(size_t nBytes);

// null on failure, as malloc.
void* RawAlloc(size_t nBytes) noexcept;
// null on failure with p untouched, as realloc.
void* RawRealloc(void* p, size_t nBytes) noexcept;
void RawFree(void* p) noexcept;
// True when the hook refuses a request of nBytes; for memory taken another way (mmap).
bool RawRefused(size_t nBytes) noexcept;

// The system's page size.
size_t SystemPageSize() noexcept;

// Faults in the whole pages of [p, p + nBytes) in one call, for memory about to be written
// over: a fresh range then costs one system call instead of a fault per page. A range whose
// middle page is in place already (memory used before) is left as it is. Advice only: where
// the system cannot, the pages are faulted in as they are written.
void PrefaultPages(void* p, size_t nBytes) noexcept;

// For the allocation-failure tests; null removes the hook.
void SetRawFailHook(RawFailHook pHook) noexcept;

}  // namespace vorn
