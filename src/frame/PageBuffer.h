// A buffer for a text the library reads or converts for itself, from the heap as the C library
// serves it (a process that loads again and again reuses its pages). Of a large one, the pages
// a load has read can go back to the system while the rest is still read.
#pragma once

#include <cstddef>

namespace vorn {

class CPageBuffer {
  public:
    // From this size on a buffer gives pages back; below it, the pages its text leaves would
    // only be faulted in again by the next block the heap serves there.
    static constexpr size_t kGiveBackFrom = 32 * 1024 * 1024;
    // For the tests, which look at buffers given back in short texts: the size from which the
    // buffers resized from now on give back (0: kGiveBackFrom again).
    static void SetGiveBackFromForTests(size_t nBytes) noexcept;

    CPageBuffer() noexcept = default;
    CPageBuffer(const CPageBuffer&) = delete;
    CPageBuffer& operator=(const CPageBuffer&) = delete;
    CPageBuffer(CPageBuffer&& other) noexcept;
    CPageBuffer& operator=(CPageBuffer&& other) noexcept;
    ~CPageBuffer() { Reset(); }

    // Room for nBytes, the first bytes kept up to the smaller size; throws std::bad_alloc when
    // the memory cannot be had (the buffer is then as it was). Not after GiveBack.
    void Resize(size_t nBytes);
    // Faults the pages of the nBytes from offset nAt (up to the size) in at once, for a text
    // about to be written over them.
    void Prefault(size_t nAt, size_t nBytes) noexcept;
    char* Data() const noexcept { return m_p; }
    size_t Size() const noexcept { return m_nSize; }
    // True when GiveBack gives pages back.
    bool CanGiveBack() const noexcept { return m_bGivesBack; }
    // The whole pages before byte nOffset go back to the system: what stood there is gone
    // (it reads as zeros).
    void GiveBack(size_t nOffset) noexcept;
    void Reset() noexcept;

  private:
    char* m_p = nullptr;
    size_t m_nSize = 0;
    bool m_bGivesBack = false;
    // The end of the pages given back so far.
    char* m_pGivenBack = nullptr;
};

// Bytes given back by every buffer of the process, for the tests.
size_t PageBytesGivenBack() noexcept;

}  // namespace vorn
