// Counting lines and characters up to the place of a load fault.
#include "reader/InputPlace.h"

#include <algorithm>
#include <cstdint>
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

#if defined(__SSE2__)
// The lanes that at(k) sets, for the 16-byte vectors at k of the whole 64-byte rounds from i
// below n, counted; i moves behind the last round.
template <typename At>
size_t CountInRounds(size_t n, size_t& i, At at) {
    size_t nCount = 0;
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
    return nCount;
}
#endif

// How many bytes are ch in p[0..n): counted 16 at a time, as a text of many short lines would
// cost a call per line found.
size_t CountByte(const char* p, size_t n, char ch) {
    size_t nCount = 0, i = 0;
#if defined(__SSE2__)
    const __m128i vCh = _mm_set1_epi8(ch);
    auto at = [&](size_t k) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), vCh);
    };
    nCount += CountInRounds(n, i, at);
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
    nCount += CountInRounds(nBlocks, i, at);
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

#if defined(__SSE2__)
// How many of the 16 bits of n are set.
inline unsigned Bits16(unsigned n) {
    n -= (n >> 1) & 0x5555u;
    n = (n & 0x3333u) + ((n >> 2) & 0x3333u);
    n = (n + (n >> 4)) & 0x0F0Fu;
    return (n + (n >> 8)) & 0x1Fu;
}

// The lanes of v at or above ch (unsigned).
inline __m128i AtLeast(__m128i v, unsigned char ch) {
    return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(ch))), v);
}

// The characters that start in the 16 bytes of UTF-8 at s, a character's start, while they
// are well-formed: counted into nChars, and the bytes taken returned (up to the start of a
// character that runs on behind them). bBroken: a byte that is not stops the count before
// the character it is in, as its maximal subparts are stepped one by one.
size_t Utf8Chars16(const unsigned char* s, long& nChars, bool& bBroken) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (_mm_movemask_epi8(v) == 0) {
        nChars += 16;
        return 16;
    }
    const __m128i v2 = AtLeast(v, 0xC0), v3 = AtLeast(v, 0xE0), v4 = AtLeast(v, 0xF0);
    const __m128i vCont = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));  // 80..BF
    // Each lead byte has its continuation bytes right behind it, and no other byte is one.
    const __m128i vWanted = _mm_or_si128(
        _mm_slli_si128(v2, 1), _mm_or_si128(_mm_slli_si128(v3, 2), _mm_slli_si128(v4, 3)));
    __m128i vBad = _mm_xor_si128(vCont, vWanted);
    // C0, C1 and F5..FF start nothing.
    vBad =
        _mm_or_si128(vBad, _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))),
                                          _mm_set1_epi8(static_cast<char>(0xC0))));
    vBad = _mm_or_si128(vBad, AtLeast(v, 0xF5));
    // The second bytes of E0, ED, F0 and F4 have a narrower range: no overlong form, no
    // surrogate, nothing above U+10FFFF.
    const __m128i vPrev = _mm_slli_si128(v, 1);
    const __m128i vBelowA0 = _mm_cmplt_epi8(v, _mm_set1_epi8(-96));   // 80..9F
    const __m128i vBelow90 = _mm_cmplt_epi8(v, _mm_set1_epi8(-112));  // 80..8F
    auto after = [&](unsigned char ch) {
        return _mm_cmpeq_epi8(vPrev, _mm_set1_epi8(static_cast<char>(ch)));
    };
    vBad = _mm_or_si128(vBad, _mm_and_si128(after(0xE0), vBelowA0));
    vBad = _mm_or_si128(vBad, _mm_andnot_si128(vBelowA0, after(0xED)));
    vBad = _mm_or_si128(vBad, _mm_and_si128(after(0xF0), vBelow90));
    vBad = _mm_or_si128(vBad, _mm_andnot_si128(vBelow90, after(0xF4)));
    const unsigned nConts = static_cast<unsigned>(_mm_movemask_epi8(vCont));
    const unsigned nBad = static_cast<unsigned>(_mm_movemask_epi8(vBad));
    unsigned nTaken;
    if (nBad) {
        // Up to the start of the character before the first bad byte: the characters before
        // it end before it, or it would be no continuation byte where one is wanted.
        bBroken = true;
        const unsigned nStarts = ~nConts & ((1u << __builtin_ctz(nBad)) - 1);
        if (!nStarts) return 0;
        nTaken = 31u - static_cast<unsigned>(__builtin_clz(nStarts));
    } else {
        // A character that starts in the last three bytes and runs on is left to the next
        // bytes.
        const unsigned nOn = (static_cast<unsigned>(_mm_movemask_epi8(v2)) & 0x8000u) |
                             (static_cast<unsigned>(_mm_movemask_epi8(v3)) & 0x4000u) |
                             (static_cast<unsigned>(_mm_movemask_epi8(v4)) & 0x2000u);
        nTaken = nOn ? static_cast<unsigned>(__builtin_ctz(nOn)) : 16u;
    }
    nChars += static_cast<long>(nTaken - Bits16(nConts & ((1u << nTaken) - 1)));
    return nTaken;
}

