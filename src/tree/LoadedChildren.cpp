/*
 * Releases the children left when a load stops short, and handles the two rarer ways to add one:
 * directly to the parent, or into a held list that must grow.
 */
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
        // The list did not take the child, so the destructor would never release it.
        pChild->Release();
        throw;
    }
    return pChild;
}
