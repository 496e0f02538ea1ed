// The library's own way into an array's buffer: an array may be handed elements that stand in
// memory it did not allocate (a loaded node's children, in the allocation of their index),
// and must then let go of them before it grows or ends; or it may be lent a buffer, which it
// leaves alone when it grows or ends (a node's attribute lists, in one allocation with their
// elements).
#pragma once

#include <cstddef>
#include <cstdint>

#include <vorntag/VornCollections.h>

namespace vorn {

class CArrayAccess {
  public:
    // a, empty and without a buffer, takes the n elements at p as its buffer, exactly full.
    template <typename T, typename A>
    static void Adopt(CVornArray<T, A>& a, T* p, size_t n) noexcept {
        a.m_s.pBuf = p;
        a.m_s.nFront = 0;
        a.m_s.nSize = static_cast<std::uint32_t>(n);
        a.m_s.nCap = static_cast<std::uint32_t>(n);
    }
    // a lets go of its buffer without freeing it (or destroying its elements) and is empty.
    template <typename T, typename A>
    static void Forget(CVornArray<T, A>& a) noexcept {
        a.m_s.pBuf = nullptr;
        a.m_s.nFront = a.m_s.nSize = a.m_s.nCap = 0;
    }

    // a, empty and without a buffer, is lent the raw room for nCap elements at p, which
    // outlives it.
    template <typename T, typename A>
    static void Lend(CVornArray<T, A>& a, T* p, size_t nCap) noexcept {
        a.m_s.pBuf = p;
        a.m_s.nFront = 0;
        a.m_s.nSize = 0;
        a.m_s.nCap = static_cast<std::uint32_t>(nCap);
        a.m_s.nFlags |= CVornArray<T, A>::kLent;
    }
    // Whether a's elements still stand in the buffer it was lent.
    template <typename T, typename A>
    static bool IsLent(const CVornArray<T, A>& a) noexcept {
        return (a.m_s.nFlags & CVornArray<T, A>::kLent) != 0;
    }
    // a, with room for n elements from its first, counts the n elements constructed there.
    template <typename T, typename A>
    static void SetCount(CVornArray<T, A>& a, size_t n) noexcept {
        a.m_s.nSize = static_cast<std::uint32_t>(n);
    }
    // Where a's elements start, for constructing them in raw room.
    template <typename T, typename A>
    static T* Elements(CVornArray<T, A>& a) noexcept {
        return a.m_s.pBuf + a.m_s.nFront;
    }
    // The library's note in a (below kLent), which the array keeps through every change.
    template <typename T, typename A>
    static std::uint32_t Note(const CVornArray<T, A>& a) noexcept {
        return a.m_s.nFlags & ~CVornArray<T, A>::kLent;
    }
    template <typename T, typename A>
    static void SetNote(CVornArray<T, A>& a, std::uint32_t nNote) noexcept {
        a.m_s.nFlags = (a.m_s.nFlags & CVornArray<T, A>::kLent) | nNote;
    }
};

}  // namespace vorn
