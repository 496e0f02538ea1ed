// The children of a load's open elements, held until the end tag of their parent: the parent
// then takes them all in one step, with their index in one allocation of their exact size.
// Children still held when a load stops short (a fault, an exception) go with their subtrees
// when the holder ends.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <vorntag/VornTag1.h>

namespace vorn {

struct NodeSlotCache;

class CLoadedChildren {
  public:
    CLoadedChildren() = default;
    CLoadedChildren(const CLoadedChildren&) = delete;
    CLoadedChildren& operator=(const CLoadedChildren&) = delete;
    ~CLoadedChildren();

    // A new plain child of parent named strName, held for parent's Close; null when no
    // memory. Under a parent without settings it is added at once, as AddItem adds it. The
    // node's memory comes from pSlots when given (the calling thread's node slots).
    CVornTag1* Add(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode,
                   NodeSlotCache* pSlots = nullptr);
    // parent's children held so far become its children, behind any it has.
    void Close(CVornTag1& parent);

  private:
    // The held children of every open element, outer ones first, and their names.
    std::vector<CVornTag1*> m_held;
    std::vector<std::string_view> m_names;
};

}  // namespace vorn
