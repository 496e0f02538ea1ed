// Counting lines and characters up to the place of a load fault.
#include "reader/InputPlace.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/CodePage.h"
#include "frame/UtfCore.h"

namespace {

// How many bytes are ch in p[0..n): counted 16 at a time, as a text of many short lines would
// cost a call per line found.
size_t CountByte(const char* p, size_t n, char ch) {
    size_t nCount = 0, i = 0;
#if defined(__SSE2__)
    const __m128i vCh = _mm_set1_epi8(ch);
    auto at = [&](size_t k) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), vCh);
    };
    while (n - i >= 64) {
        // Up to 127 rounds summed in the byte lanes of two sums (2 a round at most), then
        // folded.
        const size_t nRounds = std::min<size_t>((n - i) / 64, 127);
        __m128i vSum0 = _mm_setzero_si128(), vSum1 = _mm_setzero_si128();
        for (size_t k = 0; k < nRounds; ++k, i += 64) {
            vSum0 = _mm_sub_epi8(vSum0, _mm_add_epi8(at(i), at(i + 16)));
            vSum1 = _mm_sub_epi8(vSum1, _mm_add_epi8(at(i + 32), at(i + 48)));
        }
        const __m128i vZero = _mm_setzero_si128();
        const __m128i vFold = _mm_add_epi64(_mm_sad_epu8(vSum0, vZero), _mm_sad_epu8(vSum1, vZero));
        nCount += static_cast<size_t>(_mm_cvtsi128_si32(vFold)) +
                  static_cast<size_t>(_mm_extract_epi16(vFold, 4));
    }
#endif
    for (; i < n; ++i) nCount += p[i] == ch;
    return nCount;
}

// How many lines end in p[0..n): each LF and each CR without an LF behind it, of the bytes
// p[0..nAvail) there are: one pass of 64 bytes a round over a text of CR LF, not one for the
// LF and one more for the CR.
size_t CountLineEnds(const char* p, size_t n, size_t nAvail) {
    size_t nCount = 0, i = 0;
#if defined(__SSE2__)
    const __m128i vCr = _mm_set1_epi8('\r'), vLf = _mm_set1_epi8('\n');
    // The line ends of the 16 bytes at k, read with the byte behind each.
    auto at = [&](size_t k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i vNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
        return _mm_or_si128(_mm_cmpeq_epi8(v, vLf),
                            _mm_andnot_si128(_mm_cmpeq_epi8(vNext, vLf), _mm_cmpeq_epi8(v, vCr)));
    };
    const size_t nBlocks = std::min(n, nAvail - 1);
    while (nBlocks - i >= 64) {
        // Up to 127 rounds summed in the byte lanes of two sums (2 a round at most), then
        // folded.
        const size_t nRounds = std::min<size_t>((nBlocks - i) / 64, 127);
        __m128i vSum0 = _mm_setzero_si128(), vSum1 = _mm_setzero_si128();
        for (size_t k = 0; k < nRounds; ++k, i += 64) {
            vSum0 = _mm_sub_epi8(vSum0, _mm_add_epi8(at(i), at(i + 16)));
            vSum1 = _mm_sub_epi8(vSum1, _mm_add_epi8(at(i + 32), at(i + 48)));
        }
        const __m128i vZero = _mm_setzero_si128();
        const __m128i vFold = _mm_add_epi64(_mm_sad_epu8(vSum0, vZero), _mm_sad_epu8(vSum1, vZero));
        nCount += static_cast<size_t>(_mm_cvtsi128_si32(vFold)) +
                  static_cast<size_t>(_mm_extract_epi16(vFold, 4));
    }
#endif
    for (; i < n; ++i)
        nCount += p[i] == '\n' || (p[i] == '\r' && (i + 1 == nAvail || p[i + 1] != '\n'));
    return nCount;
}

}  // namespace

vorn::CPlaceCounter::CPlaceCounter(const char* p, size_t n)
    : m_p(p), m_n(n), m_bUtf8(SystemCodePageIsUtf8()) {}

void vorn::CPlaceCounter::Advance(size_t nTo) {
    if (nTo <= m_nAt) return;
    // The lines that end in [m_nAt, nTo): each LF and each CR without an LF behind it, so
    // the byte at nTo is looked at (none at the end of the text).
    const char* p = m_p + m_nAt;
    const size_t n = nTo - m_nAt;
    const size_t nAvail = m_n - m_nAt;
    const bool bCr = memchr(p, '\r', n) != nullptr;
    m_nEnded += static_cast<long>(bCr ? CountLineEnds(p, n, nAvail) : CountByte(p, n, '\n'));
    // The line of nTo starts behind the last of them.
    const char* pLine = static_cast<const char*>(memrchr(p, '\n', n));
    if (pLine) ++pLine;
    for (size_t nLeft = n; bCr && nLeft;) {
        const char* q = static_cast<const char*>(memrchr(p, '\r', nLeft));
        if (!q || (pLine && q < pLine)) break;
        const size_t nNext = static_cast<size_t>(q - m_p) + 1;
        if (nNext == m_n || m_p[nNext] != '\n') {
            pLine = q + 1;
            break;
        }
        nLeft = static_cast<size_t>(q - p);
    }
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
