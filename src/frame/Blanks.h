// The white space of the markup: the ASCII set that trimming removes (space, tab, CR, LF,
// vertical tab, form feed). Every part of the library tests blanks through this one function.
#pragma once

namespace vorn {

inline bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

}  // namespace vorn
