// Attribute lists that share one allocation: both list objects and the room for their
// elements. Loading makes them so, in the load's text blocks, sparing three allocations per
// element with attributes; a list that outgrows its room moves to the heap on its own.
#include <vorntag/VornTag1.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "frame/TextBlock.h"
#include "tree/AttrIndex.h"
#include "tree/TagTree.h"

namespace {

// The lists, first in the allocation, so that a node's m_pAttrNames is its address; the
// elements' room follows them.
struct AttrLists {
    alignas(CStringArray) unsigned char acNames[sizeof(CStringArray)];
    alignas(CStringArray) unsigned char acValues[sizeof(CStringArray)];
};

// On the heap the allocation starts with an arena of its own over the room, and the lists keep
// the name index of a long list. In a load's text block the lists take the block's arena,
// which needs no room here, the block is the one that arena opens, and a list that wants an
// index moves to the heap first: few loaded lists are long.
struct HeapAttrBlock {
    vorn::CArrayArena arena;
    AttrLists lists;
    CVornAttrIndex* pIndex = nullptr;  // made by the first lookup in a long list
};

template <typename T>
constexpr size_t RoomOffset() {
    return (sizeof(T) + alignof(CString) - 1) / alignof(CString) * alignof(CString);
}

AttrLists& ListsOf(CStringArray* pNames) {
    return *reinterpret_cast<AttrLists*>(pNames);
}

// The heap allocation the lists open, or null when they lie in a text block.
HeapAttrBlock* HeapBlockOf(AttrLists& lists, vorn::CArrayArena* pArena) {
    char* pBlock = reinterpret_cast<char*>(&lists) - offsetof(HeapAttrBlock, lists);
    return reinterpret_cast<char*>(pArena) == pBlock ? reinterpret_cast<HeapAttrBlock*>(pBlock)
                                                     : nullptr;
}

// Makes the lists at pLists over the arena, their elements' room at pRoom (nPairs each).
void PlaceLists(AttrLists* pLists, vorn::CArrayArena* pArena, char* pRoom, size_t nPairs) {
    CStringArray* pNames = ::new (pLists->acNames) CStringArray(pArena);
    CStringArray* pValues = ::new (pLists->acValues) CStringArray(pArena);
    // The arena lends the room for the two reservations, which cannot fail within it, and is
    // used up again afterwards.
    char* const pNext = pArena->pNext;
    pArena->pNext = pRoom;
    pNames->Reserve(static_cast<int>(nPairs));
    pValues->Reserve(static_cast<int>(nPairs));
    pArena->pNext = pNext;
}

}  // namespace

void CVornTagTree::MakeAttrBlock(CVornTag1& node, size_t nPairs, vorn::CTextArena* pText) {
    const size_t nRoom = 2 * nPairs * sizeof(CString);
    if (pText) {
        char* pTextBlock = nullptr;
        if (void* pMemory = pText->TakeRaw(RoomOffset<AttrLists>() + nRoom, pTextBlock)) {
            AttrLists* pLists = ::new (pMemory) AttrLists;
            PlaceLists(pLists, vorn::TextBlockArena(pTextBlock),
                       static_cast<char*>(pMemory) + RoomOffset<AttrLists>(), nPairs);
            SetAttrLists(node, pLists);
            return;
        }
    }
    void* pMemory = ::operator new(RoomOffset<HeapAttrBlock>() + nRoom);
    HeapAttrBlock* pBlock = ::new (pMemory) HeapAttrBlock;
    char* pRoom = static_cast<char*>(pMemory) + RoomOffset<HeapAttrBlock>();
    pBlock->arena.pNext = pRoom + nRoom;
    pBlock->arena.pEnd = pRoom + nRoom;
    PlaceLists(&pBlock->lists, &pBlock->arena, pRoom, nPairs);
    SetAttrLists(node, &pBlock->lists);
}

void CVornTagTree::SetAttrLists(CVornTag1& node, void* pLists) noexcept {
    AttrLists* p = static_cast<AttrLists*>(pLists);
    node.m_pAttrNames = std::launder(reinterpret_cast<CStringArray*>(p->acNames));
    node.m_pAttrValues = std::launder(reinterpret_cast<CStringArray*>(p->acValues));
    node.m_bAttrBlock = true;
}

void CVornTagTree::DetachAttrBlock(CVornTag1& node) {
    if (!node.m_bAttrBlock) return;
    std::unique_ptr<CStringArray> pNames(new CStringArray);
    std::unique_ptr<CStringArray> pValues(new CStringArray);
    pNames->Reserve(node.m_pAttrNames->GetSize());
    pValues->Reserve(node.m_pAttrValues->GetSize());
    // Moving a string cannot fail.
    for (CString& s : *node.m_pAttrNames) pNames->Add(std::move(s));
    for (CString& s : *node.m_pAttrValues) pValues->Add(std::move(s));
    FreeAttrLists(node);
    node.m_pAttrNames = pNames.release();
    node.m_pAttrValues = pValues.release();
}

