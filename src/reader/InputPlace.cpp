// Counting lines and characters up to the place of a load fault.
#include "reader/InputPlace.h"

#include <cstring>

#include "frame/CodePage.h"
#include "frame/UtfCore.h"

namespace {

// Every occurrence of ch in p[0..n), by byte search: a text of many lines is passed quickly.
template <typename Visit>
void ForEachByte(const char* p, size_t n, char ch, Visit visit) {
    const char* pEnd = p + n;
    for (const char* q = static_cast<const char*>(memchr(p, ch, n)); q;
         q = static_cast<const char*>(memchr(q + 1, ch, static_cast<size_t>(pEnd - q - 1))))
        visit(q);
}

}  // namespace

vorn::CPlaceCounter::CPlaceCounter(const char* p, size_t n)
    : m_p(p), m_n(n), m_bUtf8(SystemCodePageIsUtf8()) {}

void vorn::CPlaceCounter::Advance(size_t nTo) {
    if (nTo <= m_nAt) return;
    // The lines that end in [m_nAt, nTo): a CR with an LF behind it ends its line at the LF,
    // so the byte at nTo is looked at (none at the end of the text).
    const char* p = m_p + m_nAt;
    const size_t n = nTo - m_nAt;
    const char* pLine = nullptr;
    auto end = [&](const char* q) {
        ++m_nEnded;
        if (!pLine || q + 1 > pLine) pLine = q + 1;
    };
    ForEachByte(p, n, '\n', end);
    ForEachByte(p, n, '\r', [&](const char* q) {
        const size_t nNext = static_cast<size_t>(q - m_p) + 1;
        if (nNext == m_n || m_p[nNext] != '\n') end(q);
    });
    if (pLine) {
        m_nChars = 0;
        m_nCharAt = static_cast<size_t>(pLine - m_p);
    }
    m_nAt = nTo;
    // The characters of the line up to nTo, one pass from where the count stood: an ASCII
    // byte is a character of every code page, the others are stepped one by one.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_p) + m_nCharAt;
    const unsigned char* const pTo = reinterpret_cast<const unsigned char*>(m_p) + nTo;
    const unsigned char* const pEnd = reinterpret_cast<const unsigned char*>(m_p) + m_n;
    long nChars = m_nChars;
    while (s < pTo) {
        if (*s < 0x80) {
            const unsigned char* const pRun = s;
            while (pTo - s >= 16) {
                const size_t k = utf::AsciiPrefix16(s);
                s += k;
                if (k < 16) break;
            }
            while (s < pTo && *s < 0x80) ++s;
            nChars += static_cast<long>(s - pRun);
            continue;
        }
        if (m_bUtf8) {
            char32_t cp;
            s += utf::DecodeUtf8(s, static_cast<size_t>(pEnd - s), cp);
        } else {
            s += CharLength(reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(pEnd));
        }
        ++nChars;
    }
    m_nChars = nChars;
    m_nCharAt = static_cast<size_t>(s - reinterpret_cast<const unsigned char*>(m_p));
}

void vorn::CPlaceCounter::PlaceOf(size_t nOffset, long& nLine, long& nColumn) const {
    CPlaceCounter count = *this;
    count.Advance(nOffset);
    nLine = count.m_nEnded + 1;
    nColumn = count.m_nChars + 1;
}

void vorn::FindInputPlace(const char* p, size_t nOffset, long& nLine, long& nColumn) {
    CPlaceCounter(p, nOffset + 1).PlaceOf(nOffset, nLine, nColumn);
}
