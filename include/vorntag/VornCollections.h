// The platform containers: 0-based, grow on demand; element access out of range throws
// CInvalidArgException.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>

// Thrown by value for an element access outside a container's range.
class VORNTAG_API CInvalidArgException : public std::exception {
  public:
    const char* what() const noexcept override;
};

// Throws CInvalidArgException; out of line so the containers' inline accessors stay small.
[[noreturn]] VORNTAG_API void VornThrowInvalidArg();

namespace vorn {

// The library's own way into an array's buffer (a loaded node's children or attributes in one
// allocation with their elements).
class CArrayAccess;

}  // namespace vorn

// The growable array behind CStringArray, CPtrArray and CWordArray. SetAtGrow and SetSize grow
// it; GetAt, SetAt, ElementAt, RemoveAt, InsertAt and operator[] throw outside its range. The
// elements stand contiguous in order in [begin(), end()) of a buffer that may keep room before
// them: RemoveAt moves the shorter side, so emptying an array from the front costs linear time.
// It holds at most INT_MAX elements, as its positions are int.
template <typename T, typename A = std::allocator<T>>
class CVornArray {
  public:
    typedef T* iterator;
    typedef const T* const_iterator;

    CVornArray() = default;
    explicit CVornArray(const A& allocator) : m_s(allocator) {}
    CVornArray(const CVornArray& other)
        : m_s(Traits::select_on_container_copy_construction(other.m_s.Alloc())) {
        if (!other.IsEmpty()) Install(CopyOf<false>(other.Begin(), other.Size(), other.Size()));
    }
    // A buffer lent to other goes with it.
    CVornArray(CVornArray&& other) noexcept : m_s(std::move(other.m_s.Alloc())) {
        Steal(other);
        m_s.nFlags |= other.m_s.nFlags & kLent;
        other.m_s.nFlags &= ~kLent;
    }
    CVornArray& operator=(const CVornArray& other) {
        if (this != &other) AssignFrom<false>(other.Begin(), other.Size());
        return *this;
    }
    // Elements in a lent buffer move over one by one, so that the buffer stays where it was lent.
    CVornArray& operator=(CVornArray&& other) {
        if (this == &other) return *this;
        if (CanTrade(other)) {
            Free();
            Steal(other);
        } else {
            // Each array keeps its own allocator: the elements move over one by one.
            AssignFrom<true>(other.Begin(), other.Size());
            other.RemoveAll();
        }
        return *this;
    }
    ~CVornArray() { Free(); }

