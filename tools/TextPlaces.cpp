// Line and column counting over the bytes of a text.
#include "TextPlaces.h"

#include <algorithm>

#include "Encoding.h"

namespace vorntool {

size_t CharLength(const char* p, size_t n, bool bSjis) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    if (q[0] < 0x80) return 1;
    // A lead byte with no valid trail byte, or one cut off by the end of the text, counts as one
    // character, so a scan still moves forward.
    if (bSjis) return n >= 2 && IsSjisLead(q[0]) && IsSjisTrail(q[1]) ? 2 : 1;
    return Utf8CharLength(q, n);
}

void CTextPlaces::IndexLines() const {
    if (m_bIndexed) return;
    const size_t n = m_strText.size();
    for (size_t i = 0; i < n; ++i) {
        const char ch = m_strText[i];
        // The CR of a CR LF is passed over and its LF records the break, so the pair ends one
        // line, not two.
        if (ch == '\n' || (ch == '\r' && (i + 1 >= n || m_strText[i + 1] != '\n')))
            m_lineStarts.push_back(i + 1);
    }
    m_bIndexed = true;
}

STextPlace CTextPlaces::At(size_t nOffset) const {
    IndexLines();
    nOffset = std::min(nOffset, m_strText.size());
    // upper_bound puts an offset equal to a line start on that line. For "a\r\nbc" the starts are
    // {3}: offset 3 gives 2:1, and offset 2, the LF, gives 1:3.
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), nOffset);
    STextPlace place;
    place.nLine = static_cast<size_t>(it - m_lineStarts.begin()) + 1;
    size_t i = it == m_lineStarts.begin() ? 0 : *(it - 1);
    place.nColumn = 1;
    while (i < nOffset) {
        i += CharLength(m_strText.data() + i, m_strText.size() - i, m_bSjis);
        ++place.nColumn;
    }
    return place;
}

std::string CTextPlaces::Format(size_t nOffset) const {
    const STextPlace place = At(nOffset);
    return std::to_string(place.nLine) + ":" + std::to_string(place.nColumn);
}

}  // namespace vorntool
