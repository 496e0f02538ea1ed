// Counting lines and characters up to the place of a load fault.
#include "reader/InputPlace.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler builds a function for AVX2 and the machine says whether it has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define VORN_PLACE_AVX2 1
#include <immintrin.h>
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

// The line ends of p[0..n), 16 bytes a vector: one pass of 64 bytes a round over a text of
// CR LF, not one for the LF and one more for the CR.
size_t CountLineEnds16(const char* p, size_t n, size_t nAvail) {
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

#if defined(VORN_PLACE_AVX2)
// The line ends of the 32 bytes at p, read with the byte behind each.
__attribute__((target("avx2"))) inline __m256i LineEnds32(const char* p, __m256i vCr, __m256i vLf) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i vNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    return _mm256_or_si256(
        _mm256_cmpeq_epi8(v, vLf),
        _mm256_andnot_si256(_mm256_cmpeq_epi8(vNext, vLf), _mm256_cmpeq_epi8(v, vCr)));
}

// The same 32 bytes a vector, 128 a round; the rest as above.
__attribute__((target("avx2"))) size_t CountLineEnds32(const char* p, size_t n, size_t nAvail) {
    size_t nCount = 0, i = 0;
    const __m256i vCr = _mm256_set1_epi8('\r'), vLf = _mm256_set1_epi8('\n');
    const size_t nBlocks = std::min(n, nAvail - 1);
    while (nBlocks - i >= 128) {
        const size_t nRounds = std::min<size_t>((nBlocks - i) / 128, 127);
        __m256i vSum0 = _mm256_setzero_si256(), vSum1 = _mm256_setzero_si256();
        for (size_t k = 0; k < nRounds; ++k, i += 128) {
            vSum0 = _mm256_sub_epi8(vSum0, _mm256_add_epi8(LineEnds32(p + i, vCr, vLf),
                                                           LineEnds32(p + i + 32, vCr, vLf)));
            vSum1 = _mm256_sub_epi8(vSum1, _mm256_add_epi8(LineEnds32(p + i + 64, vCr, vLf),
                                                           LineEnds32(p + i + 96, vCr, vLf)));
        }
        const __m256i vZero = _mm256_setzero_si256();
        const __m256i vFold =
            _mm256_add_epi64(_mm256_sad_epu8(vSum0, vZero), _mm256_sad_epu8(vSum1, vZero));
        const __m128i vHalf =
            _mm_add_epi64(_mm256_castsi256_si128(vFold), _mm256_extracti128_si256(vFold, 1));
        nCount += static_cast<size_t>(_mm_cvtsi128_si64(vHalf)) +
                  static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(vHalf, vHalf)));
    }
    return nCount + CountLineEnds16(p + i, n - i, nAvail - i);
}
#endif

}  // namespace

bool vorn::place::LineEndsCountedWide() {
#if defined(VORN_PLACE_AVX2)
    static const bool bWide = __builtin_cpu_supports("avx2");
    return bWide;
#else
    return false;
#endif
}

size_t vorn::place::CountLineEnds(const char* p, size_t n, size_t nAvail) {
#if defined(VORN_PLACE_AVX2)
    if (LineEndsCountedWide()) return CountLineEnds32(p, n, nAvail);
#endif
    return CountLineEndsNarrow(p, n, nAvail);
}

size_t vorn::place::CountLineEndsNarrow(const char* p, size_t n, size_t nAvail) {
    // A text without CR has no line ends but its LF, which cost less to count.
    if (!memchr(p, '\r', n)) return CountByte(p, n, '\n');
    return CountLineEnds16(p, n, nAvail);
}

vorn::CPlaceCounter::CPlaceCounter(const char* p, size_t n)
    : m_p(p), m_n(n), m_bUtf8(SystemCodePageIsUtf8()) {}

void vorn::CPlaceCounter::Advance(size_t nTo) {
    if (nTo <= m_nAt) return;
    // The lines that end in [m_nAt, nTo): each LF and each CR without an LF behind it, so
    // the byte at nTo is looked at (none at the end of the text).
    const char* p = m_p + m_nAt;
    const size_t n = nTo - m_nAt;
    const size_t nAvail = m_n - m_nAt;
    m_nEnded += static_cast<long>(place::CountLineEnds(p, n, nAvail));
    // The line of nTo starts behind the last of them: behind its last LF, or behind a lone CR
    // after that LF. Every CR there has a byte behind it that is no LF but the one at nTo.
    const char* pLine = static_cast<const char*>(memrchr(p, '\n', n));
    if (pLine) ++pLine;
    const char* const pFrom = pLine ? pLine : p;
    for (size_t nLeft = static_cast<size_t>(m_p + nTo - pFrom); nLeft;) {
        const char* q = static_cast<const char*>(memrchr(pFrom, '\r', nLeft));
        if (!q) break;
        const size_t nNext = static_cast<size_t>(q - m_p) + 1;
        if (nNext == m_n || m_p[nNext] != '\n') {
            pLine = q + 1;
            break;
        }
        nLeft = static_cast<size_t>(q - pFrom);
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
