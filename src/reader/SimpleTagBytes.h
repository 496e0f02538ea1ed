// The bytes of the common tag shape that both one-pass readings of a tag share: what may
// stand in a name, and the blanks between attributes.
#pragma once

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

// The end of the name bytes from p, stopping at pEnd.
inline const char* SkipSimpleName(const char* p, const char* pEnd) {
    while (p < pEnd && IsSimpleNameByte(*p)) ++p;
    return p;
}

inline const char* SkipBlanksTo(const char* p, const char* pEnd) {
    while (p < pEnd && IsBlank(*p)) ++p;
    return p;
}

}  // namespace vorn
