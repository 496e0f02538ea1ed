#include "tree/LoadedChildren.h"

#include "frame/StringAccess.h"
#include "tree/TagTree.h"

vorn::CLoadedChildren::~CLoadedChildren() {
    for (size_t i = m_held.size(); i-- > 0;) {
        if (m_held[i]) m_held[i]->Release();
    }
}

CVornTag1* vorn::CLoadedChildren::AddAtOnce(CVornTag1& parent, const CString& strName,
                                            VORNTAG_TAGMODE eMode, NodeSlotCache* pSlots) {
    return CVornTagTree::AddPlainChild(parent, CStringAccess::CopyUnshared(strName), eMode, pSlots);
}

CVornTag1* vorn::CLoadedChildren::HoldGrowing(CVornTag1* pChild) {
    try {
        m_held.push_back(pChild);
    } catch (...) {
        pChild->Release();
        throw;
    }
    return pChild;
}

void vorn::CLoadedChildren::Close(CVornTag1& parent, CTextArena* pText) {
    const size_t nStart = m_nStart;
    m_nStart = m_starts.back();
    m_starts.pop_back();
    const size_t nEnd = m_held.size();
    if (nEnd == nStart) return;
    CVornTagTree::AdoptChildren(parent, m_held.data() + nStart, nEnd - nStart, pText);
    m_held.resize(nStart);
}
