#include "frame/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>

#include "frame/RawMemory.h"

namespace vorn {
namespace {

// The kept mapping: one, so that what a program holds beyond its live texts stays bounded by
// its largest text, and that only until the kernel wants the pages.
struct Kept {
    std::mutex mutex;
    char* p = nullptr;
    size_t nSize = 0;
};

Kept& TheKept() {
    static Kept* pKept = new Kept;  // never destroyed: a text may go during exit
    return *pKept;
}

size_t RoundToPages(size_t n) {
    const size_t nPage = vorn::SystemPageSize();
    return (n + nPage - 1) / nPage * nPage;
}

char* Remap(char* p, size_t nOld, size_t nNew) noexcept {
    void* q = mremap(p, nOld, nNew, MREMAP_MAYMOVE);
    return q == MAP_FAILED ? nullptr : static_cast<char*>(q);
}

}  // namespace

char* MapLargeBlock(size_t nBytes, size_t& nSize) noexcept {
    if (RawRefused(nBytes) || nBytes > SIZE_MAX / 2) return nullptr;
    const size_t nWant = RoundToPages(nBytes);
    Kept& kept = TheKept();
    char* pKept;
    size_t nKept;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        pKept = kept.p;
        nKept = kept.nSize;
        kept.p = nullptr;
        kept.nSize = 0;
    }
    if (pKept) {
        // The pages it has keep serving; only what it lacks is new.
        if (nKept < nWant) {
            char* q = Remap(pKept, nKept, nWant);
            if (!q) {
                munmap(pKept, nKept);
                pKept = nullptr;
            } else {
                pKept = q;
                nKept = nWant;
            }
        }
        if (pKept) {
            nSize = nKept;
            return pKept;
        }
    }
    void* p = mmap(nullptr, nWant, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    nSize = nWant;
    return static_cast<char*>(p);
}

char* GrowLargeBlock(char* p, size_t& nSize, size_t nBytes) noexcept {
    if (nBytes <= nSize) return p;
    if (RawRefused(nBytes) || nBytes > SIZE_MAX / 2) return nullptr;
    const size_t nWant = RoundToPages(nBytes);
    char* q = Remap(p, nSize, nWant);
    if (q) nSize = nWant;
    return q;
}

void TrimLargeBlock(char* p, size_t& nSize, size_t nBytes) noexcept {
    const size_t nKeep = RoundToPages(nBytes);
    if (nKeep >= nSize) return;
    if (munmap(p + nKeep, nSize - nKeep) == 0) nSize = nKeep;
}

void ReleaseLargeBlock(char* p, size_t nSize) noexcept {
    // Lazily freed pages are the kernel's to reclaim; until it does, writing them costs no fault.
    if (madvise(p, nSize, MADV_FREE) != 0) {
        munmap(p, nSize);
        return;
    }
    Kept& kept = TheKept();
    char* pDrop = p;
    size_t nDrop = nSize;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.nSize < nSize) {
            std::swap(kept.p, pDrop);
            std::swap(kept.nSize, nDrop);
        }
    }
    if (pDrop) munmap(pDrop, nDrop);
}

}  // namespace vorn
