// A node value from the raw text of a tag file, for the library's own loading.
#pragma once

#include <cstddef>
#include <string>

#include <vorntag/VornBase.h>

#include "frame/Blanks.h"
#include "frame/ByteFind.h"

namespace vorn {

// Whether p[0..n) is its own value as a node's text: no trim mode changes it (no blank at
// either end) and nothing in it is decoded (bAmpersand: an ampersand stands in the bytes).
// Most values are, and are copied as they stand.
inline bool IsValueAsItStands(const char* p, size_t n, bool bAmpersand) {
    return n != 0 && !bAmpersand && !IsBlank(p[0]) && !IsBlank(p[n - 1]);
}

// Writes p[0..n) (no NUL inside) trimmed as VornBpTrimString does for eMode, then with the
// entities decoded as PreEntConv does, to pOut (room for n bytes) in one pass; returns the
// length written. For a value that does not stand as it is.
size_t DecodeLoadedValueApart(char* pOut, const char* p, size_t n, VNBP_TRIM_MODE eMode);

}  // namespace vorn