    int GetSize() const { return static_cast<int>(m_s.nSize); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_s.nSize == 0; }
    int GetUpperBound() const { return GetSize() - 1; }
    void SetSize(int nNewSize) {
        const size_t n = nNewSize < 0 ? 0 : static_cast<size_t>(nNewSize);
        if (n <= Size()) {
            Truncate(n);
            return;
        }
        const size_t nOld = Size();
        RoomAtBack(n - nOld);
        T* pEnd = End();
        try {
            for (; m_s.nSize < n; ++m_s.nSize, ++pEnd) Traits::construct(m_s.Alloc(), pEnd);
        } catch (...) {
            Truncate(nOld);
            throw;
        }
    }
    int Add(const T& v) {
        if (m_s.nFront + m_s.nSize != m_s.nCap) {
            Traits::construct(m_s.Alloc(), End(), v);
        } else {
            T copy(v);  // v may be an element
            RoomAtBack(1);
            Traits::construct(m_s.Alloc(), End(), std::move(copy));
        }
        return static_cast<int>(m_s.nSize++);
    }
    int Add(T&& v) {
        if (m_s.nFront + m_s.nSize != m_s.nCap) {
            Traits::construct(m_s.Alloc(), End(), std::move(v));
        } else {
            T moved(std::move(v));
            RoomAtBack(1);
            Traits::construct(m_s.Alloc(), End(), std::move(moved));
        }
        return static_cast<int>(m_s.nSize++);
    }
    const T& GetAt(int i) const { return Begin()[Check(i)]; }
    T& ElementAt(int i) { return Begin()[Check(i)]; }
    void SetAt(int i, const T& v) { Begin()[Check(i)] = v; }
    void SetAtGrow(int i, const T& v) {
        if (i < 0) VornThrowInvalidArg();
        if (static_cast<size_t>(i) < Size()) {
            Begin()[i] = v;
            return;
        }
        T copy(v);
        SetSize(i + 1);
        Begin()[i] = std::move(copy);
    }
    void InsertAt(int i, const T& v) {
        if (i < 0 || i > GetSize()) VornThrowInvalidArg();
        T copy(v);
        const size_t k = static_cast<size_t>(i);
        if (m_s.nFront != 0 && k < Size() / 2) {
            // Into the room before: the elements before i move one to the front.
            T* pOld = Begin();
            T* pFirst = pOld - 1;
            if (k == 0) {
                Traits::construct(m_s.Alloc(), pFirst, std::move(copy));
            } else {
                Traits::construct(m_s.Alloc(), pFirst, std::move(*pOld));
                std::move(pOld + 1, pOld + k, pOld);
                pOld[k - 1] = std::move(copy);
            }
            --m_s.nFront;
            ++m_s.nSize;
            return;
        }
        RoomAtBack(1);
        T* pBegin = Begin();
        T* pEnd = End();
        if (k == Size()) {
            Traits::construct(m_s.Alloc(), pEnd, std::move(copy));
        } else {
            Traits::construct(m_s.Alloc(), pEnd, std::move(pEnd[-1]));
            std::move_backward(pBegin + k, pEnd - 1, pEnd);
            pBegin[k] = std::move(copy);
        }
        ++m_s.nSize;
    }
    void RemoveAt(int i, int nCount = 1) {
        if (i < 0 || nCount < 0 || i + static_cast<long long>(nCount) > GetSize())
            VornThrowInvalidArg();
        if (nCount == 0) return;
        T* pBegin = Begin();
        T* pEnd = End();
        T* pFirst = pBegin + i;
        T* pLast = pFirst + nCount;
        if (static_cast<size_t>(i) < static_cast<size_t>(pEnd - pLast)) {
            std::move_backward(pBegin, pFirst, pLast);
            Destroy(pBegin, pBegin + nCount);
            m_s.nFront += static_cast<std::uint32_t>(nCount);
        } else {
            std::move(pLast, pEnd, pFirst);
            Destroy(pEnd - nCount, pEnd);
        }
        m_s.nSize -= static_cast<std::uint32_t>(nCount);
        if (m_s.nSize == 0) m_s.nFront = 0;
    }
    void RemoveAll() { Truncate(0); }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) { return ElementAt(i); }

    // The elements in order, contiguous; valid until the array changes size.
    T* GetData() { return Begin(); }
    const T* GetData() const { return Begin(); }
    T* begin() { return Begin(); }
    T* end() { return End(); }
    const T* begin() const { return Begin(); }
    const T* end() const { return End(); }
    // Room for nCount elements in all, so that adding up to them allocates nothing.
    void Reserve(int nCount) {
        if (nCount > GetSize()) RoomAtBack(static_cast<size_t>(nCount) - Size());
    }
    // Exchanges the elements; without allocation when the two allocators compare equal
    // (each array keeps its own) and neither buffer is lent.
    void Swap(CVornArray& other) {
        if (this == &other) return;
        if (CanTrade(other)) {
            std::swap(m_s.pBuf, other.m_s.pBuf);
            std::swap(m_s.nFront, other.m_s.nFront);
            std::swap(m_s.nSize, other.m_s.nSize);
            std::swap(m_s.nCap, other.m_s.nCap);
            return;
        }
        CVornArray mine(m_s.Alloc());
        mine = std::move(*this);
        *this = std::move(other);
        other = std::move(mine);
    }
    // The allocator the array takes its buffers from.
    A GetAllocator() const { return m_s.Alloc(); }

  private:
    friend class vorn::CArrayAccess;
    typedef std::allocator_traits<A> Traits;
    // The allocator takes no room when it has no state; counts of 32 bits keep the array as
    // small as a std::vector.
    struct Storage : A {
        Storage() = default;
        explicit Storage(const A& a) : A(a) {}
        A& Alloc() { return *this; }
        const A& Alloc() const { return *this; }
        T* pBuf = nullptr;         // the buffer
        std::uint32_t nFront = 0;  // raw room before the first element
        std::uint32_t nSize = 0;
        std::uint32_t nCap = 0;  // the buffer's length
        // kLent, and below it a note of the library's that the array keeps and never reads
        // (in the room the alignment leaves).
        std::uint32_t nFlags = 0;
    };
    // The buffer is not the array's to free: it stands in memory the library lent it
    // (CArrayAccess), which outlives the array. Growing moves the elements to a buffer of the
    // array's own.
    static constexpr std::uint32_t kLent = 0x80000000u;
    struct Buffer {
        T* pBuf;
        size_t nSize;
        size_t nCap;
    };
    static constexpr size_t kMaxSize = 0x7FFFFFFF;

    T* Begin() const { return m_s.pBuf + m_s.nFront; }
    T* End() const { return m_s.pBuf + m_s.nFront + m_s.nSize; }
    size_t Size() const { return m_s.nSize; }
    size_t Check(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= Size()) VornThrowInvalidArg();
        return static_cast<size_t>(i);
    }
    void Destroy(T* pFirst, T* pLast) {
        if constexpr (!std::is_trivially_destructible<T>::value) {
            for (; pFirst != pLast; ++pFirst) Traits::destroy(m_s.Alloc(), pFirst);
        }
    }
    void Truncate(size_t n) {
        Destroy(Begin() + n, End());
        m_s.nSize = static_cast<std::uint32_t>(n);
        if (n == 0) m_s.nFront = 0;
    }
    void Free() {
        Destroy(Begin(), End());
        if (m_s.pBuf && !(m_s.nFlags & kLent)) Traits::deallocate(m_s.Alloc(), m_s.pBuf, m_s.nCap);
        m_s.pBuf = nullptr;
        m_s.nFront = m_s.nSize = m_s.nCap = 0;
        m_s.nFlags &= ~kLent;
    }
    bool CanTrade(const CVornArray& other) const {
        if ((m_s.nFlags | other.m_s.nFlags) & kLent) return false;
        return Traits::is_always_equal::value || m_s.Alloc() == other.m_s.Alloc();
    }
    void Steal(CVornArray& other) noexcept {
        m_s.pBuf = other.m_s.pBuf;
        m_s.nFront = other.m_s.nFront;
        m_s.nSize = other.m_s.nSize;
        m_s.nCap = other.m_s.nCap;
        other.m_s.pBuf = nullptr;
        other.m_s.nFront = other.m_s.nSize = other.m_s.nCap = 0;
    }
    void Install(const Buffer& b) noexcept {
        m_s.pBuf = b.pBuf;
        m_s.nFront = 0;
        m_s.nSize = static_cast<std::uint32_t>(b.nSize);
        m_s.nCap = static_cast<std::uint32_t>(b.nCap);
    }
    // A new buffer of nCap with the n elements from p copied (or moved) into it; nothing
    // changes when it fails.
    template <bool bMove>
    Buffer CopyOf(T* p, size_t n, size_t nCap) {
        T* pNew = Traits::allocate(m_s.Alloc(), nCap);
        if constexpr (std::is_trivially_copyable<T>::value) {
            if (n)
                std::memcpy(static_cast<void*>(pNew), static_cast<const void*>(p), n * sizeof(T));
            return Buffer{pNew, n, nCap};
        }
        size_t k = 0;
        try {
            for (; k < n; ++k) {
                if constexpr (bMove) {
                    Traits::construct(m_s.Alloc(), pNew + k, std::move_if_noexcept(p[k]));
                } else {
                    Traits::construct(m_s.Alloc(), pNew + k, static_cast<const T&>(p[k]));
                }
            }
        } catch (...) {
            Destroy(pNew, pNew + k);
            Traits::deallocate(m_s.Alloc(), pNew, nCap);
            throw;
        }
        return Buffer{pNew, n, nCap};
    }
    template <bool bMove>
    void AssignFrom(T* p, size_t n) {
        if (n > m_s.nCap) {
            Buffer b = CopyOf<bMove>(p, n, n);
            Free();
            Install(b);
            return;
        }
        RemoveAll();
        for (T* pEnd = m_s.pBuf; m_s.nSize < n; ++m_s.nSize, ++pEnd) {
            if constexpr (bMove) {
                Traits::construct(m_s.Alloc(), pEnd, std::move(p[m_s.nSize]));
            } else {
                Traits::construct(m_s.Alloc(), pEnd, static_cast<const T&>(p[m_s.nSize]));
            }
        }
    }
    // Room for nMore elements behind the last. A room before the elements of a quarter of the
    // buffer or more is closed up instead of growing, so that the buffer stays within a small
    // factor of the elements and each close-up is paid for by the additions before it.
    void RoomAtBack(size_t nMore) {
        const size_t n = Size();
        const size_t nCap = m_s.nCap;
        const size_t nFront = m_s.nFront;
        if (nCap - nFront - n >= nMore) return;
        if (n + nMore <= nCap && nFront >= nCap / 4 &&
            std::is_nothrow_move_constructible<T>::value &&
            std::is_nothrow_move_assignable<T>::value) {
            CloseFront();
            return;
        }
        const size_t nMax = std::min<size_t>(Traits::max_size(m_s.Alloc()), kMaxSize);
        if (nMore > nMax - n) throw std::length_error("CVornArray");
        size_t nNew = n + (n > nMore ? n : nMore);
        if (nNew > nMax) nNew = nMax;
        Buffer b = CopyOf<true>(Begin(), n, nNew);
        Free();
        Install(b);
    }
    // Moves the elements to the start of the buffer.
    void CloseFront() noexcept {
        const size_t n = Size();
        T* pDest = m_s.pBuf;
        T* pBegin = Begin();
        T* pEnd = End();
        if constexpr (std::is_trivially_copyable<T>::value) {
            std::memmove(static_cast<void*>(pDest), static_cast<const void*>(pBegin),
                         n * sizeof(T));
        } else {
            for (size_t k = 0; k < n; ++k) {
                if (pDest + k < pBegin) {
                    Traits::construct(m_s.Alloc(), pDest + k, std::move(pBegin[k]));
                } else {
                    pDest[k] = std::move(pBegin[k]);
                }
            }
            Destroy(pDest + n > pBegin ? pDest + n : pBegin, pEnd);
        }
        m_s.nFront = 0;
    }

    Storage m_s;
};

