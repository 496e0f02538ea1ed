// The pieces of UTF-8 and UTF-16 handling that every conversion loop shares: decoding one UTF-8
// sequence by the Unicode rules, surrogate tests, writing one code point as UTF-8 and the
// word-at-a-time ASCII tests of the fast paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {
namespace utf {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char32_t kIllFormed = 0xFFFFFFFF;

// Length of the well-formed sequence at p (1..4) with its code point in cp; or, when ill-formed,
// the length of its maximal subpart (at least 1, the offending byte excluded) with cp = kIllFormed.
inline size_t DecodeUtf8(const unsigned char* p, size_t nAvail, char32_t& cp) {
    const unsigned c = p[0];
    size_t nTrail;
    unsigned lo = 0x80, hi = 0xBF;  // range of the first trail byte (Unicode Table 3-7)
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c < 0xC2) {
        cp = kIllFormed;
        return 1;
    } else if (c < 0xE0) {
        nTrail = 1;
        cp = c & 0x1F;
    } else if (c < 0xF0) {
        nTrail = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c < 0xF5) {
        nTrail = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        cp = kIllFormed;
        return 1;
    }
    size_t i = 1;
    for (; i <= nTrail; ++i) {
        if (i >= nAvail || p[i] < lo || p[i] > hi) {
            cp = kIllFormed;
            return i;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return i;
}

inline bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
inline bool IsSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Writes a code point of at least U+0080 as UTF-8.
inline char* PutUtf8(char32_t cp, char* d) {
    if (cp < 0x800) {
        *d++ = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (cp >> 12));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (cp >> 18));
        *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    return d;
}

inline bool Ascii8(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
}

inline bool Ascii4(const char16_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0xFF80FF80FF80FF80ULL) == 0;
}

// How many of p[0..16) from the first are ASCII (nothing stored).
inline size_t AsciiPrefix16(const unsigned char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned nHigh = static_cast<unsigned>(_mm_movemask_epi8(v));
    return nHigh == 0 ? 16 : static_cast<size_t>(__builtin_ctz(nHigh));
#else
    size_t i = 0;
    while (i < 16 && p[i] < 0x80) ++i;
    return i;
#endif
}

// The ASCII run helpers below store a whole group of units at d, ASCII or not, and return how
// many of them from the first are ASCII: the caller keeps that many and needs room for the
// group. SSE2 is always there on x86-64; elsewhere the plain loops stand in.

// Copies p[0..16) to d.
inline size_t CopyAscii16(const unsigned char* p, char* d) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    const unsigned nHigh = static_cast<unsigned>(_mm_movemask_epi8(v));
    return nHigh == 0 ? 16 : static_cast<size_t>(__builtin_ctz(nHigh));
#else
    std::memcpy(d, p, 16);
    size_t i = 0;
    while (i < 16 && p[i] < 0x80) ++i;
    return i;
#endif
}

// Widens p[0..16) into d[0..16).
inline size_t WidenAscii16(const unsigned char* p, char16_t* d) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i vZero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, vZero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, vZero));
    const unsigned nHigh = static_cast<unsigned>(_mm_movemask_epi8(v));
    return nHigh == 0 ? 16 : static_cast<size_t>(__builtin_ctz(nHigh));
#else
    for (int k = 0; k < 16; ++k) d[k] = p[k];
    size_t i = 0;
    while (i < 16 && p[i] < 0x80) ++i;
    return i;
#endif
}

// Narrows p[0..8) into d[0..8); a unit above U+00FF gives some byte that the caller drops.
inline size_t NarrowAscii8(const char16_t* p, char* d) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i vHigh = _mm_and_si128(v, _mm_set1_epi16(-0x80));  // bits 7..15 of each unit
    const unsigned nAscii = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(vHigh, _mm_setzero_si128())));  // 2 bits a unit
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
    return nAscii == 0xFFFF ? 8 : static_cast<size_t>(__builtin_ctz(~nAscii)) / 2;
#else
    for (int k = 0; k < 8; ++k) d[k] = static_cast<char>(p[k]);
    size_t i = 0;
    while (i < 8 && p[i] < 0x80) ++i;
    return i;
#endif
}

// Narrows p[0..16) into d[0..16), as NarrowAscii8 does.
inline size_t NarrowAscii16(const char16_t* p, char* d) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(a, b));
    // Adding 0x7F80 sets bit 15 of a unit above U+007F (saturating there), which the signed
    // narrowing keeps as bit 7 of its byte; an ASCII unit's byte stays below 0x80.
    const __m128i vLift = _mm_set1_epi16(0x7F80);
    const unsigned nHigh = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_adds_epu16(a, vLift), _mm_adds_epu16(b, vLift))));
    return nHigh == 0 ? 16 : static_cast<size_t>(__builtin_ctz(nHigh));
