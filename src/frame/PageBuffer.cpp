/*
 * Owns one heap block at a time and returns the pages of its consumed front to the system while
 * the rest stays readable. Resize sets the block, whether it gives back at all, and a mark at its
 * first whole page; GiveBack then moves that mark forward behind the reader. A move hands over all
 * four fields and leaves the source empty. The test threshold and the byte count are shared by the
 * whole process as relaxed atomics.
 */
#include "frame/PageBuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "frame/RawMemory.h"

namespace {

std::atomic<size_t> g_nGivenBack{0};
std::atomic<size_t> g_nGiveBackFromForTests{0};

size_t GiveBackFrom() noexcept {
    const size_t n = g_nGiveBackFromForTests.load(std::memory_order_relaxed);
    return n ? n : vorn::CPageBuffer::kGiveBackFrom;
}

}  // namespace

vorn::CPageBuffer::CPageBuffer(CPageBuffer&& other) noexcept
    : m_p(std::exchange(other.m_p, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_bGivesBack(std::exchange(other.m_bGivesBack, false)),
      m_pGivenBack(std::exchange(other.m_pGivenBack, nullptr)) {}

vorn::CPageBuffer& vorn::CPageBuffer::operator=(CPageBuffer&& other) noexcept {
    if (this != &other) {
        Reset();
        m_p = std::exchange(other.m_p, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_bGivesBack = std::exchange(other.m_bGivesBack, false);
        m_pGivenBack = std::exchange(other.m_pGivenBack, nullptr);
    }
    return *this;
}

void vorn::CPageBuffer::Resize(size_t nBytes) {
    void* p = RawRealloc(m_p, nBytes);
    // On failure the old block is still valid, so no member may change before this check.
    if (!p) throw std::bad_alloc();
    m_p = static_cast<char*>(p);
    m_nSize = nBytes;
    m_bGivesBack = nBytes >= GiveBackFrom();
    // The first whole page of the block.
    const uintptr_t nPage = vorn::SystemPageSize();
    // With 4096-byte pages a block at 0x1010 starts its mark at 0x2000; GiveBack(0x2ff0) then
    // reaches 0x4000 and gives back 0x2000 bytes.
    m_pGivenBack =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_p) + nPage - 1) & ~(nPage - 1));
}

void vorn::CPageBuffer::Prefault(size_t nAt, size_t nBytes) noexcept {
    if (nAt >= m_nSize) return;
    // Clamped by subtraction, as nAt + nBytes could overflow.
    PrefaultPages(m_p + nAt, nBytes < m_nSize - nAt ? nBytes : m_nSize - nAt);
}

void vorn::CPageBuffer::GiveBack(size_t nOffset) noexcept {
    if (!m_bGivesBack) return;
    // Only whole pages inside the block: the heap's own records stand around it.
    char* const pEnd = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(m_p + nOffset) &
                                               ~(uintptr_t{vorn::SystemPageSize()} - 1));
    // An offset behind the mark or in its page does nothing; without this the size below would
    // wrap.
    if (pEnd <= m_pGivenBack) return;
    const size_t nBytes = static_cast<size_t>(pEnd - m_pGivenBack);
    // Fails only for a range that is not mapped, which this one is.
    madvise(m_pGivenBack, nBytes, MADV_DONTNEED);
    g_nGivenBack.fetch_add(nBytes, std::memory_order_relaxed);
    m_pGivenBack = pEnd;
}

void vorn::CPageBuffer::Reset() noexcept {
    RawFree(m_p);
    m_p = nullptr;
    m_nSize = 0;
    m_bGivesBack = false;
    m_pGivenBack = nullptr;
}

void vorn::CPageBuffer::SetGiveBackFromForTests(size_t nBytes) noexcept {
    g_nGiveBackFromForTests.store(nBytes, std::memory_order_relaxed);
}

size_t vorn::PageBytesGivenBack() noexcept {
    return g_nGivenBack.load(std::memory_order_relaxed);
}
