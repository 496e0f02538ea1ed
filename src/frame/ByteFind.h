// Finding one byte in the short spans of markup (a tag, the blanks and text between tags).
#pragma once

#include <cstring>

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

}  // namespace vorn
