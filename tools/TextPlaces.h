// Lines and columns of byte offsets in a text, counted as the library counts them for its
// load errors: lines end at LF, at CR LF and at a lone CR; a column is one character (a
// double-byte Shift-JIS character, one UTF-8 sequence, one invalid sequence) counted from 1.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorntool {

struct STextPlace {
    size_t nLine = 0;    // from 1
    size_t nColumn = 0;  // from 1
};

class CTextPlaces {
  public:
    // The text is Shift-JIS (bSjis) or UTF-8, without its byte-order mark; it must outlive this.
    CTextPlaces(const std::string& strText, bool bSjis) : m_strText(strText), m_bSjis(bSjis) {}

    STextPlace At(size_t nOffset) const;
    // "LINE:COL".
    std::string Format(size_t nOffset) const;

  private:
    void IndexLines() const;

    const std::string& m_strText;
    bool m_bSjis;
    // Offsets at which the lines after the first begin; made on first use.
    mutable std::vector<size_t> m_lineStarts;
    mutable bool m_bIndexed = false;
};

// The length of the character at p (n bytes left, n > 0): 2 for a Shift-JIS lead byte with a
// trail byte behind it, for UTF-8 the length of a well-formed sequence or of the longest start
// of one (at least 1).
size_t CharLength(const char* p, size_t n, bool bSjis);

}  // namespace vorntool
