// CString: an 8-bit multibyte string in the system code page. Lengths and positions are in
// bytes; a null source counts as empty; Mid, Left, Right, Delete and Insert clamp positions
// outside the string. Only the case operations (MakeUpper, MakeLower, CompareNoCase) know
// double-byte characters. Find, FindOneOf, ReverseFind, Replace, TrimRight(char), Mid, Left
// and Right work on bytes and can match or cut the second byte of a Shift-JIS character:
// 0x5C, the backslash, is the second byte of "ソ" and "表".
// A CString is one pointer to characters shared between copies: a copy counts up a reference
// (atomically, so copies may be handed between threads) and the first change to a shared
// string gives it a buffer of its own. The empty string allocates nothing. One CString object
// is not to be changed from two threads at once. A string longer than INT_MAX - 64 bytes
// cannot be made: that throws std::length_error.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

#include <vorntag/VornExport.h>

class CString;

namespace vorn {

class CStringAccess;

// The header in front of every CString's characters: 12 bytes, so that the characters of a
// string in a text block start 4-aligned right behind it.
struct CStringData {
    // Strings sharing the buffer; below 0 for the shared empty buffer, which is never freed.
    std::atomic<int> nRefs;
    // Bytes, without the terminating zero.
    int nDataLength;
    // Above 0: a heap buffer with room for that many characters (without the zero). 0: a
    // buffer not the string's to change that lies in no block (the empty buffer). Below 0: a
    // buffer in a text block, -nPlace bytes from the block's start, never changed in place.
    int nPlace;

    // Room for characters when the buffer may be changed in place, else 0.
    int AllocLength() const { return nPlace > 0 ? nPlace : 0; }
    // The start of the text block holding the buffer, or null.
    char* Block() { return nPlace < 0 ? reinterpret_cast<char*>(this) + nPlace : nullptr; }
    char* Chars() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(CStringData) == 12 && alignof(CStringData) == 4,
              "the header fits the 4-byte packing of strings in a text block");

// The buffer every empty CString points into.
struct CStringEmptyData {
    CStringData header;
    char chZero;
};

}  // namespace vorn

class VORNTAG_API CString {
  public:
    CString() noexcept : m_pchData(&m_sEmptyData.chZero) {}
    CString(const char* psz);  // NOLINT: implicit like the platform's
    CString(const char* p, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(const std::string& s);  // NOLINT
    CString(const CString& other) noexcept : m_pchData(other.m_pchData) { AddRefData(); }
    CString(CString&& other) noexcept : m_pchData(other.m_pchData) {
        other.m_pchData = &m_sEmptyData.chZero;
    }
    // The check spares the call for an empty string.
    ~CString() {
        if (GetData()->nRefs.load(std::memory_order_relaxed) >= 0) ReleaseData();
    }
    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);
    CString& operator=(const std::string& s);

    // Length in bytes, not characters.
    int GetLength() const { return GetData()->nDataLength; }
    bool IsEmpty() const { return GetLength() == 0; }
    void Empty();
    // The byte at nIndex; '\0' outside the string.
    char GetAt(int nIndex) const;
    // Outside the string it does nothing.
    void SetAt(int nIndex, char ch);
    char operator[](int nIndex) const { return GetAt(nIndex); }
    // The text, zero-terminated, never null; valid until the string changes or ends.
    const char* GetString() const { return m_pchData; }
    operator const char*() const { return m_pchData; }  // NOLINT: the platform's conversion

    // Replaces the text with p[0..nLength), which may hold zero bytes.
    void SetString(const char* p, int nLength);
    // A buffer of its own with room for nMinBufLength bytes (and the zero), holding the text;
    // ReleaseBuffer ends the change. The pointer holds until the next change of the string.
    char* GetBuffer(int nMinBufLength);
    // The text's length becomes nNewLength (the length up to the first zero byte when -1).
    void ReleaseBuffer(int nNewLength = -1);
    // GetBuffer(nNewLength) with the length set to nNewLength at once.
    char* GetBufferSetLength(int nNewLength);
    // Room for nLength bytes, so that appending up to that length allocates once.
    void Preallocate(int nLength);

    CString& operator+=(const CString& s);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    void Append(const char* p, int nLength);

    // Positions in bytes from 0; Find and ReverseFind give -1 where there is no match.
    int Find(char ch, int nStart = 0) const;
    int Find(const char* pszSub, int nStart = 0) const;
    int FindOneOf(const char* pszCharSet) const;
    int ReverseFind(char ch) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    // Both return the new length; Insert beyond the end appends.
    int Delete(int nIndex, int nCount = 1);
    int Insert(int nIndex, const char* psz);

    // Trim ASCII white space only (not the ideographic space U+3000).
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim();
    CString& TrimLeft(char chTarget);
    CString& TrimRight(char chTarget);

    // Replaces every occurrence, left to right, without rescanning the new text; returns the
    // number replaced.
    int Replace(const char* pszOld, const char* pszNew);
    int Replace(char chOld, char chNew);
    // Case operations fold the ASCII letters only and never touch a double-byte character.
    CString& MakeUpper();
    CString& MakeLower();
    // 0 when equal, below or above 0 in byte order.
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // A copy of the text as a std::string (zero bytes included).
    std::string Str() const { return std::string(m_pchData, static_cast<size_t>(GetLength())); }

  private:
    friend class vorn::CStringAccess;

    static vorn::CStringEmptyData m_sEmptyData;

    vorn::CStringData* GetData() const {
        return reinterpret_cast<vorn::CStringData*>(m_pchData) - 1;
    }
    void AddRefData() const noexcept {
        std::atomic<int>& nRefs = GetData()->nRefs;
        if (nRefs.load(std::memory_order_relaxed) >= 0)
            nRefs.fetch_add(1, std::memory_order_relaxed);
    }
    // Lets go of the buffer (nothing for the shared empty one).
    void ReleaseData() noexcept;
    // Makes the buffer the string's own with room for nLength bytes, keeping the first nKeep.
    VORNTAG_LOCAL char* PrepareWrite(int nLength, int nKeep);
    VORNTAG_LOCAL void AssignBytes(const char* p, size_t n);
    VORNTAG_LOCAL void AppendBytes(const char* p, size_t n);

    char* m_pchData;
};

VORNTAG_API CString operator+(const CString& a, const CString& b);
VORNTAG_API CString operator+(const CString& a, const char* b);
VORNTAG_API CString operator+(const char* a, const CString& b);
VORNTAG_API CString operator+(const CString& a, char b);

inline bool operator==(const CString& a, const CString& b) {
    const int n = a.GetLength();
    return n == b.GetLength() &&
           (a.GetString() == b.GetString() ||
            std::memcmp(a.GetString(), b.GetString(), static_cast<size_t>(n)) == 0);
}
inline bool operator==(const CString& a, const char* b) {
    return a.Compare(b) == 0;
}
inline bool operator==(const char* a, const CString& b) {
    return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b) {
    return !(a == b);
}
inline bool operator!=(const CString& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const char* a, const CString& b) {
    return !(b == a);
}
// Byte order, a shorter string before a longer one it begins.
VORNTAG_API bool operator<(const CString& a, const CString& b);