void CVornTagTree::AttachAttrBlock(CVornTag1& node) {
    if (node.m_bAttrBlock || !node.m_pAttrNames || !node.m_pAttrValues) return;
    std::unique_ptr<CStringArray> pNames(node.m_pAttrNames);
    std::unique_ptr<CStringArray> pValues(node.m_pAttrValues);
    const int nPairs = std::max(pNames->GetSize(), pValues->GetSize());
    node.m_pAttrNames = nullptr;
    node.m_pAttrValues = nullptr;
    try {
        MakeAttrBlock(node, static_cast<size_t>(nPairs));
    } catch (...) {
        node.m_pAttrNames = pNames.release();
        node.m_pAttrValues = pValues.release();
        throw;
    }
    // Within the room: moving the strings in cannot fail.
    for (CString& s : *pNames) node.m_pAttrNames->Add(std::move(s));
    for (CString& s : *pValues) node.m_pAttrValues->Add(std::move(s));
}

CVornAttrIndex** CVornTagTree::AttrIndexSlot(CVornTag1& node, bool bMake) noexcept {
    if (!node.m_bAttrBlock) return nullptr;
    HeapAttrBlock* pHeap =
        HeapBlockOf(ListsOf(node.m_pAttrNames), node.m_pAttrNames->GetAllocator().Arena());
    if (!pHeap && bMake) {
        try {
            MoveAttrsToHeap(node);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        pHeap = HeapBlockOf(ListsOf(node.m_pAttrNames), node.m_pAttrNames->GetAllocator().Arena());
    }
    return pHeap ? &pHeap->pIndex : nullptr;
}

void CVornTagTree::MoveAttrsToHeap(CVornTag1& node) {
    CStringArray* pNames = node.m_pAttrNames;
    CStringArray* pValues = node.m_pAttrValues;
    const int nPairs = std::max(pNames->GetSize(), pValues->GetSize());
    node.m_pAttrNames = node.m_pAttrValues = nullptr;
    node.m_bAttrBlock = false;
    try {
        MakeAttrBlock(node, static_cast<size_t>(nPairs));
    } catch (...) {
        node.m_pAttrNames = pNames;
        node.m_pAttrValues = pValues;
        node.m_bAttrBlock = true;
        throw;
    }
    // Within the room: moving the strings in cannot fail.
    for (CString& s : *pNames) node.m_pAttrNames->Add(std::move(s));
    for (CString& s : *pValues) node.m_pAttrValues->Add(std::move(s));
    // The old lists go the way they were made.
    std::swap(pNames, node.m_pAttrNames);
    std::swap(pValues, node.m_pAttrValues);
    FreeAttrLists(node);
    node.m_pAttrNames = pNames;
    node.m_pAttrValues = pValues;
    node.m_bAttrBlock = true;
}

void CVornTagTree::FreeAttrLists(CVornTag1& node, vorn::CReleaseBatch* pBatch) noexcept {
    if (pBatch && node.m_pAttrNames && node.m_pAttrValues) {
        for (CString& s : *node.m_pAttrNames) pBatch->Release(s);
        for (CString& s : *node.m_pAttrValues) pBatch->Release(s);
    }
    if (node.m_bAttrBlock) {
        AttrLists& lists = ListsOf(node.m_pAttrNames);
        vorn::CArrayArena* pArena = node.m_pAttrNames->GetAllocator().Arena();
        HeapAttrBlock* pHeap = HeapBlockOf(lists, pArena);
        if (pHeap) delete pHeap->pIndex;
        // Lists whose strings the batch took and whose elements lie in the allocation leave
        // nothing for their destructors to do.
        if (!pBatch || !pArena->Holds(node.m_pAttrNames->GetData()) ||
            !pArena->Holds(node.m_pAttrValues->GetData())) {
            node.m_pAttrNames->~CStringArray();
            node.m_pAttrValues->~CStringArray();
        }
        if (pHeap) {
            ::operator delete(static_cast<void*>(pHeap));
        } else if (pBatch) {
            pBatch->ReleaseBlock(vorn::TextBlockOfArena(pArena));
        } else {
            vorn::ReleaseTextBlock(vorn::TextBlockOfArena(pArena));
        }
        node.m_bAttrBlock = false;
    } else {
        delete node.m_pAttrNames;
        delete node.m_pAttrValues;
    }
    node.m_pAttrNames = nullptr;
    node.m_pAttrValues = nullptr;
}
