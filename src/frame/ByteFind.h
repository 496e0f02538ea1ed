// Finding one byte in the short spans of markup (a tag, the blanks and text between tags), and
// comparing and copying short spans such as names and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

// The first ch in [p, pEnd), or null. Most spans are short: their first bytes are looked
// through here, the rest of a long one by the C library.
inline const char* FindByte(const char* p, const char* pEnd, char ch) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(ch);
    for (int nBlock = 0; nBlock < 8 && pEnd - p >= 16; ++nBlock, p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned nMask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
        if (nMask) return p + __builtin_ctz(nMask);
    }
#endif
    if (pEnd - p < 16) {
        for (; p < pEnd; ++p)
            if (*p == ch) return p;
        return nullptr;
    }
    return static_cast<const char*>(memchr(p, ch, static_cast<size_t>(pEnd - p)));
}

// FindByte(p, pEnd, ch), noting in bOther whether other stands before the ch found (anywhere
// in the span when there is none); bOther is set, never cleared. The text of an element is
// looked through once for its end and for what it may need decoded: the first of either byte
// is looked for, and once an other is met only ch is.
inline const char* FindByteNoting(const char* p, const char* pEnd, char ch, char other,
                                  bool& bOther) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(ch);
    const __m128i noted = _mm_set1_epi8(other);
    for (int nBlock = 0; nBlock < 8 && pEnd - p >= 16; ++nBlock, p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned nMask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, needle), _mm_cmpeq_epi8(bytes, noted))));
        if (nMask) {
            const char* q = p + __builtin_ctz(nMask);
            if (*q == ch) return q;
            bOther = true;
            return FindByte(q + 1, pEnd, ch);
        }
    }
#endif
    if (pEnd - p < 16) {
        for (; p < pEnd; ++p) {
            if (*p == ch) return p;
            if (*p == other) bOther = true;
        }
        return nullptr;
    }
    const char* q = static_cast<const char*>(memchr(p, ch, static_cast<size_t>(pEnd - p)));
    if (!bOther && memchr(p, other, static_cast<size_t>((q ? q : pEnd) - p))) bOther = true;
    return q;
}

// The first byte in [p, pEnd) that is a or b, or null; for the quoted values of a tag, where
// the end of the tag stops the search as well.
inline const char* FindEitherByte(const char* p, const char* pEnd, char a, char b) {
#if defined(__SSE2__)
    const __m128i needleA = _mm_set1_epi8(a);
    const __m128i needleB = _mm_set1_epi8(b);
    for (; pEnd - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, needleA), _mm_cmpeq_epi8(bytes, needleB));
        const unsigned nMask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (nMask) return p + __builtin_ctz(nMask);
    }
#endif
    for (; p < pEnd; ++p)
        if (*p == a || *p == b) return p;
    return nullptr;
}

// The position of the first ch in s at or after nFrom, or npos.
inline size_t FindByteAt(std::string_view s, char ch, size_t nFrom) {
    if (nFrom >= s.size()) return std::string_view::npos;
    const char* q = FindByte(s.data() + nFrom, s.data() + s.size(), ch);
    return q ? static_cast<size_t>(q - s.data()) : std::string_view::npos;
}

// The first and the last word W of a span of at least sizeof(W) bytes, which overlap when it is
// shorter than two words.
template <typename W>
inline void SpanEnds(const char* p, size_t n, W& first, W& last) {
    memcpy(&first, p, sizeof(W));
    memcpy(&last, p + n - sizeof(W), sizeof(W));
}

template <typename W>
inline bool SameEnds(const char* a, const char* b, size_t n) {
    W x, u, y, v;
    SpanEnds(a, n, x, u);
    SpanEnds(b, n, y, v);
    return ((x ^ y) | (u ^ v)) == 0;
}

template <typename W>
inline void CopyEnds(char* pOut, const char* p, size_t n) {
    W x, u;
    SpanEnds(p, n, x, u);
    memcpy(pOut, &x, sizeof(W));
    memcpy(pOut + n - sizeof(W), &u, sizeof(W));
}

// Whether a[0..n) and b[0..n) hold the same bytes. A name is short: compared in two
// overlapping words instead of a call, the lengths of most names asked for first.
__attribute__((always_inline)) inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n - 4 < 4) return SameEnds<uint32_t>(a, b, n);
    if (n < 4) return n == 0 || (a[0] == b[0] && a[n - 1] == b[n - 1] && a[n / 2] == b[n / 2]);
    if (n <= 16) return SameEnds<uint64_t>(a, b, n);
    return memcmp(a, b, n) == 0;
}

// SameBytes(a, b, n) where the bytes from a and from b up to pEnd may be read: a short span
// in one compare of a block, where 16 bytes stand behind both.
inline bool SameBytesIn(const char* a, const char* b, size_t n, const char* pEnd) {
#if defined(__SSE2__)
    if (n <= 16 && pEnd - a >= 16 && pEnd - b >= 16) {
        const unsigned nSame = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
        return (~nSame & ((1u << n) - 1)) == 0;
    }
#endif
    return SameBytes(a, b, n);
}

// Copies p[0..16) to pOut.
inline void Copy16(char* pOut, const char* p) {
    char ab[16];
    memcpy(ab, p, 16);
    memcpy(pOut, ab, 16);
}

// memcpy(pOut, p, n), returning pOut + n: short spans in overlapping word moves, up to 128
// bytes in moves of 16, instead of a call (an inlined memcpy of a bounded length becomes a
// string move, slow to start).
inline char* CopyBytes(char* pOut, const char* p, size_t n) {
    // Most names and values are short: their lengths are asked for first.
    if (n <= 16) {
        if (n >= 8) {
            CopyEnds<uint64_t>(pOut, p, n);
        } else if (n >= 4) {
            CopyEnds<uint32_t>(pOut, p, n);
        } else if (n > 0) {
            pOut[0] = p[0];
            pOut[n / 2] = p[n / 2];
            pOut[n - 1] = p[n - 1];
        }
    } else if (n <= 128) {
        for (size_t i = 16; i < n; i += 16) Copy16(pOut + i - 16, p + i - 16);
        Copy16(pOut + n - 16, p + n - 16);
    } else {
        memcpy(pOut, p, n);
    }
    return pOut + n;
}

inline bool SameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

}  // namespace vorn
