// A node value from the raw text of a tag file, for the library's own loading.
#pragma once

#include <cstddef>
#include <string>

#include <vorntag/VornBase.h>

namespace vorn {

// Writes p[0..n) (no NUL inside) trimmed as VornBpTrimString does for eMode, then with the
// entities decoded as PreEntConv does, to pOut (room for n bytes) in one pass; returns the
// length written.
size_t DecodeLoadedValue(char* pOut, const char* p, size_t n, VNBP_TRIM_MODE eMode);

}  // namespace vorn
