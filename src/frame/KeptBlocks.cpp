#include "frame/KeptBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "frame/AsanPoison.h"
#include "frame/RawMemory.h"

// A kept block is poisoned behind its link (frame/AsanPoison.h).

vorn::CKeptBlocks::CKeptBlocks(size_t nBlockBytes, size_t nHot, size_t nMax) noexcept
    : m_nBlockBytes(nBlockBytes), m_nHot(nHot), m_nMax(nMax) {}

char* vorn::CKeptBlocks::Take() noexcept {
    Link* pLink;
    bool bCold = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pHot) {
            pLink = m_pHot;
            m_pHot = pLink->pNext;
            --m_nHotCount;
        } else if (m_pCold) {
            pLink = m_pCold;
            m_pCold = pLink->pNext;
            --m_nColdCount;
            bCold = true;
        } else {
            return nullptr;
        }
    }
    char* p = reinterpret_cast<char*>(pLink);
    pLink->~Link();
    VORN_UNPOISON(p + sizeof(Link), m_nBlockBytes - sizeof(Link));
    // The pages the system took back come fresh: in one call, as for a new block.
    if (bCold) PrefaultPages(p, m_nBlockBytes);
    return p;
}

bool vorn::CKeptBlocks::Keep(char* p) noexcept {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nHotCount + m_nColdCount == m_nMax) return false;
        if (m_nHotCount < m_nHot) {
            ++m_nHotCount;
            Push(m_pHot, p);
            return true;
        }
        // Counted now, linked below once its pages went back: a Take meanwhile finds the
        // lists without it.
        ++m_nColdCount;
    }
    GiveBackPages(p);
    std::lock_guard<std::mutex> lock(m_mutex);
    Push(m_pCold, p);
    return true;
}

void vorn::CKeptBlocks::Push(Link*& pList, char* p) noexcept {
    VORN_POISON(p + sizeof(Link), m_nBlockBytes - sizeof(Link));
    pList = ::new (p) Link{pList};
}

size_t vorn::CKeptBlocks::Count() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nHotCount + m_nColdCount;
}

// The whole pages behind the link; the one the link stands in stays.
void vorn::CKeptBlocks::GiveBackPages(char* p) noexcept {
    const uintptr_t nPage = SystemPageSize();
    const uintptr_t nBegin =
        (reinterpret_cast<uintptr_t>(p) + sizeof(Link) + nPage - 1) & ~(nPage - 1);
    const uintptr_t nEnd = (reinterpret_cast<uintptr_t>(p) + m_nBlockBytes) & ~(nPage - 1);
    if (nEnd > nBegin) madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_FREE);
}
