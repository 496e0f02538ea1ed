// A node value from the raw text of a tag file, for the library's own loading.
#pragma once

#include <cstddef>
#include <string>

#include <vorntag/VornBase.h>

#include "frame/Blanks.h"
#include "frame/ByteFind.h"

namespace vorn {

// DecodeKnownValue for a value with a blank at an end or an ampersand inside.
size_t DecodeLoadedValueApart(char* pOut, const char* p, size_t n, VNBP_TRIM_MODE eMode);

// Writes p[0..n) (no NUL inside) trimmed as VornBpTrimString does for eMode, then with the
// entities decoded as PreEntConv does, to pOut (room for n bytes) in one pass; returns the
// length written. bAmpersand tells whether an ampersand stands in the bytes.
inline size_t DecodeKnownValue(char* pOut, const char* p, size_t n, VNBP_TRIM_MODE eMode,
                               bool bAmpersand) {
    // Most values have neither: no trim mode changes them, and they are copied as they stand.
    if (n == 0 || bAmpersand || IsBlank(p[0]) || IsBlank(p[n - 1]))
        return DecodeLoadedValueApart(pOut, p, n, eMode);
    CopyBytes(pOut, p, n);
    return n;
}

}  // namespace vorn
