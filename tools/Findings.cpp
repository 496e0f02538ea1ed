// Ordering and showing findings.
#include "Findings.h"

#include <algorithm>

#include "TextConv.h"

namespace vorntool {

namespace {

// Characters of a piece of text shown in a message; more are cut with "...".
const size_t kExcerptChars = 40;

}  // namespace

void SortFindings(std::vector<SFinding>& findings) {
    // Stable, so findings at the same offset stay in the order they were added.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const SFinding& a, const SFinding& b) { return a.nOffset < b.nOffset; });
}

std::string Excerpt(const std::string& strText, bool bSjis) {
    // Converted before the cut, because the loop below finds character ends by UTF-8 continuation
    // bytes (10xxxxxx), a test that does not hold for Shift-JIS.
    std::string s = bSjis ? ToUtf8(strText.c_str()) : strText;
    size_t nFirst = 0, nLast = s.size();
    while (nFirst < nLast &&
           (s[nFirst] == ' ' || s[nFirst] == '\t' || s[nFirst] == '\r' || s[nFirst] == '\n'))
        ++nFirst;
    while (nLast > nFirst && (s[nLast - 1] == ' ' || s[nLast - 1] == '\t' || s[nLast - 1] == '\r' ||
                              s[nLast - 1] == '\n'))
        --nLast;
    s = s.substr(nFirst, nLast - nFirst);
    size_t nChars = 0, i = 0;
    // Each round takes one lead byte and its continuation bytes, so 40 three-byte characters stop
    // at i = 120. A text of exactly 40 characters is shown whole; the 41st brings the dots.
    while (i < s.size() && nChars < kExcerptChars) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++nChars;
    }
    if (i < s.size()) return Quote(s.substr(0, i)) + "...";
    return Quote(s);
}

}  // namespace vorntool
