/*
 * Holds a node's children in sequence and finds them by key and occurrence. Exact-case lookups can
 * compare the children's names directly, and a key table takes over for longer lists; folded
 * lookups have a table from the start. Each child carries an order that rises along the list, and
 * a removal leaves a gap in the orders, so PositionOf has to search for a position. An index from
 * MakeLoaded shares one block with its array of children, which is why Free releases it and Add
 * first moves the array out.
 */
#include "tree/ItemIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "frame/ArrayAccess.h"
#include "frame/TextBlock.h"
#include "tree/TagTree.h"

namespace {

// Where the children stand behind an index made by MakeLoaded.
constexpr size_t kItemsOffset =
    (sizeof(CVornItemIndex) + alignof(void*) - 1) / alignof(void*) * alignof(void*);

}  // namespace

CVornItemIndex::CVornItemIndex(unsigned int nHashSize, bool bFold) noexcept
    : m_nHashSize(nHashSize), m_bFold(bFold) {}

CVornItemIndex::~CVornItemIndex() {
    // The array in place is part of the index's own block, so m_items must let go of it before its
    // own destructor runs.
    if (m_bItemsInPlace) vorn::CArrayAccess::Forget(m_items);
}

// No orders are set here: the children must already carry orders rising along ppChildren, because
// PositionOf and Add rely on them.
CVornItemIndex* CVornItemIndex::MakeLoaded(unsigned int nHashSize, bool bFold,
                                           CVornTag1* const* ppChildren, size_t n,
                                           vorn::CTextArena* pText) {
    const size_t nBytes = kItemsOffset + n * sizeof(void*);
    char* pTextBlock = nullptr;
    void* pMemory = pText && n <= kLentChildren ? pText->TakeRaw(nBytes, pTextBlock) : nullptr;
    // Reached without an arena, with too many children for a loan, or when the arena gives
    // nothing.
    if (!pMemory) pMemory = ::operator new(nBytes);
    CVornItemIndex* pIndex = ::new (pMemory) CVornItemIndex(nHashSize, bFold);
    void** ppItems = reinterpret_cast<void**>(static_cast<char*>(pMemory) + kItemsOffset);
    memcpy(ppItems, ppChildren, n * sizeof(void*));
    vorn::CArrayAccess::Adopt(pIndex->m_items, ppItems, n);
    pIndex->m_bItemsInPlace = true;
    if (pTextBlock) {
        // The note is the distance from the start of the text block to the index, which TextBlock
        // subtracts again: a block at 1000 and an index at 1240 give 240. Zero stands for an index
        // on the heap.
        vorn::CArrayAccess::SetNote(
            pIndex->m_items, static_cast<std::uint32_t>(static_cast<char*>(pMemory) - pTextBlock));
    }
    // Exact keys can wait, since the names themselves answer until then. Folded keys are built at
    // once, because ChildHasKey compares unfolded names.
    if (!bFold) {
        pIndex->m_bKeysDue = n > kScanChildren;
        return pIndex;
    }
    try {
        pIndex->m_pKeys = pIndex->BuildKeys(bFold);
    } catch (...) {
        // The block may belong to the arena, so a plain delete would be wrong here.
        Free(pIndex);
        throw;
    }
    return pIndex;
}

void CVornItemIndex::Free(CVornItemIndex* pIndex, vorn::CReleaseBatch* pBatch) noexcept {
    if (!pIndex) return;
    // Read before the destructor runs, since the note lives in m_items.
    char* const pTextBlock = pIndex->TextBlock();
    pIndex->~CVornItemIndex();
    if (!pTextBlock) {
        // Unsized: an index made by MakeLoaded is larger than the object.
        ::operator delete(static_cast<void*>(pIndex));
    } else if (pBatch) {
        pBatch->ReleaseBlock(pTextBlock);
    } else {
        vorn::ReleaseTextBlock(pTextBlock);
    }
}

char* CVornItemIndex::TextBlock() const {
    const std::uint32_t nNote = vorn::CArrayAccess::Note(m_items);
    return nNote != 0 ? const_cast<char*>(reinterpret_cast<const char*>(this)) - nNote : nullptr;
}

void CVornItemIndex::MoveItemsToHeap() {
    const int n = m_items.GetSize();
    CPtrArray items;
    // Twice the count leaves room for the additions that follow: 5 children get 10 places, 1 child
    // gets 3.
    items.Reserve(std::max(3, 2 * n));
    for (void* p : m_items) items.Add(p);
    // The old array is let go only after the copy is complete, so a failed allocation leaves it in
    // use. Its room in the block stays unused until Free.
    vorn::CArrayAccess::Forget(m_items);
    m_items = std::move(items);
    m_bItemsInPlace = false;
}

