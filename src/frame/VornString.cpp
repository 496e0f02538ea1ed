// CString operations. Case operations fold ASCII letters only and step over double-byte
// characters of the system code page whole, so a trail byte is never changed.
#include <vorntag/VornString.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/Blanks.h"
#include "frame/CodePage.h"

namespace {

inline bool IsTrimSpace(unsigned char ch) {
    return vorn::IsBlank(static_cast<char>(ch));
}

inline char FoldUpper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}
inline char FoldLower(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
}

template <char (*Fold)(char)>
void FoldCase(std::string& s) {
    char* p = &s[0];
    char* pEnd = p + s.size();
    while (p < pEnd) {
        if (vorn::IsLeadByte(static_cast<unsigned char>(*p))) {
            p += vorn::CharLength(p, pEnd);
        } else {
            *p = Fold(*p);
            ++p;
        }
    }
}

size_t ClampStart(int n, size_t size) {
    if (n < 0) return 0;
    return static_cast<size_t>(n) > size ? size : static_cast<size_t>(n);
}

void FormatInto(std::string& out, bool bAppend, const char* pszFormat, va_list args) {
    if (!bAppend) out.clear();
    if (!pszFormat) return;
    char buf[256];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(buf, sizeof buf, pszFormat, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    size_t old = out.size();
    out.resize(old + static_cast<size_t>(n) + 1);
    vsnprintf(&out[old], static_cast<size_t>(n) + 1, pszFormat, args);
    out.resize(old + static_cast<size_t>(n));
}

}  // namespace

CString::CString(const char* p, int nLength) {
    if (p && nLength > 0) m_str.assign(p, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) {
    if (nRepeat > 0) m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(const char* psz) {
    if (psz) {
        m_str.assign(psz);
    } else {
        m_str.clear();
    }
    return *this;
}

CString& CString::operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
}

char CString::GetAt(int nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_str.size()) return '\0';
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch) {
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_str.size())
        m_str[static_cast<size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
}

CString& CString::operator+=(const char* psz) {
    if (psz) m_str += psz;
    return *this;
}

CString& CString::operator+=(char ch) {
    m_str += ch;
    return *this;
}

void CString::Append(const char* p, int nLength) {
    if (p && nLength > 0) m_str.append(p, static_cast<size_t>(nLength));
}

int CString::Find(char ch, int nStart) const {
    size_t start = ClampStart(nStart, m_str.size());
    size_t pos = m_str.find(ch, start);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* pszSub, int nStart) const {
    if (!pszSub) return -1;
    if (nStart < 0) nStart = 0;
    if (static_cast<size_t>(nStart) > m_str.size()) return -1;
    size_t pos = m_str.find(pszSub, static_cast<size_t>(nStart));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* pszCharSet) const {
    if (!pszCharSet || !*pszCharSet) return -1;
    size_t pos = m_str.find_first_of(pszCharSet);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
    size_t pos = m_str.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

CString CString::Mid(int nFirst) const {
    size_t start = ClampStart(nFirst, m_str.size());
    return CString(m_str.substr(start));
}

CString CString::Mid(int nFirst, int nCount) const {
    size_t start = ClampStart(nFirst, m_str.size());
    if (nCount <= 0) return CString();
    return CString(m_str.substr(start, static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const {
    if (nCount <= 0) return CString();
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    size_t n = static_cast<size_t>(nCount);
    if (n >= m_str.size()) return *this;
    return CString(m_str.substr(m_str.size() - n));
}

int CString::Delete(int nIndex, int nCount) {
    size_t start = ClampStart(nIndex, m_str.size());
    if (nCount > 0) m_str.erase(start, static_cast<size_t>(nCount));
    return GetLength();
}

int CString::Insert(int nIndex, const char* psz) {
    if (psz) m_str.insert(ClampStart(nIndex, m_str.size()), psz);
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsTrimSpace(static_cast<unsigned char>(m_str[i]))) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && IsTrimSpace(static_cast<unsigned char>(m_str[n - 1]))) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft(char chTarget) {
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == chTarget) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char chTarget) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == chTarget) --n;
    m_str.resize(n);
    return *this;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    if (!pszOld || !*pszOld) return 0;
    size_t nOld = strlen(pszOld);
    size_t pos = m_str.find(pszOld, 0, nOld);
    if (pos == std::string::npos) return 0;
    const char* pNew = pszNew ? pszNew : "";
    size_t nNew = strlen(pNew);
    std::string out;
    out.reserve(m_str.size());
    size_t from = 0;
    int nCount = 0;
    // New text is appended to the output and never scanned again.
    while (pos != std::string::npos) {
        out.append(m_str, from, pos - from);
        out.append(pNew, nNew);
        from = pos + nOld;
        ++nCount;
        pos = m_str.find(pszOld, from, nOld);
    }
    out.append(m_str, from, std::string::npos);
    m_str.swap(out);
    return nCount;
}

int CString::Replace(char chOld, char chNew) {
    int nCount = 0;
    for (char& c : m_str) {
        if (c == chOld) {
            c = chNew;
            ++nCount;
        }
    }
    return nCount;
}

CString& CString::MakeUpper() {
    if (!m_str.empty()) FoldCase<FoldUpper>(m_str);
    return *this;
}

CString& CString::MakeLower() {
    if (!m_str.empty()) FoldCase<FoldLower>(m_str);
    return *this;
}

int CString::Compare(const char* psz) const {
    int r = strcmp(m_str.c_str(), psz ? psz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* psz) const {
    const char* a = m_str.c_str();
    const char* aEnd = a + m_str.size();
    const char* b = psz ? psz : "";
    const char* bEnd = b + strlen(b);
    while (a < aEnd && b < bEnd) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        bool bLeadA = vorn::IsLeadByte(ca);
        bool bLeadB = vorn::IsLeadByte(cb);
        if (bLeadA || bLeadB) {
            // A double-byte character only equals the same two bytes.
            size_t na = vorn::CharLength(a, aEnd);
            size_t nb = vorn::CharLength(b, bEnd);
            size_t n = na < nb ? na : nb;
            int r = memcmp(a, b, n);
            if (r != 0) return r < 0 ? -1 : 1;
            if (na != nb) return na < nb ? -1 : 1;
            a += na;
            b += nb;
            continue;
        }
        char ua = FoldUpper(static_cast<char>(ca));
        char ub = FoldUpper(static_cast<char>(cb));
        if (ua != ub)
            return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub) ? -1 : 1;
        ++a;
        ++b;
    }
    if (a < aEnd) return 1;
    if (b < bEnd) return -1;
    return 0;
}

void CString::Format(const char* pszFormat, ...) {
    // Formatted into a fresh buffer: an argument may point into this string.
    std::string out;
    va_list args;
    va_start(args, pszFormat);
    FormatInto(out, false, pszFormat, args);
    va_end(args);
    m_str.swap(out);
}

void CString::AppendFormat(const char* pszFormat, ...) {
    std::string out;
    va_list args;
    va_start(args, pszFormat);
    FormatInto(out, false, pszFormat, args);
    va_end(args);
    m_str += out;
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.Str() + b.Str());
}

CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
}
