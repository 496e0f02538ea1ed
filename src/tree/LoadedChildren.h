// The children of a load's open elements, held until the end tag of their parent: the parent
// then takes them all in one step, with their index in one allocation of their exact size.
// Children still held when a load stops short (a fault, an exception) go with their subtrees
// when the holder ends.
#pragma once

#include <cstddef>

#include <vorntag/VornTag1.h>

#include "frame/InlineList.h"
#include "tree/NodeMaker.h"
#include "tree/TagTree.h"

namespace vorn {

struct NodeSlotCache;
class CTextArena;

class CLoadedChildren {
  public:
    CLoadedChildren() = default;
    CLoadedChildren(const CLoadedChildren&) = delete;
    CLoadedChildren& operator=(const CLoadedChildren&) = delete;
    ~CLoadedChildren();

    // A new plain child of parent named strName (a string of the load's, see
    // CVornTagTree::MakeLoadedChild), held for parent's Close; null when no memory. Under a
    // parent without settings it is added at once, as AddItem adds it. The node's memory
    // comes from pSlots (the calling thread's node slots).
    CVornTag1* Add(CVornTag1& parent, const CString& strName, VORNTAG_TAGMODE eMode,
                   NodeSlotCache* pSlots) {
        if (!CVornTagTree::HasSettings(parent)) return AddAtOnce(parent, strName, eMode, pSlots);
        CVornTag1* pChild =
            CVornTagTree::MakeLoadedChild(parent, strName, eMode, pSlots, OwnSettings(parent));
        if (!pChild) return nullptr;
        // Its order is its position among the children held for parent, the element open
        // last (its elder siblings' own children went at their end tags).
        CVornTagTree::SetOrder(*pChild, static_cast<unsigned int>(m_held.size() - m_nStart));
        if (m_held.size() == m_held.capacity()) return HoldGrowing(pChild);
        m_held.push_back(pChild);
        return pChild;
    }
    // An element opens: the children added next are its own, up to its Close.
    void Open() {
        m_starts.push_back(m_nStart);
        m_nStart = m_held.size();
    }
    // parent, the element open last, takes its children held so far, behind any it has;
    // their index comes from pText (the load's text blocks) where it may.
    void Close(CVornTag1& parent, CTextArena* pText) {
        const size_t nStart = m_nStart;
        m_nStart = m_starts.back();
        m_starts.pop_back();
        const size_t nEnd = m_held.size();
        if (nEnd == nStart) return;
        CVornTagTree::AdoptChildren(parent, m_held.data() + nStart, nEnd - nStart, pText);
        m_held.resize(nStart);
    }

  private:
    CVornTag1* AddAtOnce(CVornTag1& parent, const CString& strName, VORNTAG_TAGMODE eMode,
                         NodeSlotCache* pSlots);
    // Holds pChild where the held ones need more room; without it the child goes.
    CVornTag1* HoldGrowing(CVornTag1* pChild);
    // Whether parent's settings are exactly the library's own class; the nodes of a load
    // share one settings object, which is looked at once.
    bool OwnSettings(const CVornTag1& parent) {
        const void* pSettings = CVornTagTree::Settings(parent);
        if (pSettings != m_pSettingsSeen) {
            m_pSettingsSeen = pSettings;
            m_bOwnSettings = CVornTagTree::HasOwnSettings(parent);
        }
        return m_bOwnSettings;
    }

    // The held children of every open element, outer ones first: the children of a few open
    // elements of common width stand in place.
    CInlineList<CVornTag1*, 64> m_held;
    // Where the children of the element open last begin in m_held, and of those around it.
    size_t m_nStart = 0;
    CInlineList<size_t, 32> m_starts;
    const void* m_pSettingsSeen = nullptr;
    bool m_bOwnSettings = false;
};

}  // namespace vorn
