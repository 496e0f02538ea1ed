// Cutting a markup text into items by the reader's rules: a tag runs from "<" to the first
// ">"; the only text kept is the text right before a closing tag; whatever else lies between
// tags is skipped.
#include "MarkupScan.h"

#include <cstring>

namespace vorntool {

namespace {

// Reads names and attributes out of single tag items and offers the item cutter's result as a
// list. The items come from the ScanItems template; ItemName and ScanAttributes then take the same
// text together with one of its items, since an item holds only offsets and no characters. Both
// must therefore get the very text that was scanned.
size_t SkipSpace(const std::string& s, size_t i) {
    while (i < s.size() && IsSpaceChar(s[i])) ++i;
    return i;
}

}  // namespace

bool IsSpaceChar(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

bool HasContent(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!IsSpaceChar(p[i])) return true;
    return false;
}

std::vector<SItem> ScanItems(const std::string& strText) {
    std::vector<SItem> items;
    ScanItems(strText, [&](const SItem& item) { items.push_back(item); });
    return items;
}

std::string ItemName(const std::string& strText, const SItem& item) {
    // With the attributes gone, a "?>" or "/>" inside a value cannot end the name early. <window
    // id="1"/> becomes <window/> and gives "window"; a closing tag </a> gives "/a", slash
    // included.
    std::string s = scan_detail::CutTag(strText, item);
    size_t nStart = s.compare(0, 2, "<?") == 0 ? 2 : 1;
    size_t nEnd = s.find("?>", nStart);
    if (nEnd == std::string::npos) nEnd = s.find("/>", nStart);
    if (nEnd == std::string::npos) nEnd = s.find('>', nStart);
    s = s.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
    const size_t nFirst = SkipSpace(s, 0);
    size_t nLast = s.size();
    while (nLast > nFirst && IsSpaceChar(s[nLast - 1])) --nLast;
    return s.substr(nFirst, nLast - nFirst);
}

// The reader's attribute split, step by step, with the offsets kept.
std::vector<SAttrScan> ScanAttributes(const std::string& strText, const SItem& item) {
    std::vector<SAttrScan> attrs;
    const std::string s = strText.substr(item.nOffset, item.nLength);
    // Only a blank separates the name from the attributes; a tag without one has none.
    const size_t nSpace = s.find(' ');
    if (nSpace == std::string::npos) return attrs;
    size_t i = SkipSpace(s, nSpace);
    while (i < s.size()) {
        SAttrScan a;
        // In <w id="7" on=1> the first name starts at 3 and ends at the "=" at 5; its value is at
        // 7, and the next name starts at 10.
        const size_t nSep = s.find_first_of(" =", i);
        if (nSep == std::string::npos) break;
        a.nNameOffset = item.nOffset + i;
        a.strName = s.substr(i, nSep - i);
        i = nSep;
        const size_t nAfterName = SkipSpace(s, i);
        a.bNoEquals = nAfterName >= s.size() || s[nAfterName] != '=';
        // Takes the next "=" wherever it stands: in <t a b="1"> the name a gets the value 1, and b
        // is never listed.
        const size_t nEq = s.find('=', i);
        if (nEq != std::string::npos) i = nEq + 1;
        i = SkipSpace(s, i);
        if (i < s.size() && s[i] == '"') {
            const size_t nQuote = s.find('"', i + 1);
            a.bQuoted = true;
            a.nValueOffset = item.nOffset + i + 1;
            // Still added, so that callers can report it; the scan ends because no later attribute
            // can be told from the open value.
            if (nQuote == std::string::npos) {
                a.bUnclosed = true;
                attrs.push_back(a);
                break;
            }
            a.strValue = s.substr(i + 1, nQuote - i - 1);
            i = SkipSpace(s, nQuote + 1);
        } else {
            // A blank is tried first and the tag's end only after it, so an unquoted value cannot
            // contain blanks.
            size_t nEnd = s.find(' ', i);
            if (nEnd == std::string::npos) nEnd = s.find("/>", i);
            if (nEnd == std::string::npos) nEnd = s.find("?>", i);
            if (nEnd == std::string::npos) nEnd = s.find('>', i);
            if (nEnd == std::string::npos) break;
            a.nValueOffset = item.nOffset + i;
            a.strValue = s.substr(i, nEnd - i);
            i = SkipSpace(s, nEnd + 1);
        }
        attrs.push_back(a);
    }
    return attrs;
}

}  // namespace vorntool