bool CVornItemIndex::ChildHasKey(size_t i, const char* pKey, size_t nLen) const {
    const std::string_view strName = CVornTagTree::NameOf(*Child(i));
    return strName.size() == nLen && memcmp(strName.data(), pKey, nLen) == 0;
}

void CVornItemIndex::BuildDueKeys() noexcept {
    try {
        m_pKeys = BuildKeys(false);
        m_bKeysDue = false;
    } catch (...) {
        // Still due: the children's names serve until a later use finds the memory.
    }
}

size_t CVornItemIndex::Count(const char* pKey, size_t nLen) {
    if (CVornItemKeys* pKeys = ReadyKeys()) {
        Entry* pEntry = pKeys->Find(pKey, nLen);
        return pEntry ? pEntry->list.size() : 0;
    }
    size_t n = 0;
    for (size_t i = 0; i < Size(); ++i) n += ChildHasKey(i, pKey, nLen);
    return n;
}

CVornTag1* CVornItemIndex::At(const char* pKey, size_t nLen, size_t nOccurrence) {
    if (CVornItemKeys* pKeys = ReadyKeys()) {
        Entry* pEntry = pKeys->Find(pKey, nLen);
        return pEntry && nOccurrence < pEntry->list.size() ? pEntry->list[nOccurrence] : nullptr;
    }
    for (size_t i = 0; i < Size(); ++i) {
        // The count falls only on a match: for names a, b, a and occurrence 1 of a, the first a
        // lowers it to 0 and the third child is returned.
        if (ChildHasKey(i, pKey, nLen) && nOccurrence-- == 0) return Child(i);
    }
    return nullptr;
}

// The reverse of At: in a, b, a the child at position 2 is occurrence 1 of a. A position past the
// end, or a child with another key in the scan, gives -1.
long CVornItemIndex::OccurrenceOf(const char* pKey, size_t nLen, unsigned int nPosition) {
    if (nPosition >= Size()) return -1;
    if (CVornItemKeys* pKeys = ReadyKeys()) {
        Entry* pEntry = pKeys->Find(pKey, nLen);
        return pEntry ? pEntry->list.IndexOf(Child(nPosition), nPosition) : -1;
    }
    if (!ChildHasKey(nPosition, pKey, nLen)) return -1;
    long k = 0;
    for (size_t i = 0; i < nPosition; ++i) k += ChildHasKey(i, pKey, nLen);
    return k;
}

void CVornItemIndex::Add(const char* pKey, size_t nLen, CVornTag1* pChild) {
    // The array in place was sized for exactly the loaded children and can't grow.
    if (m_bItemsInPlace) MoveItemsToHeap();
    const size_t nSize = Size();
    // The heap's smallest block holds three pointers anyway.
    if (nSize == 0) m_items.Reserve(3);
    unsigned int nOrder = 0;
    if (nSize != 0) {
        // The new order follows the last child's, not the count: after removals have left orders
        // 0, 1, 5, the next is 6, though only three children stand.
        nOrder = CVornTagTree::Order(*Child(nSize - 1));
        if (nOrder >= kMaxOrder) {
            // Orders used up by many additions: back to positions, in one pass.
            for (size_t i = 0; i < nSize; ++i)
                CVornTagTree::SetOrder(*Child(i), static_cast<unsigned int>(i));
            // Together with the increment below, this gives the new child its position as order.
            nOrder = static_cast<unsigned int>(nSize - 1);
        }
        ++nOrder;
    }
    // The child joins the list with its order before the keys are touched, so that BuildKeys,
    // which walks the list, takes it in as well.
    m_items.Add(pChild);
    CVornTagTree::SetOrder(*pChild, nOrder);
    try {
        if (m_pKeys) {
            m_pKeys->Append(pKey, nLen, pChild);
        } else if (m_bFold) {
            m_pKeys = BuildKeys(m_bFold);
        } else if (Size() > kScanChildren) {
            m_bKeysDue = true;
        }
    } catch (...) {
        // The new child was added last, so it stands at nSize. Renumbered orders or a moved array
        // may stay, as neither changes the sequence.
        m_items.RemoveAt(static_cast<int>(nSize));
        throw;
    }
}

