// The place of a byte in a multibyte text as a reader of the text sees it: line and column.
#pragma once

#include <cstddef>

namespace vorn {

// Line and column (both from 1) of byte nOffset of the system code page text p. Lines end at
// LF, CR LF and a lone CR; a column is one character of the code page (an ill-formed
// sequence of a UTF-8 code page counts as one per maximal subpart, as conversion replaces
// it). Costs one pass over the text up to the byte.
void FindInputPlace(const char* p, size_t nOffset, long& nLine, long& nColumn);

}  // namespace vorn
