// The white space of the markup: the ASCII set that trimming removes (space, tab, CR, LF,
// vertical tab, form feed). Every part of the library tests blanks through this one function.
#pragma once

#include <vorntag/VornBase.h>

namespace vorn {

inline bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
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
