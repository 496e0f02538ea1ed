// The one gate of the library's memory outside operator new.
#include "frame/RawMemory.h"

#include <atomic>
#include <cstdlib>

namespace vorn {

namespace {

std::atomic<RawFailHook> g_pHook{nullptr};

}  // namespace

bool RawRefused(size_t nBytes) noexcept {
    RawFailHook pHook = g_pHook.load(std::memory_order_relaxed);
    return pHook && pHook(nBytes);
}

void* RawAlloc(size_t nBytes) noexcept {
    if (RawRefused(nBytes)) return nullptr;
    return std::malloc(nBytes ? nBytes : 1);
}

void* RawRealloc(void* p, size_t nBytes) noexcept {
    if (RawRefused(nBytes)) return nullptr;
    return std::realloc(p, nBytes ? nBytes : 1);
}

void RawFree(void* p) noexcept {
    std::free(p);
}

void SetRawFailHook(RawFailHook pHook) noexcept {
    g_pHook.store(pHook, std::memory_order_relaxed);
}

}  // namespace vorn