#else
    const size_t k = NarrowAscii8(p, d);
    return k < 8 ? k : 8 + NarrowAscii8(p + 8, d + 8);
#endif
}

// Of the units p[0..8): how many from the first, up to the last one that is not ASCII, come
// before any surrogate (0 when p[0] is one, which is then not ASCII).
inline size_t NonSurrogatesThroughLastNonAscii8(const char16_t* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i vAscii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x80)),  // bits 7..15
                                           _mm_setzero_si128());
    const __m128i vSurrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)),
                                               _mm_set1_epi16(static_cast<short>(0xD800)));
    const unsigned nBits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(vAscii, vSurrogate)));
    const unsigned nBefore = (1u << __builtin_ctz((nBits >> 8) | 0x100)) - 1;  // before a surrogate
    const unsigned nOther = ~nBits & nBefore;
    return nOther == 0 ? 0 : 32 - static_cast<size_t>(__builtin_clz(nOther));
#else
    size_t n = 0;
    for (size_t i = 0; i < 8 && !IsSurrogate(p[i]); ++i)
        if (p[i] >= 0x80) n = i + 1;
    return n;
#endif
}

// The ASCII run at s (s < pStop), copied 16 bytes at a time while 16 can be read before e; s
// stops at the first other unit, or at or behind pStop.
inline char* CopyAsciiRun(const unsigned char*& s, const unsigned char* pStop,
                          const unsigned char* e, char* d) {
    while (e - s >= 16) {
        const size_t k = CopyAscii16(s, d);
        s += k;
        d += k;
        if (k < 16 || s >= pStop) return d;
    }
    while (s < pStop && *s < 0x80) *d++ = static_cast<char>(*s++);
    return d;
}

// The same, widened to UTF-16.
inline char16_t* WidenAsciiRun(const unsigned char*& s, const unsigned char* pStop,
                               const unsigned char* e, char16_t* d) {
    while (e - s >= 16) {
        const size_t k = WidenAscii16(s, d);
        s += k;
        d += k;
        if (k < 16 || s >= pStop) return d;
    }
    while (s < pStop && *s < 0x80) *d++ = *s++;
    return d;
}

// The same from UTF-16, 16 units at a time, then 8.
inline char* NarrowAsciiRun(const char16_t*& s, const char16_t* pStop, const char16_t* e, char* d) {
    while (e - s >= 16) {
        const size_t k = NarrowAscii16(s, d);
        s += k;
        d += k;
        if (k < 16 || s >= pStop) return d;
    }
    while (e - s >= 8) {
        const size_t k = NarrowAscii8(s, d);
        s += k;
        d += k;
        if (k < 8 || s >= pStop) return d;
    }
    while (s < pStop && *s < 0x80) *d++ = static_cast<char>(*s++);
    return d;
}

// Four bytes from p, the first in the low bits.
inline uint32_t Load32Le(const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
}

// Whether the first three of the bytes in w (as Load32Le gives them) are a well-formed
// three-byte sequence (the bulk of CJK text), with its code point in cp.
inline bool ThreeByteUtf8(uint32_t w, char32_t& cp) {
    cp = (w & 0x0Fu) << 12 | (w & 0x3F00u) >> 2 | (w & 0x3F0000u) >> 16;
    const bool bShape = (w & 0xC0C0F0u) == 0x8080E0u;
    const bool bBad = (0x08000001u >> (cp >> 11)) & 1;  // overlong (0) or a surrogate (27)
    return bShape & !bBad;
}

// The length of the longest well-formed prefix of p[0..n): where DecodeUtf8 first meets an
// ill-formed sequence, or n.
inline size_t WellFormedUtf8Prefix(const unsigned char* p, size_t n) {
    const unsigned char* s = p;
    const unsigned char* const e = p + n;
    const unsigned char* const pFast = n >= 4 ? e - 3 : p;  // below it, four bytes can be read
    while (s < e) {
        if (*s < 0x80) {
            while (e - s >= 16) {
                const size_t k = AsciiPrefix16(s);
                s += k;
                if (k < 16) break;
            }
            while (s < e && *s < 0x80) ++s;
            if (s == e) break;
        }
        char32_t cp;
        while (s < pFast && ThreeByteUtf8(Load32Le(s), cp)) s += 3;
        if (s == e || *s < 0x80) continue;
        const size_t nLen = DecodeUtf8(s, static_cast<size_t>(e - s), cp);
        if (cp == kIllFormed) break;
        s += nLen;
    }
    return static_cast<size_t>(s - p);
}

}  // namespace utf
}  // namespace vorn
