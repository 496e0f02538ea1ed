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
// at a time where the text goes on that far. Every byte that ends a name lies below '@', so a
// block is looked through only at its bytes below '@' (in most names, the one that ends it).
inline const char* SkipSimpleName(const char* p, const char* pEnd) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x3F);
    for (; pEnd - p >= 16; p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned nMask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, below), b)));
        for (; nMask; nMask &= nMask - 1) {
            const int i = __builtin_ctz(nMask);
            if (!IsSimpleNameByte(p[i])) return p + i;
        }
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
