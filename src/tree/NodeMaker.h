// The making of the library's own plain nodes, inline where a load makes one per element: the
// slot from the calling thread's node slots, the node as the default constructor makes it.
#pragma once

#include <new>

#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

#include "frame/StringAccess.h"
#include "tree/NodePool.h"
#include "tree/TagTree.h"

inline CVornTag1* CVornTagTree::NewPlainNode(vorn::NodeSlotCache* pSlots) noexcept {
    const CVornTagTree* const pInline = nullptr;
    if (!pSlots) return new (std::nothrow) CVornTag1(pInline);
    bool bRefused = false;
    void* p = vorn::AllocNodeSlot(pSlots, bRefused);
    if (!p && !bRefused) p = ::operator new(sizeof(CVornTag1), std::nothrow);
    // operator delete gives either memory back where it came from.
    return p ? ::new (p) CVornTag1(pInline) : nullptr;
}

inline CVornTag1* CVornTagTree::MakeLoadedChild(CVornTag1& parent, const CString& strName,
                                                VORNTAG_TAGMODE eMode, vorn::NodeSlotCache* pSlots,
                                                bool bOwnSettings) {
    CVornTag1* pChild = NewPlainNode(pSlots);
    if (!pChild) return nullptr;
    CVornTagProperty1* const pProperty = parent.m_pProperty;
    if (bOwnSettings) {
        ++pProperty->m_nRefCount;
    } else {
        try {
            pProperty->AddRef();
        } catch (...) {
            pChild->Release();
            throw;
        }
    }
    pChild->m_pProperty = pProperty;
    vorn::CStringAccess::PlaceUnshared(pChild->m_strName, strName);
    pChild->m_eTagMode = eMode;
    pChild->m_bNoCase = parent.m_bNoCase;
    pChild->m_pParent = &parent;
    return pChild;
}
