// The bytes of the common tag shape that both one-pass readings of a tag share: what may
// stand in a name, and the blanks between attributes.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/Blanks.h"

namespace vorn {

// Bytes of a name in a simple tag: anything but the blanks and the bytes that carry meaning
// in a tag. A name holding one of these takes the general way, whose rules cover it.
struct SimpleNameBytes {
    bool ab[256];
    constexpr SimpleNameBytes() : ab() {
        for (int i = 0; i < 256; ++i) ab[i] = true;
        for (unsigned char ch : {' ', '\t', '\r', '\n', '\v', '\f', '<', '>', '/', '?', '"', '='})
            ab[ch] = false;
    }
};
inline constexpr SimpleNameBytes kSimpleNameBytes;

inline bool IsSimpleNameByte(char ch) {
    return kSimpleNameBytes.ab[static_cast<unsigned char>(ch)];
}

// The end of the name bytes from p, stopping at pEnd. Names are short: a block of 16 bytes
// at a time, without a branch per byte, where the text goes on that far.
inline const char* SkipSimpleName(const char* p, const char* pEnd) {
#if defined(__SSE2__)
    for (; pEnd - p >= 16; p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The bytes that are not name bytes: '\t' to '\r', ' ', '"', '/' and '<' to '?'.
        const __m128i x = _mm_sub_epi8(b, _mm_set1_epi8(9));
        __m128i stop = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(4)), x);
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(b, _mm_set1_epi8(' ')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(b, _mm_set1_epi8('"')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(b, _mm_set1_epi8('/')));
        stop = _mm_or_si128(
            stop, _mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8('\xFC')), _mm_set1_epi8('<')));
        const unsigned nMask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (nMask) return p + __builtin_ctz(nMask);
    }
#endif
    while (p < pEnd && IsSimpleNameByte(*p)) ++p;
    return p;
}

inline const char* SkipBlanksTo(const char* p, const char* pEnd) {
    while (p < pEnd && IsBlank(*p)) ++p;
    return p;
}

}  // namespace vorn
