// The one gate of the library's memory outside operator new.
#include "frame/RawMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace vorn {

namespace {

std::atomic<RawFailHook> g_pHook{nullptr};
// Cleared when the system does not know the advice (before Linux 5.14).
std::atomic<bool> g_bPrefault{true};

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

size_t SystemPageSize() noexcept {
    static const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return nPage;
}

void PrefaultPages(void* p, size_t nBytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (!g_bPrefault.load(std::memory_order_relaxed)) return;
    const uintptr_t nPage = SystemPageSize();
    const uintptr_t nBegin = (reinterpret_cast<uintptr_t>(p) + nPage - 1) & ~(nPage - 1);
    const uintptr_t nEnd = (reinterpret_cast<uintptr_t>(p) + nBytes) & ~(nPage - 1);
    if (nEnd <= nBegin) return;
    // Memory the heap hands out again is mostly in place already, and going over pages that
    // are costs more than their faults would: a range whose middle page is in place is left.
    unsigned char chResident = 0;
    const uintptr_t nMiddle = nBegin + ((nEnd - nBegin) / 2 & ~(nPage - 1));
    if (mincore(reinterpret_cast<void*>(nMiddle), nPage, &chResident) == 0 && (chResident & 1))
        return;
    if (madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL)
        g_bPrefault.store(false, std::memory_order_relaxed);
#else
    static_cast<void>(p);
    static_cast<void>(nBytes);
#endif
}

void SetRawFailHook(RawFailHook pHook) noexcept {
    g_pHook.store(pHook, std::memory_order_relaxed);
}

}  // namespace vorn
