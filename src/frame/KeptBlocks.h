// Blocks of one size kept after their last string went, for the next load: a large tree's text
// blocks would otherwise go back to the heap, which gives the pages back to the system, and
// the next load of that size pays a fault for each fresh page again (about half its time in a
// program that loads and drops one large document after another). The first blocks are kept
// as they are; the pages of the rest become the system's to take back whenever it needs them
// (MADV_FREE), so what is kept costs memory only while nothing else wants it. Past a bound
// blocks go back to the heap.
#pragma once

#include <cstddef>
#include <mutex>

namespace vorn {

class CKeptBlocks {
  public:
    // Blocks of nBlockBytes from the heap; nHot kept with their pages, nMax in all.
    CKeptBlocks(size_t nBlockBytes, size_t nHot, size_t nMax) noexcept;

    // A kept block, its contents undefined; null when none is kept.
    char* Take() noexcept;
    // Keeps the heap block p of nBlockBytes; false when the store is full (p is then the
    // caller's to free).
    bool Keep(char* p) noexcept;
    // Blocks kept, with and without their pages in place.
    size_t Count() noexcept;

  private:
    struct Link {
        Link* pNext;
    };
    void GiveBackPages(char* p) noexcept;
    // Links p in front of pList; under the lock.
    void Push(Link*& pList, char* p) noexcept;

    const size_t m_nBlockBytes;
    const size_t m_nHot;
    const size_t m_nMax;
    std::mutex m_mutex;
    Link* m_pHot = nullptr;
    Link* m_pCold = nullptr;
    size_t m_nHotCount = 0;
    size_t m_nColdCount = 0;
};

}  // namespace vorn
