// The item tokenizer: one pass over the markup with byte searches, cutting it into tag items
// ("<" to the first ">") and the text items that stand directly before a closing tag.
#include <cstring>
#include <string>

#include "frame/ByteFind.h"

#include "reader/ItemCursor.h"
#include "reader/TagReader.h"
#include "tree/TagTree.h"

namespace {

using vorn::FindByte;

inline std::string_view Span(const char* p, const char* pEnd) {
    return std::string_view(p, static_cast<size_t>(pEnd - p));
}

}  // namespace

CItemCursor::CItemCursor(const char* p, size_t n) : m_pBegin(p), m_p(p), m_pEnd(p + n) {
    if (m_p == m_pEnd) {
        Fail(Fault::kNoTag, nullptr);
        return;
    }
    if (*m_p == '<') return;
    while (m_p < m_pEnd && CItemCursor::IsOuterBlank(*m_p)) ++m_p;
    if (m_p < m_pEnd && *m_p != '<') Fail(Fault::kBeforeFirst, m_p);
}

CItemCursor::Kind CItemCursor::Next(std::string_view& item) {
    switch (m_eState) {
        case State::kScan:
            break;
        case State::kText:
            item = m_text;
            ++m_nItems;
            if (m_pCloseUnended) {
                Fail(Fault::kBadTag, m_pCloseUnended);
            } else {
                m_eState = State::kClose;
            }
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
    if (!pClose) return Fail(Fault::kBadTag, pOpen);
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
            m_pCloseUnended = pNext;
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

size_t CItemCursor::GetFaultOffset() const {
    return m_pFaultAt ? static_cast<size_t>(m_pFaultAt - m_pBegin) : std::string_view::npos;
}

CItemCursor::Kind CItemCursor::Finish() {
    if (m_nItems == 0) return Fail(Fault::kNoTag, nullptr);
    while (m_p < m_pEnd && CItemCursor::IsOuterBlank(*m_p)) ++m_p;
    if (m_p < m_pEnd) return Fail(Fault::kAfterLast, m_p);
    m_eState = State::kEnd;
    return Kind::kEnd;
}

CItemCursor::Kind CItemCursor::Fail(Fault eFault, const char* pAt) {
    m_eFault = eFault;
    m_pFaultAt = pAt;
    m_eState = State::kFault;
    return Kind::kFault;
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
    // The places of the items are kept for the faults of the building that follows, when
    // these are the items of the running load's own text.
    ParseState* pState = CurrentState();
    std::vector<size_t>* pOffsets = nullptr;
    if (pState && pState->pText == pszText && &items == &pState->items &&
        pState->itemOffsets.size() == static_cast<size_t>(items.GetSize()))
        pOffsets = &pState->itemOffsets;
    std::string_view item;
    for (;;) {
        switch (cursor.Next(item)) {
            case CItemCursor::Kind::kTag:
            case CItemCursor::Kind::kText:
                items.Add(CString(item.data(), static_cast<int>(item.size())));
                if (pOffsets) pOffsets->push_back(static_cast<size_t>(item.data() - pszText));
                break;
            case CItemCursor::Kind::kEnd:
                return 1;
            case CItemCursor::Kind::kFault:
                Report(tree, cursor.GetFault());
                RecordPlace(tree, pszText, cursor.GetFaultOffset());
                return 0;
        }
    }
}