// How many of the bits of n are set.
inline unsigned Bits64(uint64_t n) {
    n -= (n >> 1) & 0x5555555555555555u;
    n = (n & 0x3333333333333333u) + ((n >> 2) & 0x3333333333333333u);
    n = (n + (n >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((n * 0x0101010101010101u) >> 56);
}

// The lead bytes of the system code page as one or two ranges above ASCII (first and last
// of each; one range given twice), as the double-byte code pages have them; false for any
// other set, and for none.
bool FindLeadRanges(unsigned char* abRanges) {
    unsigned char abRuns[4] = {};
    int nRuns = 0;
    for (unsigned ch = 0; ch < 256; ++ch) {
        if (!vorn::IsLeadByte(static_cast<unsigned char>(ch))) continue;
        if (ch < 0x80) return false;
        if (nRuns == 0 || ch != abRuns[2 * nRuns - 1] + 1u) {
            if (nRuns == 2) return false;
            abRuns[2 * nRuns] = static_cast<unsigned char>(ch);
            ++nRuns;
        }
        abRuns[2 * nRuns - 1] = static_cast<unsigned char>(ch);
    }
    if (nRuns == 0) return false;
    if (nRuns == 1) {
        abRuns[2] = abRuns[0];
        abRuns[3] = abRuns[1];
    }
    std::memcpy(abRanges, abRuns, sizeof abRuns);
    return true;
}

// The lead bytes of a double-byte code page, two ranges above ASCII: a byte b is one when
// b - first is at most the span of one of them.
struct LeadRanges {
    __m128i vFirst0, vSpan0, vFirst1, vSpan1;
    explicit LeadRanges(const unsigned char* abLeads)
        : vFirst0(_mm_set1_epi8(static_cast<char>(abLeads[0]))),
          vSpan0(_mm_set1_epi8(static_cast<char>(abLeads[1] - abLeads[0]))),
          vFirst1(_mm_set1_epi8(static_cast<char>(abLeads[2]))),
          vSpan1(_mm_set1_epi8(static_cast<char>(abLeads[3] - abLeads[2]))) {}
    __m128i Of(__m128i v) const {
        const __m128i v0 = _mm_sub_epi8(v, vFirst0), v1 = _mm_sub_epi8(v, vFirst1);
        return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v0, vSpan0), v0),
                            _mm_cmpeq_epi8(_mm_min_epu8(v1, vSpan1), v1));
    }
};

// The same for the 64 bytes at s of a double-byte code page with those lead bytes; without
// them (nullptr), only 64 ASCII bytes are taken, and others are broken. A lead byte takes
// the byte behind it, but a NUL (CharLength).
size_t DbcsChars64(const unsigned char* s, const LeadRanges* pLeads, long& nChars, bool& bBroken) {
    __m128i av[4];
    for (int k = 0; k < 4; ++k)
        av[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(av[0], av[1]), _mm_or_si128(av[2], av[3]))) ==
        0) {
        nChars += 64;
        return 64;
    }
    if (!pLeads) {
        bBroken = true;
        return 0;
    }
    uint64_t nLead = 0, nNul = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = av[k];
        const __m128i vLead = pLeads->Of(v);
        nLead |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(vLead))) << (16 * k);
        nNul |= static_cast<uint64_t>(static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))))
                << (16 * k);
    }
    // The lead bytes that take the byte behind them, if each starts a character: in each run
    // of them from a character's start, the first, third and so on do (the others are trail
    // bytes). Adding the first bit of each run that starts at an even lane carries through it,
    // which tells the runs that start at even lanes from those at odd lanes.
    const uint64_t kEven = 0x5555555555555555u;
    nLead &= ~(nNul >> 1);
    const uint64_t nFirst = nLead & ~(nLead << 1);
    const uint64_t nCarried = nLead + (nFirst & kEven);
    const uint64_t nPairs = (nLead & ~nCarried & kEven) | (nLead & nCarried & ~kEven);
    // A pair that starts in the last byte is left to the next bytes.
    const unsigned nTaken = (nPairs >> 63) ? 63u : 64u;
    nChars += static_cast<long>(nTaken - Bits64(nPairs & ~(uint64_t{1} << 63)));
    return nTaken;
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
    // The characters of the line up to nTo, one pass from where the count stood: 16 bytes at
    // a time where they are plain, else one character after the other.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_p) + m_nCharAt;
    const unsigned char* const pTo = reinterpret_cast<const unsigned char*>(m_p) + nTo;
    const unsigned char* const pEnd = reinterpret_cast<const unsigned char*>(m_p) + m_n;
    long nChars = m_nChars;
#if defined(__SSE2__)
    unsigned char abLeads[4] = {};
    const bool bLeadsFit = !m_bUtf8 && pTo - s >= 64 && FindLeadRanges(abLeads);
    const LeadRanges leads(abLeads);
    const LeadRanges* const pLeads = bLeadsFit ? &leads : nullptr;
#endif
    // Where bytes that are not plain stopped a count of many, the characters up to here are
    // stepped one by one (an ASCII run at a time).
    const unsigned char* pStepTo = s;
    size_t nStepBy = 32;
    while (s < pTo) {
#if defined(__SSE2__)
        if (s >= pStepTo) {
            const unsigned char* const pFrom = s;
            bool bBroken = false;
            if (m_bUtf8) {
                while (!bBroken && pTo - s >= 16) s += Utf8Chars16(s, nChars, bBroken);
            } else {
                while (!bBroken && pTo - s >= 64) s += DbcsChars64(s, pLeads, nChars, bBroken);
            }
            // What is left is too short for another count of many, or follows a broken byte:
            // the more of those come close together, the longer the bytes are stepped.
            if (!bBroken) {
                pStepTo = pTo;
            } else {
                nStepBy = s - pFrom >= 64 ? 64 : std::min<size_t>(2 * nStepBy, 4096);
                pStepTo = s + nStepBy;
            }
            continue;
        }
#endif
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
