#include "tree/LoadedChildren.h"

#include <utility>

#include "tree/TagTree.h"

vorn::CLoadedChildren::~CLoadedChildren() {
    for (size_t i = m_held.size(); i-- > 0;) {
        if (m_held[i]) m_held[i]->Release();
    }
}

CVornTag1* vorn::CLoadedChildren::Add(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode,
                                      NodeSlotCache* pSlots) {
    if (!CVornTagTree::HasSettings(parent))
        return CVornTagTree::AddPlainChild(parent, std::move(strName), eMode, pSlots);
    CVornTag1* pChild = CVornTagTree::MakePlainChild(parent, std::move(strName), eMode, pSlots);
    if (!pChild) return nullptr;
    // Its order is its position among the children held for parent: one past its elder
    // sibling's, which stands last (the sibling's own children went at its end tag).
    CVornTag1* pLast = m_held.empty() ? nullptr : m_held.back();
    if (pLast && CVornTagTree::Parent(*pLast) == &parent)
        CVornTagTree::SetOrder(*pChild, CVornTagTree::Order(*pLast) + 1);
    try {
        // Made in place from its two words: a view built apart and copied whole makes the
        // processor wait for the two halves it just stored.
        const std::string_view name = CVornTagTree::NameOf(*pChild);
        m_names.emplace_back(name.data(), name.size());
        try {
            m_held.push_back(pChild);
        } catch (...) {
            m_names.pop_back();
            throw;
        }
    } catch (...) {
        pChild->Release();
        throw;
    }
    return pChild;
}

void vorn::CLoadedChildren::Close(CVornTag1& parent) {
    // A parent's children were made after it opened: they are the last held, the last of
    // them telling their number by its order.
    if (m_held.empty() || CVornTagTree::Parent(*m_held.back()) != &parent) return;
    const size_t nEnd = m_held.size();
    const size_t nStart = nEnd - 1 - CVornTagTree::Order(*m_held.back());
    CVornTagTree::AdoptChildren(parent, m_held.data() + nStart, m_names.data() + nStart,
                                nEnd - nStart);
    m_held.resize(nStart);
    m_names.resize(nStart);
}
