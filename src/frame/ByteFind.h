// Finding one byte in the short spans of markup (a tag, the blanks and text between tags).
#pragma once

#include <cstddef>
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
    return static_cast<const char*>(memchr(p, ch, static_cast<size_t>(pEnd - p)));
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

}  // namespace vorn
