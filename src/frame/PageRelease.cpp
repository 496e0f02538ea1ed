#include "frame/PageRelease.h"

#include <sys/mman.h>

#include <cstdint>

namespace vorn {

const char* ReleasePages(const char* pFrom, const char* pTo) noexcept {
    const uintptr_t kBlock = uintptr_t{2} << 20;
    // Only blocks wholly inside the range: the bytes around it may belong to others.
    const uintptr_t nFrom = (reinterpret_cast<uintptr_t>(pFrom) + kBlock - 1) & ~(kBlock - 1);
    const uintptr_t nTo = reinterpret_cast<uintptr_t>(pTo) & ~(kBlock - 1);
    if (nTo <= nFrom) return pFrom;
    // A failure only keeps the memory in use.
    (void)madvise(reinterpret_cast<void*>(nFrom), nTo - nFrom, MADV_DONTNEED);
    return pFrom + (nTo - reinterpret_cast<uintptr_t>(pFrom));
}

}  // namespace vorn
