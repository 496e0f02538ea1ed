// The item cutter behind ScanItems, as a template so that a caller can look at each item
// without keeping them all.
#pragma once

#include <string>

namespace vorntool {

namespace scan_detail {

// Cuts a markup text into consecutive items and hands each to a visitor, without building a tree
// or keeping a list. CItemCutter::Run moves one position forward through the text and passes each
// tag to AddTag, which has KindOf classify it and keeps the running depth that is written into the
// items. Offsets always refer to the full text. The depth depends on visiting the tags in order,
// so a cutter object serves for one run.
inline size_t FindByte(const std::string& s, char ch, size_t nFrom) {
    return nFrom >= s.size() ? std::string::npos : s.find(ch, nFrom);
}

// The tag item with its attributes cut away: "<", the name and the terminator.
inline std::string CutTag(const std::string& strText, const SItem& item) {
    const std::string strTag = strText.substr(item.nOffset, item.nLength);
    const size_t nSpace = strTag.find(' ');
    if (nSpace == std::string::npos) return strTag;
    // <a id="1"/> becomes <a/>. A terminator found ahead of the first blank leaves the tag uncut.
    size_t nTerm = strTag.find("/>");
    if (nTerm == std::string::npos) nTerm = strTag.find("?>");
    if (nTerm == std::string::npos) nTerm = strTag.find('>');
    if (nTerm == std::string::npos || nTerm < nSpace) return strTag;
    return strTag.substr(0, nSpace) + strTag.substr(nTerm);
}

inline EItemKind KindOf(const std::string& strText, const SItem& item) {
    // Looks at the cut tag so that values do not count: <a b="</"> is cut to <a> and stays a start
    // tag, though its value holds "</".
    const std::string strCut = CutTag(strText, item);
    if (strCut.find("</") != std::string::npos) return EItemKind::Close;
    if (strCut.find("/>") != std::string::npos) return EItemKind::Empty;
    if (strCut.find("<?") != std::string::npos) return EItemKind::Decl;
    return EItemKind::Start;
}

template <typename Visit>
class CItemCutter {
  public:
    CItemCutter(const std::string& strText, Visit& visit) : m_s(strText), m_visit(visit) {}

    void Run() {
        size_t nPos = 0;
        if (m_s.empty()) return;
        // Only blanks, CR and LF may stand before the first tag; with anything else there, no item
        // is given at all.
        if (m_s[0] != '<') {
            while (nPos < m_s.size() &&
                   (m_s[nPos] == ' ' || m_s[nPos] == '\r' || m_s[nPos] == '\n'))
                ++nPos;
            if (nPos >= m_s.size() || m_s[nPos] != '<') return;
        }
        while (nPos < m_s.size()) {
            while (nPos < m_s.size() && m_s[nPos] == ' ') ++nPos;
            const size_t nOpen = FindByte(m_s, '<', nPos);
            if (nOpen == std::string::npos) break;
            // May be nothing but line ends between two tags, so the kind alone does not mean that
            // content was lost.
            if (nOpen > nPos) Add(EItemKind::Dropped, nPos, nOpen - nPos);
            const size_t nClose = FindByte(m_s, '>', nOpen + 1);
            if (nClose == std::string::npos) return;
            AddTag(nOpen, nClose + 1 - nOpen);
            nPos = nClose + 1;
            const size_t nNext = FindByte(m_s, '<', nPos);
            // In <a><b>x</b></a> the x is kept, being directly between a tag and the closing tag
            // after it. Text between </b> and </a> is not looked at here and becomes Dropped in
            // the next round. <a></a> gives a Text item of length 0.
            if (nNext != std::string::npos && nNext + 1 < m_s.size() && m_s[nNext + 1] == '/') {
                Add(EItemKind::Text, nPos, nNext - nPos);
                const size_t nEnd = FindByte(m_s, '>', nNext + 1);
                if (nEnd == std::string::npos) return;
                AddTag(nNext, nEnd + 1 - nNext);
                nPos = nEnd + 1;
            }
        }
        return;
    }

  private:
    void Add(EItemKind eKind, size_t nOffset, size_t nLength) {
        m_visit(SItem{eKind, nOffset, nLength, m_nDepth + 1});
    }
    void AddTag(size_t nOffset, size_t nLength) {
        SItem item{EItemKind::Start, nOffset, nLength, m_nDepth + 1};
        item.eKind = KindOf(m_s, item);
        if (item.eKind == EItemKind::Close) {
            // A closing tag with nothing open leaves the depth at 0; the unsigned counter would
            // wrap otherwise.
            if (m_nDepth > 0) --m_nDepth;
            item.nDepth = m_nDepth + 1;
        } else if (item.eKind == EItemKind::Start) {
            // Raised after the item got its own depth, so only what follows is deeper. Empty
            // elements and declarations open nothing.
            ++m_nDepth;
        }
        m_visit(item);
    }

    const std::string& m_s;
    Visit& m_visit;
    size_t m_nDepth = 0;
};

}  // namespace scan_detail

// The visitor is taken by value, so a lambda that collects something must capture it by reference.
template <typename Visit>
void ScanItems(const std::string& strText, Visit visit) {
    scan_detail::CItemCutter<Visit>(strText, visit).Run();
}

}  // namespace vorntool
