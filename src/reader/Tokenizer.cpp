// The item tokenizer: one pass over the markup with byte searches, cutting it into tag items
// ("<" to the first ">") and the text items that stand directly before a closing tag.
#include <cstring>
#include <string>

#include "reader/ItemCursor.h"
#include "reader/TagReader.h"
#include "tree/TagTree.h"

thread_local CStringArray* CVornTag1::m_sFileItemNames = nullptr;
thread_local unsigned int* CVornTag1::m_nFileItemIndex = nullptr;

namespace {

// Only these stand for blanks around the tags; a tab does not.
inline bool IsBlank(char ch) {
    return ch == ' ' || ch == '\r' || ch == '\n';
}

inline const char* FindByte(const char* p, const char* pEnd, char ch) {
    return static_cast<const char*>(memchr(p, ch, static_cast<size_t>(pEnd - p)));
}

inline std::string_view Span(const char* p, const char* pEnd) {
    return std::string_view(p, static_cast<size_t>(pEnd - p));
}

}  // namespace

CItemCursor::CItemCursor(const char* p, size_t n) : m_p(p), m_pEnd(p + n) {
    if (m_p == m_pEnd) {
        Fail(ShapeFault::kNoTag);
        return;
    }
    if (*m_p == '<') return;
    while (m_p < m_pEnd && IsBlank(*m_p)) ++m_p;
    if (m_p < m_pEnd && *m_p != '<') Fail(ShapeFault::kBeforeFirst);
}

CItemCursor::Kind CItemCursor::Next(std::string_view& item) {
    switch (m_eState) {
        case State::kScan:
            break;
        case State::kText:
            item = m_text;
            ++m_nItems;
            m_eState = m_bCloseUnended ? State::kFault : State::kClose;
            return Kind::kText;
        case State::kClose:
            item = m_close;
            ++m_nItems;
            m_eState = State::kScan;
            return Kind::kTag;
        case State::kEnd:
            return Kind::kEnd;
        case State::kFault:
            return Kind::kFault;
    }
    const char* pOpen;
    if (m_bNextOpenKnown) {
        // Spaces skipped from here would not move the search past that "<".
        pOpen = m_pNextOpen;
        m_bNextOpenKnown = false;
    } else {
        if (m_p >= m_pEnd) return Finish();
        while (m_p < m_pEnd && *m_p == ' ') ++m_p;
        // Bytes skipped to reach the next "<" belong to no item.
        pOpen = FindByte(m_p, m_pEnd, '<');
    }
    if (!pOpen) return Finish();
    const char* pClose = FindByte(pOpen + 1, m_pEnd, '>');
    if (!pClose) return Fail(ShapeFault::kBadTag);
    item = Span(pOpen, pClose + 1);
    ++m_nItems;
    m_p = pClose + 1;
    // Only the text directly before a closing tag is kept, with the closing tag itself.
    const char* pNext = FindByte(m_p, m_pEnd, '<');
    if (pNext && pNext + 1 < m_pEnd && pNext[1] == '/') {
        m_text = Span(m_p, pNext);
        m_eState = State::kText;
        pClose = FindByte(pNext + 1, m_pEnd, '>');
        // The text item still comes out, then the fault.
        if (!pClose) {
            m_bCloseUnended = true;
            m_eFault = ShapeFault::kBadTag;
            return Kind::kTag;
        }
        m_close = Span(pNext, pClose + 1);
        m_p = pClose + 1;
    } else {
        m_pNextOpen = pNext;
        m_bNextOpenKnown = true;
    }
    return Kind::kTag;
}

bool CItemCursor::CheckRest() {
    std::string_view item;
    Kind eKind;
    while ((eKind = Next(item)) == Kind::kTag || eKind == Kind::kText) {
    }
    return eKind == Kind::kEnd;
}

CItemCursor::Kind CItemCursor::Finish() {
    if (m_nItems == 0) return Fail(ShapeFault::kNoTag);
    while (m_p < m_pEnd && IsBlank(*m_p)) ++m_p;
    if (m_p < m_pEnd) return Fail(ShapeFault::kAfterLast);
    m_eState = State::kEnd;
    return Kind::kEnd;
}

CItemCursor::Kind CItemCursor::Fail(ShapeFault eFault) {
    m_eFault = eFault;
    m_eState = State::kFault;
    return Kind::kFault;
}

int CVornTagReader::ReportShape(CVornTag1& tree, ShapeFault eFault) {
    switch (eFault) {
        case ShapeFault::kNoTag:
            VORN_REPORT(tree, "タグが存在しません。", "ETAG010");
            break;
        case ShapeFault::kBadTag:
            VORN_REPORT(tree, "不正なタグが存在します。", "ETAG020");
            break;
        case ShapeFault::kBeforeFirst:
            VORN_REPORT(tree, "タグ開始より前にスペース以外の文字列が存在します。", "ETAG050");
            break;
        case ShapeFault::kAfterLast:
            VORN_REPORT(tree, "タグ終了後にスペース以外の文字列が存在します。", "ETAG060");
            break;
        case ShapeFault::kNone:
            break;
    }
    return 0;
}

int CVornTag1::SetFileItemNames(const char* pszText) {
    if (!pszText || !m_sFileItemNames) return 0;
    return CVornTagReader::CutItems(*this, pszText, *m_sFileItemNames);
}

CString CVornTag1::GetFileItem() {
    if (!m_sFileItemNames || !m_nFileItemIndex) VornThrowInvalidArg();
    unsigned int nIndex = *m_nFileItemIndex;
    if (nIndex >= static_cast<unsigned int>(m_sFileItemNames->GetSize())) VornThrowInvalidArg();
    CString strItem = m_sFileItemNames->GetAt(static_cast<int>(nIndex));
    *m_nFileItemIndex = nIndex + 1;
    return strItem;
}

int CVornTagReader::CutItems(CVornTag1& tree, const char* pszText, CStringArray& items) {
    CItemCursor cursor(pszText, strlen(pszText));
    std::string_view item;
    for (;;) {
        switch (cursor.Next(item)) {
            case CItemCursor::Kind::kTag:
            case CItemCursor::Kind::kText:
                items.Add(CString(std::string(item)));
                break;
            case CItemCursor::Kind::kEnd:
                return 1;
            case CItemCursor::Kind::kFault:
                return ReportShape(tree, cursor.GetFault());
        }
    }
}
