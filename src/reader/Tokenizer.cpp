// The item tokenizer: one pass over the markup with byte searches, cutting it into tag items
// ("<" to the first ">") and the text items that stand directly before a closing tag.
#include <cstring>
#include <string>

#include "reader/ItemCursor.h"
#include "reader/TagReader.h"
#include "tree/TagTree.h"

// Walks a cursor over the markup and hands out views into it, so the text must outlive the items.
// The constructor rejects empty text or a non-blank byte before the first "<", Next steps through
// the items, and Finish judges what follows the last one. CutItems drives the cursor for the
// virtual way of building: it copies the views into the item list, which GetFileItem then reads
// back in order.
CItemCursor::CItemCursor(const char* p, size_t n) : m_pBegin(p), m_p(p), m_pEnd(p + n) {
    if (m_p == m_pEnd) {
        Fail(Fault::kNoTag, nullptr);
    } else if (*m_p != '<') {
        while (m_p < m_pEnd && CItemCursor::IsOuterBlank(*m_p)) ++m_p;
        if (m_p < m_pEnd && *m_p != '<') Fail(Fault::kBeforeFirst, m_p);
    }
    m_pFirst = m_p;
}

CItemCursor::Kind CItemCursor::Next(std::string_view& item) {
    return Step<false>(item, nullptr, nullptr);
}

// Drains the remaining items, so that a shape fault behind a nesting fault is still found and can
// be reported in its place.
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
    // Nothing was cut since the constructor: blank-only text such as "  " gets past its check and
    // fails here.
    if (m_p == m_pFirst) return Fail(Fault::kNoTag, nullptr);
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
    // The index moves on only after the copy, so it then equals the taken item's index + 1, which
    // the builder uses as its reference for fault places.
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
    // Equal sizes keep itemOffsets[i] paired with items[i]; if the list already holds items
    // without offsets, no places are kept.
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
                // Report comes first, since RecordPlace adds to its record. Items cut before the
                // fault stay in the list, but the 0 keeps CreateTag from building them.
                Report(tree, cursor.GetFault());
                RecordPlace(tree, pszText, cursor.GetFaultOffset());
                return 0;
        }
    }
}
