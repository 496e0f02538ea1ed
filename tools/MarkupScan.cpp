// Cutting a markup text into items by the reader's rules: a tag runs from "<" to the first
// ">"; the only text kept is the text right before a closing tag; whatever else lies between
// tags is skipped.
#include "MarkupScan.h"

#include <cstring>

namespace vorntool {

namespace {

size_t FindByte(const std::string& s, char ch, size_t nFrom) {
    return nFrom >= s.size() ? std::string::npos : s.find(ch, nFrom);
}

// The tag item with its attributes cut away: "<", the name and the terminator.
std::string CutTag(const std::string& strText, const SItem& item) {
    const std::string strTag = strText.substr(item.nOffset, item.nLength);
    const size_t nSpace = strTag.find(' ');
    if (nSpace == std::string::npos) return strTag;
    size_t nTerm = strTag.find("/>");
    if (nTerm == std::string::npos) nTerm = strTag.find("?>");
    if (nTerm == std::string::npos) nTerm = strTag.find('>');
    if (nTerm == std::string::npos || nTerm < nSpace) return strTag;
    return strTag.substr(0, nSpace) + strTag.substr(nTerm);
}

EItemKind KindOf(const std::string& strText, const SItem& item) {
    const std::string strCut = CutTag(strText, item);
    if (strCut.find("</") != std::string::npos) return EItemKind::Close;
    if (strCut.find("/>") != std::string::npos) return EItemKind::Empty;
    if (strCut.find("<?") != std::string::npos) return EItemKind::Decl;
    return EItemKind::Start;
}

class CItemCutter {
  public:
    explicit CItemCutter(const std::string& strText) : m_s(strText) {}

    std::vector<SItem> Run() {
        size_t nPos = 0;
        if (m_s.empty()) return m_items;
        if (m_s[0] != '<') {
            while (nPos < m_s.size() &&
                   (m_s[nPos] == ' ' || m_s[nPos] == '\r' || m_s[nPos] == '\n'))
                ++nPos;
            if (nPos >= m_s.size() || m_s[nPos] != '<') return m_items;
        }
        while (nPos < m_s.size()) {
            while (nPos < m_s.size() && m_s[nPos] == ' ') ++nPos;
            const size_t nOpen = FindByte(m_s, '<', nPos);
            if (nOpen == std::string::npos) break;
            if (nOpen > nPos) Add(EItemKind::Dropped, nPos, nOpen - nPos);
            const size_t nClose = FindByte(m_s, '>', nOpen + 1);
            if (nClose == std::string::npos) return m_items;
            AddTag(nOpen, nClose + 1 - nOpen);
            nPos = nClose + 1;
            const size_t nNext = FindByte(m_s, '<', nPos);
            if (nNext != std::string::npos && nNext + 1 < m_s.size() && m_s[nNext + 1] == '/') {
                Add(EItemKind::Text, nPos, nNext - nPos);
                const size_t nEnd = FindByte(m_s, '>', nNext + 1);
                if (nEnd == std::string::npos) return m_items;
                AddTag(nNext, nEnd + 1 - nNext);
                nPos = nEnd + 1;
            }
        }
        return m_items;
    }

  private:
    void Add(EItemKind eKind, size_t nOffset, size_t nLength) {
        m_items.push_back(SItem{eKind, nOffset, nLength, m_nDepth + 1});
    }
    void AddTag(size_t nOffset, size_t nLength) {
        SItem item{EItemKind::Start, nOffset, nLength, m_nDepth + 1};
        item.eKind = KindOf(m_s, item);
        if (item.eKind == EItemKind::Close) {
            if (m_nDepth > 0) --m_nDepth;
            item.nDepth = m_nDepth + 1;
        } else if (item.eKind == EItemKind::Start) {
            ++m_nDepth;
        }
        m_items.push_back(item);
    }

    const std::string& m_s;
    std::vector<SItem> m_items;
    size_t m_nDepth = 0;
};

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
    return CItemCutter(strText).Run();
}

std::string ItemName(const std::string& strText, const SItem& item) {
    std::string s = CutTag(strText, item);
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
    const size_t nSpace = s.find(' ');
    if (nSpace == std::string::npos) return attrs;
    size_t i = SkipSpace(s, nSpace);
    while (i < s.size()) {
        SAttrScan a;
        const size_t nSep = s.find_first_of(" =", i);
        if (nSep == std::string::npos) break;
        a.nNameOffset = item.nOffset + i;
        a.strName = s.substr(i, nSep - i);
        i = nSep;
        const size_t nAfterName = SkipSpace(s, i);
        a.bNoEquals = nAfterName >= s.size() || s[nAfterName] != '=';
        const size_t nEq = s.find('=', i);
        if (nEq != std::string::npos) i = nEq + 1;
        i = SkipSpace(s, i);
        if (i < s.size() && s[i] == '"') {
            const size_t nQuote = s.find('"', i + 1);
            a.bQuoted = true;
            a.nValueOffset = item.nOffset + i + 1;
            if (nQuote == std::string::npos) {
                a.bUnclosed = true;
                attrs.push_back(a);
                break;
            }
            a.strValue = s.substr(i + 1, nQuote - i - 1);
            i = SkipSpace(s, nQuote + 1);
        } else {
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
