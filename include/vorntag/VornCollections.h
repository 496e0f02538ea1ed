// The platform containers: 0-based, grow on demand; element access out of range throws
// CInvalidArgException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <string>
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

// A region of one allocation that an array may take its buffers from: the attribute lists of
// a loaded node live in one allocation with their room. Arrays made without one (as every
// array a client makes) use the heap alone.
struct CArrayArena {
    char* pNext;
    char* pEnd;

    void* Take(std::size_t nBytes) noexcept {
        nBytes = (nBytes + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(pEnd - pNext) < nBytes) return nullptr;
        void* p = pNext;
        pNext += nBytes;
        return p;
    }
    bool Holds(const void* p) const noexcept {
        const std::uintptr_t n = reinterpret_cast<std::uintptr_t>(p);
        return n >= reinterpret_cast<std::uintptr_t>(this) &&
               n < reinterpret_cast<std::uintptr_t>(pEnd);
    }
};

// Takes buffers from an arena while it has room, else from the heap; giving back a buffer of
// the arena does nothing. The arena never moves to another array: a copy starts on the heap,
// and assignment and swap keep each array's own.
template <typename T>
class CArrayAllocator {
  public:
    typedef T value_type;
    typedef std::false_type propagate_on_container_copy_assignment;
    typedef std::false_type propagate_on_container_move_assignment;
    typedef std::false_type propagate_on_container_swap;
    typedef std::false_type is_always_equal;

    CArrayAllocator() noexcept = default;
    explicit CArrayAllocator(CArrayArena* pArena) noexcept : m_pArena(pArena) {}
    template <typename U>
    CArrayAllocator(const CArrayAllocator<U>& other) noexcept  // NOLINT: rebinding
        : m_pArena(other.Arena()) {}

    T* allocate(std::size_t n) {
        if (m_pArena) {
            if (void* p = m_pArena->Take(n * sizeof(T))) return static_cast<T*>(p);
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (m_pArena && m_pArena->Holds(p)) return;
        std::allocator<T>().deallocate(p, n);
    }
    CArrayAllocator select_on_container_copy_construction() const noexcept {
        return CArrayAllocator();
    }
    CArrayArena* Arena() const noexcept { return m_pArena; }

    template <typename U>
    bool operator==(const CArrayAllocator<U>& other) const noexcept {
        return m_pArena == other.Arena();
    }
    template <typename U>
    bool operator!=(const CArrayAllocator<U>& other) const noexcept {
        return m_pArena != other.Arena();
    }

  private:
    CArrayArena* m_pArena = nullptr;
};

}  // namespace vorn

// The growable array behind CStringArray, CPtrArray and CWordArray. SetAtGrow and SetSize grow
// it; GetAt, SetAt, ElementAt, RemoveAt, InsertAt and operator[] throw outside its range.
template <typename T, typename A = std::allocator<T>>
class CVornArray {
  public:
    typedef std::vector<T, A> Vector;

    CVornArray() = default;
    explicit CVornArray(const A& allocator) : m_data(allocator) {}

    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_data.empty(); }
    int GetUpperBound() const { return GetSize() - 1; }
    void SetSize(int nNewSize) { m_data.resize(nNewSize < 0 ? 0 : static_cast<size_t>(nNewSize)); }
    int Add(const T& v) {
        m_data.push_back(v);
        return GetSize() - 1;
    }
    int Add(T&& v) {
        m_data.push_back(std::move(v));
        return GetSize() - 1;
    }
    const T& GetAt(int i) const { return m_data[Check(i)]; }
    T& ElementAt(int i) { return m_data[Check(i)]; }
    void SetAt(int i, const T& v) { m_data[Check(i)] = v; }
    void SetAtGrow(int i, const T& v) {
        if (i < 0) VornThrowInvalidArg();
        if (static_cast<size_t>(i) >= m_data.size()) m_data.resize(static_cast<size_t>(i) + 1);
        m_data[static_cast<size_t>(i)] = v;
    }
    void InsertAt(int i, const T& v) {
        if (i < 0 || i > GetSize()) VornThrowInvalidArg();
        m_data.insert(m_data.begin() + i, v);
    }
    void RemoveAt(int i, int nCount = 1) {
        if (i < 0 || nCount < 0 || i + static_cast<long long>(nCount) > GetSize())
            VornThrowInvalidArg();
        m_data.erase(m_data.begin() + i, m_data.begin() + i + nCount);
    }
    void RemoveAll() { m_data.clear(); }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) { return ElementAt(i); }

    Vector& Data() { return m_data; }
    const Vector& Data() const { return m_data; }

  private:
    size_t Check(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= m_data.size()) VornThrowInvalidArg();
        return static_cast<size_t>(i);
    }
    Vector m_data;
};

// The string list of SetAttr and GetStrToAttrStr: Add appends, GetAt/operator[] read (an index
// outside throws CInvalidArgException), GetSize counts.
class CStringArray : public CVornArray<CString, vorn::CArrayAllocator<CString>> {
  public:
    CStringArray() = default;
    explicit CStringArray(vorn::CArrayArena* pArena)
        : CVornArray(vorn::CArrayAllocator<CString>(pArena)) {}
};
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
