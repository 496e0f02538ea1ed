// Attribute lists that share one allocation: the arena, both list objects and the room for
// their elements. Loading makes them so, sparing three allocations per element with
// attributes; a list that outgrows its room moves to the heap on its own.
#include <vorntag/VornTag1.h>

#include <algorithm>
#include <memory>
#include <new>

#include "frame/TextBlock.h"
#include "tree/AttrIndex.h"
#include "tree/TagTree.h"

namespace {

// The allocation, in order: the arena (so that its address is the allocation's), the two
// lists, then the elements' room.
struct AttrBlock {
    vorn::CArrayArena arena;
    alignas(CStringArray) unsigned char acNames[sizeof(CStringArray)];
    alignas(CStringArray) unsigned char acValues[sizeof(CStringArray)];
    CVornAttrIndex* pIndex = nullptr;  // made by the first lookup in a long list
    char* pTextBlock = nullptr;        // the load's text block holding the allocation, if any
};

constexpr size_t kRoomOffset =
    (sizeof(AttrBlock) + alignof(CString) - 1) / alignof(CString) * alignof(CString);

}  // namespace

void CVornTagTree::MakeAttrBlock(CVornTag1& node, size_t nPairs, vorn::CTextArena* pText) {
    const size_t nRoom = 2 * nPairs * sizeof(CString);
    char* pTextBlock = nullptr;
    void* pMemory = pText ? pText->TakeRaw(kRoomOffset + nRoom, pTextBlock) : nullptr;
    if (!pMemory) pMemory = ::operator new(kRoomOffset + nRoom);
    AttrBlock* pBlock = ::new (pMemory) AttrBlock;
    pBlock->pTextBlock = pTextBlock;
    char* pRoom = static_cast<char*>(pMemory) + kRoomOffset;
    pBlock->arena.pNext = pRoom;
    pBlock->arena.pEnd = pRoom + nRoom;
    CStringArray* pNames = ::new (pBlock->acNames) CStringArray(&pBlock->arena);
    CStringArray* pValues = ::new (pBlock->acValues) CStringArray(&pBlock->arena);
    // Within the room: these cannot fail.
    pNames->Reserve(static_cast<int>(nPairs));
    pValues->Reserve(static_cast<int>(nPairs));
    node.m_pAttrNames = pNames;
    node.m_pAttrValues = pValues;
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

CVornAttrIndex** CVornTagTree::AttrIndexSlot(CVornTag1& node) noexcept {
    if (!node.m_bAttrBlock) return nullptr;
    return &reinterpret_cast<AttrBlock*>(node.m_pAttrNames->GetAllocator().Arena())->pIndex;
}

void CVornTagTree::FreeAttrLists(CVornTag1& node, vorn::CReleaseBatch* pBatch) noexcept {
    if (pBatch && node.m_pAttrNames && node.m_pAttrValues) {
        for (CString& s : *node.m_pAttrNames) pBatch->Release(s);
        for (CString& s : *node.m_pAttrValues) pBatch->Release(s);
    }
    if (node.m_bAttrBlock) {
        vorn::CArrayArena* pArena = node.m_pAttrNames->GetAllocator().Arena();
        delete reinterpret_cast<AttrBlock*>(pArena)->pIndex;
        node.m_pAttrNames->~CStringArray();
        node.m_pAttrValues->~CStringArray();
        char* pTextBlock = reinterpret_cast<AttrBlock*>(pArena)->pTextBlock;
        if (pTextBlock && pBatch) {
            pBatch->ReleaseBlock(pTextBlock);
        } else if (pTextBlock) {
            vorn::ReleaseTextBlock(pTextBlock);
        } else {
            ::operator delete(static_cast<void*>(pArena));
        }
        node.m_bAttrBlock = false;
    } else {
        delete node.m_pAttrNames;
        delete node.m_pAttrValues;
    }
    node.m_pAttrNames = nullptr;
    node.m_pAttrValues = nullptr;
}
