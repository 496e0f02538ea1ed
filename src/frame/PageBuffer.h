// A buffer for a text the library reads or converts for itself: large ones are mapped as whole
// pages of their own, so that they grow without a copy and the part a load has read can go
// back to the system while the rest is still read. Smaller ones come from the heap, as the C
// library serves them: a process that loads again and again reuses their pages, where pages
// given back would have to be faulted in anew.
#pragma once

#include <cstddef>

namespace vorn {

class CPageBuffer {
  public:
    // From this size on a buffer is mapped (the C library maps such blocks itself, anew for
    // each); below it, giving back does nothing.
    static constexpr size_t kMapFrom = 32 * 1024 * 1024;
    // For the tests, which look at buffers given back in short texts: the size from which the
    // buffers resized from now on are mapped (0: kMapFrom again).
    static void SetMapFromForTests(size_t nBytes) noexcept;

    CPageBuffer() noexcept = default;
    CPageBuffer(const CPageBuffer&) = delete;
    CPageBuffer& operator=(const CPageBuffer&) = delete;
    CPageBuffer(CPageBuffer&& other) noexcept;
    CPageBuffer& operator=(CPageBuffer&& other) noexcept;
    ~CPageBuffer() { Reset(); }

    // Room for nBytes, the first bytes kept up to the smaller size; throws std::bad_alloc when
    // the memory cannot be had (the buffer is then as it was). Not after GiveBack.
    void Resize(size_t nBytes);
    char* Data() const noexcept { return m_p; }
    size_t Size() const noexcept { return m_nSize; }
    // True when GiveBack gives pages back: the buffer is mapped.
    bool CanGiveBack() const noexcept { return m_nMapped != 0; }
    // The whole pages before byte nOffset go back to the system: what stood there is gone.
    void GiveBack(size_t nOffset) noexcept;
    void Reset() noexcept;

  private:
    char* m_p = nullptr;
    size_t m_nSize = 0;
    // Bytes mapped (0: the buffer is the heap's), and how many of them went back.
    size_t m_nMapped = 0;
    size_t m_nGivenBack = 0;
};

// Bytes given back by every buffer of the process, for the tests.
size_t PageBytesGivenBack() noexcept;

}  // namespace vorn
