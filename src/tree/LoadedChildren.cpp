#include "tree/LoadedChildren.h"

#include <utility>

#include "tree/TagTree.h"

vorn::CLoadedChildren::~CLoadedChildren() {
    for (size_t i = m_held.size(); i-- > 0;) {
        if (m_held[i]) m_held[i]->Release();
    }
}

CVornTag1* vorn::CLoadedChildren::Add(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode) {
    if (!CVornTagTree::HasSettings(parent))
        return CVornTagTree::AddPlainChild(parent, std::move(strName), eMode);
    CVornTag1* pChild = CVornTagTree::MakePlainChild(parent, std::move(strName), eMode);
    if (!pChild) return nullptr;
    try {
        m_held.push_back(pChild);
    } catch (...) {
        pChild->Release();
        throw;
    }
    return pChild;
}

void vorn::CLoadedChildren::Close(CVornTag1& parent) {
    // A parent's children were made after it opened: they are the last held.
    const size_t nEnd = m_held.size();
    size_t nStart = nEnd;
    while (nStart > 0 && CVornTagTree::Parent(*m_held[nStart - 1]) == &parent) --nStart;
    if (nStart == nEnd) return;
    CVornTagTree::AdoptChildren(parent, m_held.data() + nStart, nEnd - nStart);
    m_held.resize(nStart);
}
