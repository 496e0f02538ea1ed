// The pieces of UTF-8 and UTF-16 handling that every conversion loop shares: decoding one UTF-8
// sequence by the Unicode rules, surrogate tests, writing one code point as UTF-8 and the
// word-at-a-time ASCII tests of the fast paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

}  // namespace utf
}  // namespace vorn
