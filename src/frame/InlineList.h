// A list of plain elements for scratch work that is filled and emptied many times over: room
// for kRoom elements in the list itself, and past that a heap buffer that doubles as needed
// and is kept until the list ends, so that after the first large case no step allocates. Its
// members are named as those of std::vector it shares, and do what they do.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace vorn {

template <typename T, size_t kRoom>
class CInlineList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are moved by their bytes and never destroyed");
    static_assert(kRoom > 0, "the list holds at least one element in place");

  public:
    CInlineList() = default;
    // The list points into itself.
    CInlineList(const CInlineList&) = delete;
    CInlineList& operator=(const CInlineList&) = delete;

    size_t size() const { return static_cast<size_t>(m_pEnd - m_pBegin); }
    bool empty() const { return m_pEnd == m_pBegin; }
    size_t capacity() const { return static_cast<size_t>(m_pRoomEnd - m_pBegin); }
    T* data() { return m_pBegin; }
    const T* data() const { return m_pBegin; }
    T* begin() { return m_pBegin; }
    T* end() { return m_pEnd; }
    const T* begin() const { return m_pBegin; }
    const T* end() const { return m_pEnd; }
    T& operator[](size_t i) { return m_pBegin[i]; }
    const T& operator[](size_t i) const { return m_pBegin[i]; }
    T& back() { return m_pEnd[-1]; }
    const T& back() const { return m_pEnd[-1]; }

    // The room stays: emptying costs one store.
    void clear() { m_pEnd = m_pBegin; }
    void push_back(const T& t) {
        if (__builtin_expect(m_pEnd == m_pRoomEnd, 0)) Grow();
        *m_pEnd++ = t;
    }
    // The new last element, its bytes as they were (a value the caller writes next).
    T& emplace_back() {
        if (__builtin_expect(m_pEnd == m_pRoomEnd, 0)) Grow();
        return *m_pEnd++;
    }
    void pop_back() { --m_pEnd; }
    // Only ever shorter: the first n elements stay.
    void resize(size_t n) { m_pEnd = m_pBegin + n; }

  private:
    // Twice the room, on the heap; throws std::bad_alloc, the list unchanged, when there is
    // no memory.
    __attribute__((noinline)) void Grow() {
        const size_t n = size();
        const size_t nCap = 2 * capacity();
        std::unique_ptr<T[]> pHeap(new T[nCap]);
        std::memcpy(static_cast<void*>(pHeap.get()), m_pBegin, n * sizeof(T));
        m_pHeap = std::move(pHeap);
        m_pBegin = m_pHeap.get();
        m_pEnd = m_pBegin + n;
        m_pRoomEnd = m_pBegin + nCap;
    }

    T* m_pBegin = m_aRoom;
    T* m_pEnd = m_aRoom;
    T* m_pRoomEnd = m_aRoom + kRoom;
    std::unique_ptr<T[]> m_pHeap;
    T m_aRoom[kRoom];
};

}  // namespace vorn
