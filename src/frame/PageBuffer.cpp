#include "frame/PageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "frame/RawMemory.h"

namespace {

std::atomic<size_t> g_nGivenBack{0};
std::atomic<size_t> g_nMapFromForTests{0};

size_t MapFrom() noexcept {
    const size_t n = g_nMapFromForTests.load(std::memory_order_relaxed);
    return n ? n : vorn::CPageBuffer::kMapFrom;
}

size_t PageSize() noexcept {
    static const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return nPage;
}

size_t RoundToPages(size_t n) noexcept {
    const size_t nPage = PageSize();
    return (n + nPage - 1) / nPage * nPage;
}

char* Map(size_t nBytes) {
    if (vorn::RawRefused(nBytes)) throw std::bad_alloc();
    void* p = mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(p);
}

}  // namespace

vorn::CPageBuffer::CPageBuffer(CPageBuffer&& other) noexcept
    : m_p(std::exchange(other.m_p, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nMapped(std::exchange(other.m_nMapped, 0)),
      m_nGivenBack(std::exchange(other.m_nGivenBack, 0)) {}

vorn::CPageBuffer& vorn::CPageBuffer::operator=(CPageBuffer&& other) noexcept {
    if (this != &other) {
        Reset();
        m_p = std::exchange(other.m_p, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_nMapped = std::exchange(other.m_nMapped, 0);
        m_nGivenBack = std::exchange(other.m_nGivenBack, 0);
    }
    return *this;
}

void vorn::CPageBuffer::Resize(size_t nBytes) {
    if (nBytes < MapFrom() && !m_nMapped) {
        void* p = RawRealloc(m_p, nBytes);
        if (!p) throw std::bad_alloc();
        m_p = static_cast<char*>(p);
        m_nSize = nBytes;
        return;
    }
    const size_t nMapped = RoundToPages(nBytes ? nBytes : 1);
    if (!m_nMapped) {
        // From the heap (or nothing) into pages of its own.
        char* p = Map(nMapped);
        if (m_nSize) memcpy(p, m_p, m_nSize < nBytes ? m_nSize : nBytes);
        RawFree(m_p);
        m_p = p;
    } else if (nMapped != m_nMapped) {
        if (nMapped > m_nMapped && RawRefused(nMapped)) throw std::bad_alloc();
        void* p = mremap(m_p, m_nMapped, nMapped, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        m_p = static_cast<char*>(p);
    }
    m_nMapped = nMapped;
    m_nSize = nBytes;
}

void vorn::CPageBuffer::GiveBack(size_t nOffset) noexcept {
    if (!m_nMapped) return;
    const size_t nEnd = nOffset / PageSize() * PageSize();
    if (nEnd <= m_nGivenBack) return;
    // Fails only for a range that is not mapped, which this one is.
    madvise(m_p + m_nGivenBack, nEnd - m_nGivenBack, MADV_DONTNEED);
    g_nGivenBack.fetch_add(nEnd - m_nGivenBack, std::memory_order_relaxed);
    m_nGivenBack = nEnd;
}

void vorn::CPageBuffer::Reset() noexcept {
    if (m_nMapped) {
        munmap(m_p, m_nMapped);
    } else {
        RawFree(m_p);
    }
    m_p = nullptr;
    m_nSize = m_nMapped = m_nGivenBack = 0;
}

void vorn::CPageBuffer::SetMapFromForTests(size_t nBytes) noexcept {
    g_nMapFromForTests.store(nBytes, std::memory_order_relaxed);
}

size_t vorn::PageBytesGivenBack() noexcept {
    return g_nGivenBack.load(std::memory_order_relaxed);
}