// The string list of SetAttr and GetStrToAttrStr: Add appends, GetAt/operator[] read (an index
// outside throws CInvalidArgException), GetSize counts.
class CStringArray : public CVornArray<CString> {};
class CPtrArray : public CVornArray<void*> {};
class CWordArray : public CVornArray<std::uint16_t> {};

// An opaque iteration position for CMapStringToPtr.
typedef struct __VORN_POSITION* POSITION;

// String-keyed map of untyped pointers; keys compare exactly, byte by byte.
class VORNTAG_API CMapStringToPtr {
  public:
    // Upper bound on the buckets that InitHashTable reserves, so that a huge requested size
    // cannot exhaust memory.
    static constexpr unsigned int kMaxHashTableSize = 65536;

    explicit CMapStringToPtr(int nBlockSize = 10);
    int GetCount() const { return static_cast<int>(m_map.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_map.empty(); }
    void InitHashTable(unsigned int nHashSize, bool bAllocNow = true);
    // true with rValue set when key is in the map; rValue untouched otherwise.
    bool Lookup(const char* key, void*& rValue) const;
    // Inserts key or replaces its value.
    void SetAt(const char* key, void* newValue);
    void*& operator[](const char* key);
    bool RemoveKey(const char* key);
    void RemoveAll();
    // A walk over all pairs, in no fixed order: GetNextAssoc until the position is null. A
    // walk must not overlap a change of the map.
    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION& rPos, CString& rKey, void*& rValue) const;

  private:
    std::unordered_map<std::string, void*> m_map;
    mutable std::vector<std::unordered_map<std::string, void*>::const_iterator> m_walk;
};
