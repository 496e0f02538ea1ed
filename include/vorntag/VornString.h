// CString: an 8-bit multibyte string in the system code page. Lengths and positions are in
// bytes; a null source counts as empty; Mid, Left, Right, Delete and Insert clamp positions
// outside the string. Only the case operations (MakeUpper, MakeLower, CompareNoCase) know
// double-byte characters. Find, FindOneOf, ReverseFind, Replace, TrimRight(char), Mid, Left
// and Right work on bytes and can match or cut the second byte of a Shift-JIS character:
// 0x5C, the backslash, is the second byte of "ソ" and "表".
#pragma once

#include <string>

#include <vorntag/VornExport.h>

class VORNTAG_API CString {
  public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}  // NOLINT: implicit like the platform's
    CString(const char* p, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(const std::string& s) : m_str(s) {}                 // NOLINT
    CString(std::string&& s) noexcept : m_str(std::move(s)) {}  // NOLINT
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    // Length in bytes, not characters.
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // The byte at nIndex; '\0' outside the string.
    char GetAt(int nIndex) const;
    // Outside the string it does nothing.
    void SetAt(int nIndex, char ch);
    char operator[](int nIndex) const { return GetAt(nIndex); }
    // The text, zero-terminated, never null; valid until the string changes or ends.
    const char* GetString() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }  // NOLINT: the platform's conversion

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

    // Access to the underlying storage, for the library's own fast paths.
    const std::string& Str() const { return m_str; }
    std::string& Str() { return m_str; }

  private:
    std::string m_str;
};

VORNTAG_API CString operator+(const CString& a, const CString& b);
VORNTAG_API CString operator+(const CString& a, const char* b);
VORNTAG_API CString operator+(const char* a, const CString& b);
VORNTAG_API CString operator+(const CString& a, char b);

inline bool operator==(const CString& a, const CString& b) {
    return a.Str() == b.Str();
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
inline bool operator<(const CString& a, const CString& b) {
    return a.Str() < b.Str();
}