CVornTag1* CVornItemIndex::Remove(const char* pKey, size_t nLen, size_t nOccurrence) {
    CVornTag1* pChild = nullptr;
    size_t nPos;
    if (CVornItemKeys* pKeys = ReadyKeys()) {
        Entry* pEntry = pKeys->Find(pKey, nLen);
        if (!pEntry || nOccurrence >= pEntry->list.size()) return nullptr;
        pChild = pEntry->list[nOccurrence];
        // A list of every child holds each at its position.
        nPos = pEntry->list.size() == Size() ? nOccurrence : PositionOf(pChild);
        // The entry's list is read for the child and its position before Erase changes it.
        pKeys->Erase(pEntry, nOccurrence);
    } else {
        pChild = At(pKey, nLen, nOccurrence);
        if (!pChild) return nullptr;
        nPos = PositionOf(pChild);
    }
    // Near the front the children before it move, not the ones behind.
    m_items.RemoveAt(static_cast<int>(nPos));
    // The children behind keep their orders: 0, 1, 2, 3 without the second becomes 0, 2, 3. The
    // child is handed back, not deleted.
    return pChild;
}

// The child must be in the list, which therefore is not empty; the result of the search is not
// checked against pChild. With orders 0, 2, 3, 7, order 3 starts with hi at 3, moves lo to 2, then
// hi to 2, and gives position 2.
size_t CVornItemIndex::PositionOf(const CVornTag1* pChild) const {
    void* const* items = m_items.GetData();
    const unsigned int nOrder = CVornTagTree::Order(*pChild);
    // Orders are positions until a deletion; a child stands at or before its order.
    size_t hi = std::min<size_t>(nOrder, Size() - 1);
    if (items[hi] == pChild) return hi;
    if (items[0] == pChild) return 0;
    size_t lo = 0;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (CVornTagTree::Order(*Child(mid)) < nOrder) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void CVornItemIndex::Rekey(CVornTag1* pChild, const char* pOld, size_t nOld, const char* pNew,
                           size_t nNew) {
    // The child's key is its name, or the keys are built later from the names as they stand.
    if (!m_pKeys) return;
    // Insert before removing, so a failed allocation leaves the index as it was.
    m_pKeys->Insert(pNew, nNew, pChild);
    Entry* pEntry = m_pKeys->Find(pOld, nOld);
    if (!pEntry) return;
    // This is the child's place among the holders of the old key, not among all children. A
    // renaming leaves its order alone, so PositionOf still finds it.
    long k = pEntry->list.IndexOf(pChild, PositionOf(pChild));
    if (k >= 0) m_pKeys->Erase(pEntry, static_cast<size_t>(k));
}

void CVornItemIndex::Refold(bool bFold) {
    if (bFold) {
        // Building may throw, so it comes before either flag changes.
        m_pKeys = BuildKeys(bFold);
        m_bKeysDue = false;
    } else {
        // Folded keys can't serve exact lookups, so they are dropped, and a long list is marked to
        // have exact ones built later.
        m_pKeys.reset();
        m_bKeysDue = Size() > kScanChildren;
    }
    m_bFold = bFold;
}

std::unique_ptr<CVornItemKeys> CVornItemIndex::BuildKeys(bool bFold) const {
    std::unique_ptr<CVornItemKeys> pKeys(new CVornItemKeys(m_nHashSize));
    // Loaded names are shared: a child whose name is the very string of the one before it
    // joins that one's key without a lookup.
    Entry* pLast = nullptr;
    std::string_view strLast;
    for (size_t i = 0; i < Size(); ++i) {
        const std::string_view strName = CVornTagTree::NameOf(*Child(i));
        // This compares addresses, not letters. An equal name stored elsewhere merely takes the
        // longer way through AppendEntry.
        if (pLast && strName.data() == strLast.data() && strName.size() == strLast.size()) {
            pLast->list.PushBack(Child(i));
            continue;
        }
        CVornTagTree::Key key(bFold, strName.data(), strName.size());
        pLast = &pKeys->AppendEntry(key.Data(), key.Size(), Child(i));
        strLast = strName;
    }
    return pKeys;
}

size_t CVornItemIndex::KeyCount() {
    if (CVornItemKeys* pKeys = ReadyKeys()) return pKeys->Size();
    size_t n = 0;
    for (size_t i = 0; i < Size(); ++i) {
        const std::string_view strName = CVornTagTree::NameOf(*Child(i));
        bool bSeen = false;
        // A name counts only at its first child, so a, b, a gives 2.
        for (size_t j = 0; j < i && !bSeen; ++j)
            bSeen = ChildHasKey(j, strName.data(), strName.size());
        n += !bSeen;
    }
    return n;
}
