// Attribute lists that share one allocation: both list objects and the room for their
// elements. Loading makes them so, in the load's text blocks, sparing three allocations per
// element with attributes; a list that outgrows its room moves to the heap on its own.
#include <vorntag/VornTag1.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "frame/ArrayAccess.h"
#include "frame/TextBlock.h"
#include "tree/AttrIndex.h"
#include "tree/TagAttrBlock.h"
#include "tree/TagTree.h"

namespace {

using vorn::AttrLists;
using vorn::CArrayAccess;

struct HeapAttrBlock {
    AttrLists lists;
    CVornAttrIndex* pIndex = nullptr;  // made by the first lookup in a long list
};

static_assert(sizeof(AttrLists) % alignof(CString) == 0 &&
                  sizeof(HeapAttrBlock) % alignof(CString) == 0,
              "the room follows the lists aligned");
static_assert(offsetof(HeapAttrBlock, lists) == 0, "the lists open the allocation");

AttrLists& ListsOf(CStringArray* pNames) {
    return *reinterpret_cast<AttrLists*>(pNames);
}

// The text block the lists lie in, or null for lists on the heap.
char* TextBlockOf(AttrLists& lists) {
    const std::uint32_t nNote = CArrayAccess::Note(lists.names);
    return nNote != 0 ? reinterpret_cast<char*>(&lists) - nNote : nullptr;
}

}  // namespace

void CVornTagTree::MakeAttrBlock(CVornTag1& node, size_t nPairs, vorn::CTextArena* pText) {
    if (pText) {
        if (AttrLists* pLists = vorn::TakeTextLists(*pText, nPairs)) {
            SetAttrLists(node, pLists);
            return;
        }
    }
    void* pMemory = ::operator new(sizeof(HeapAttrBlock) + 2 * nPairs * sizeof(CString));
    HeapAttrBlock* pBlock = ::new (pMemory) HeapAttrBlock;
    vorn::PlaceLists(&pBlock->lists, sizeof(HeapAttrBlock), nPairs);
    SetAttrLists(node, &pBlock->lists);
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
    if (TextBlockOf(ListsOf(node.m_pAttrNames))) {
        if (!bMake) return nullptr;
        try {
            MoveAttrsToHeap(node);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return &reinterpret_cast<HeapAttrBlock*>(node.m_pAttrNames)->pIndex;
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
    // Loaded lists whose elements stand in their room, released by a batch: no destructor has
    // anything to do, the strings' counts and the block's hold on the lists go with the batch.
    if (node.m_bAttrBlock && pBatch) {
        AttrLists& lists = ListsOf(node.m_pAttrNames);
        char* const pTextBlock = TextBlockOf(lists);
        if (pTextBlock && CArrayAccess::IsLent(lists.names) && CArrayAccess::IsLent(lists.values)) {
            for (const CString& s : lists.names) pBatch->Discard(s);
            for (const CString& s : lists.values) pBatch->Discard(s);
            pBatch->ReleaseBlock(pTextBlock);
            node.m_bAttrBlock = false;
            node.m_pAttrNames = nullptr;
            node.m_pAttrValues = nullptr;
            return;
        }
    }
    FreeListsApart(node, pBatch);
}

void CVornTagTree::FreeListsApart(CVornTag1& node, vorn::CReleaseBatch* pBatch) noexcept {
    if (!node.m_bAttrBlock) {
        delete node.m_pAttrNames;
        delete node.m_pAttrValues;
        node.m_pAttrNames = nullptr;
        node.m_pAttrValues = nullptr;
        return;
    }
    AttrLists& lists = ListsOf(node.m_pAttrNames);
    char* const pTextBlock = TextBlockOf(lists);
    if (pBatch) {
        for (CString& s : lists.names) pBatch->Release(s);
        for (CString& s : lists.values) pBatch->Release(s);
    }
    // Lists whose strings the batch took and whose elements stand in their room leave
    // nothing for their destructors to do.
    if (!pBatch || !CArrayAccess::IsLent(lists.names) || !CArrayAccess::IsLent(lists.values))
        lists.~AttrLists();
    if (!pTextBlock) {
        HeapAttrBlock* pHeap = reinterpret_cast<HeapAttrBlock*>(&lists);
        delete pHeap->pIndex;
        ::operator delete(static_cast<void*>(pHeap));
    } else if (pBatch) {
        pBatch->ReleaseBlock(pTextBlock);
    } else {
        vorn::ReleaseTextBlock(pTextBlock);
    }
    node.m_bAttrBlock = false;
    node.m_pAttrNames = nullptr;
    node.m_pAttrValues = nullptr;
}
