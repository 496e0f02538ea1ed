// The white space of the markup: the ASCII set that trimming removes (space, tab, CR, LF,
// vertical tab, form feed). Every part of the library tests blanks through this one function.
#pragma once

#include <vorntag/VornBase.h>

namespace vorn {

// One look-up per byte instead of a chain of compares.
struct BlankBytes {
    bool ab[256];
    constexpr BlankBytes() : ab() {
        for (unsigned char ch : {' ', '\t', '\n', '\r', '\v', '\f'}) ab[ch] = true;
    }
};
inline constexpr BlankBytes kBlankBytes;

inline bool IsBlank(char ch) {
    return kBlankBytes.ab[static_cast<unsigned char>(ch)];
}

// Narrows [pBegin, pEnd) by the trim mode: blanks off the left for LEFT and BOTH, off the
// right for RIGHT and BOTH; any other mode leaves the range as it is.
inline void TrimBounds(const char*& pBegin, const char*& pEnd, VNBP_TRIM_MODE eMode) {
    if (eMode == VNBP_TRIM_LEFT || eMode == VNBP_TRIM_BOTH)
        while (pBegin < pEnd && IsBlank(*pBegin)) ++pBegin;
    if (eMode == VNBP_TRIM_RIGHT || eMode == VNBP_TRIM_BOTH)
        while (pEnd > pBegin && IsBlank(pEnd[-1])) --pEnd;
}

}  // namespace vorn
