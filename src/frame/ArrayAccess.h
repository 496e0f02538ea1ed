// The library's own way into an array's buffer: an array may be handed elements that stand in
// memory it did not allocate (a loaded node's children, in the allocation of their index),
// and must then let go of them before it grows or ends.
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
};

}  // namespace vorn
