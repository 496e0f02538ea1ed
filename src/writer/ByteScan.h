// Word-at-a-time tests and copies for the short texts of a tree (names, attribute values),
// which never read outside the text they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/ByteFind.h"
#include "tree/Entities.h"

namespace vorn {
namespace scan {

inline uint64_t Load8(const char* p) {
    uint64_t x;
    memcpy(&x, p, sizeof x);
    return x;
}

inline uint32_t Load4(const char* p) {
    uint32_t x;
    memcpy(&x, p, sizeof x);
    return x;
}

const uint64_t kOnes = 0x0101010101010101ULL;
const uint64_t kHighs = 0x8080808080808080ULL;

// Nonzero exactly when one of the 8 bytes is 0.
inline uint64_t ZeroIn(uint64_t x) {
    return (x - kOnes) & ~x & kHighs;
}

inline uint64_t ByteIn(uint64_t x, unsigned char ch) {
    return ZeroIn(x ^ (ch * kOnes));
}

// Each test also takes 16 bytes at once, where the machine has SSE2: the lanes of the bytes it
// looks for are set.
struct HasZero {
    bool operator()(uint64_t x) const { return ZeroIn(x) != 0; }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        return _mm_cmpeq_epi8(v, _mm_setzero_si128());
    }
#endif
};

// One of the bytes Cs (zero among them, where given).
template <char... Cs>
struct HasAnyOf {
    bool operator()(uint64_t x) const {
        return ((ByteIn(x, static_cast<unsigned char>(Cs))) | ...) != 0;
    }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        __m128i m = _mm_setzero_si128();
        ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
        return m;
    }
#endif
};

// A byte below 0x40, where every byte that means something to the markup lies (some others
// are reported too: a quick first look).
struct HasBelow40 {
    bool operator()(uint64_t x) const { return ((x - 0x40 * kOnes) & ~x & kHighs) != 0; }
#if defined(__SSE2__)
    __m128i operator()(__m128i v) const {
        return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x3F)), v);
    }
#endif
};

// A byte that a value cannot keep as it is: zero (its end as a C string) or a character of the
// entity table. The table's & and ' differ in bit 0 only, < and > in bit 1 only, so three
// comparisons find all five; IsValueStop checks that against the table.
struct HasValueStop {
    __attribute__((always_inline)) bool operator()(uint64_t x) const {
        return (ZeroIn(x) | ByteIn(x, '"') | ByteIn(x | kOnes, '\'') |
                ByteIn(x | 2 * kOnes, '>')) != 0;
    }
#if defined(__SSE2__)
    __attribute__((always_inline)) __m128i operator()(__m128i v) const {
        const __m128i v1 = _mm_or_si128(v, _mm_set1_epi8(1));
        const __m128i v2 = _mm_or_si128(v, _mm_set1_epi8(2));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8('\'')),
                                         _mm_cmpeq_epi8(v2, _mm_set1_epi8('>'))),
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                         _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    }
#endif
};

constexpr bool IsValueStopByTest(unsigned char ch) {
    return ch == 0 || ch == '"' || (ch | 1) == '\'' || (ch | 2) == '>';
}

constexpr bool TestMatchesEntityTable() {
    for (int ch = 0; ch < 256; ++ch) {
        const bool bEntity = ch != 0 && kEntityIndex.anEntity[ch] != 0;
        if (IsValueStopByTest(static_cast<unsigned char>(ch)) != (ch == 0 || bEntity)) return false;
    }
    return true;
}
static_assert(TestMatchesEntityTable(), "the value scan must stop at the entity table's bytes");

// Whether test finds its byte in p[0..n). Every byte is seen in some word or vector; short
// texts are padded with 'A', which no test looks for.
template <class Test>
__attribute__((always_inline)) inline bool AnyIn(const char* p, size_t n, Test test) {
#if defined(__SSE2__)
    if (n >= 16) {
        const auto at = [p, test](size_t i) {
            return _mm_movemask_epi8(
                       test(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) != 0;
        };
        for (size_t i = 0; i + 16 < n; i += 16)
            if (at(i)) return true;
        return at(n - 16);
    }
#endif
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (test(Load8(p + i))) return true;
        return test(Load8(p + n - 8));
    }
    if (n >= 4) return test(Load4(p) | static_cast<uint64_t>(Load4(p + n - 4)) << 32);
    if (n == 0) return false;
    const uint64_t x = ('A' * kOnes) << 24 | static_cast<unsigned char>(p[0]) |
                       static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
                       static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    return test(x);
}

}  // namespace scan
}  // namespace vorn
