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

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    size_t capacity() const { return m_nRoom; }
    T* data() { return m_pData; }
    const T* data() const { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nSize; }
    T& operator[](size_t i) { return m_pData[i]; }
    const T& operator[](size_t i) const { return m_pData[i]; }
    T& back() { return m_pData[m_nSize - 1]; }
    const T& back() const { return m_pData[m_nSize - 1]; }

    // The room stays: emptying costs one store.
    void clear() { m_nSize = 0; }
    void push_back(const T& t) {
        if (__builtin_expect(m_nSize == m_nRoom, 0)) Grow();
        m_pData[m_nSize++] = t;
    }
    // The new last element, its bytes as they were (a value the caller writes next).
    T& emplace_back() {
        if (__builtin_expect(m_nSize == m_nRoom, 0)) Grow();
        return m_pData[m_nSize++];
    }
    void pop_back() { --m_nSize; }
    // Only ever shorter: the first n elements stay.
    void resize(size_t n) { m_nSize = n; }

  private:
    // Twice the room, on the heap; throws std::bad_alloc, the list unchanged, when there is
    // no memory.
    __attribute__((noinline)) void Grow() {
        const size_t nRoom = 2 * m_nRoom;
        std::unique_ptr<T[]> pHeap(new T[nRoom]);
        std::memcpy(static_cast<void*>(pHeap.get()), m_pData, m_nSize * sizeof(T));
        m_pHeap = std::move(pHeap);
        m_pData = m_pHeap.get();
        m_nRoom = nRoom;
    }

    T* m_pData = m_aRoom;
    size_t m_nSize = 0;
    size_t m_nRoom = kRoom;
    std::unique_ptr<T[]> m_pHeap;
    T m_aRoom[kRoom];
};

}  // namespace vorn
