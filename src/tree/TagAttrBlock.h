// The layout of attribute lists that share one allocation with the room for their elements
// (made and freed in TagAttrBlock.cpp): what a load needs to make them in its text block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <vorntag/VornCollections.h>

#include "frame/ArrayAccess.h"
#include "frame/TextBlock.h"
#include "tree/TagTree.h"

namespace vorn {

// The lists, first in the allocation, so that a node's m_pAttrNames is its address; the
// elements' room follows them, lent to the lists. In a load's text block the names' note
// holds how far into the block the lists stand (never 0: the block's head comes first); on
// the heap it is 0 and the lists keep the name index of a long list. A list that wants an
// index moves to the heap first: few loaded lists are long.
struct AttrLists {
    CStringArray names;
    CStringArray values;
};

// Makes the lists at pMemory, each lent the room for nPairs behind them.
inline AttrLists* PlaceLists(void* pMemory, size_t nRoomOffset, size_t nPairs) noexcept {
    AttrLists* pLists = ::new (pMemory) AttrLists;
    CString* pRoom = reinterpret_cast<CString*>(static_cast<char*>(pMemory) + nRoomOffset);
    CArrayAccess::Lend(pLists->names, pRoom, nPairs);
    CArrayAccess::Lend(pLists->values, pRoom + nPairs, nPairs);
    return pLists;
}

// Lists with room for nPairs in the arena's blocks, or null when a block cannot hold them.
// Throws std::bad_alloc when no block can be had.
inline AttrLists* TakeTextLists(CTextArena& arena, size_t nPairs) {
    char* pTextBlock = nullptr;
    void* pMemory = arena.TakeRaw(sizeof(AttrLists) + 2 * nPairs * sizeof(CString), pTextBlock);
    if (!pMemory) return nullptr;
    AttrLists* pLists = PlaceLists(pMemory, sizeof(AttrLists), nPairs);
    CArrayAccess::SetNote(pLists->names,
                          static_cast<std::uint32_t>(static_cast<char*>(pMemory) - pTextBlock));
    return pLists;
}

}  // namespace vorn

void CVornTagTree::SetAttrLists(CVornTag1& node, void* pLists) noexcept {
    vorn::AttrLists* p = static_cast<vorn::AttrLists*>(pLists);
    node.m_pAttrNames = &p->names;
    node.m_pAttrValues = &p->values;
    node.m_bAttrBlock = true;
}
