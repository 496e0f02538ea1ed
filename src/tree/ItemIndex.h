// CVornItemIndex: a node's children in document order and the name index over them, made in
// one allocation at the first AddItem. Each key (a child name in the node's key form) stands
// for the children of that name in position order. Each child holds its order among its
// siblings, rising with the position: a deletion renumbers nothing, and a child's position is
// found from its order by a search.
//
// Up to kScanChildren children under a case-sensitive key form keep no keys at all: a
// child's key is then its name, and a lookup looks through the children. Past that, or with
// case folding, the keys live in a CVornItemKeys; the step is taken once and never undone.
// Case-sensitive keys are built at their first use, from the children as they stand then:
// children added before it (a load) cost no key work, and a parent never asked by name
// none at all. Should that build find no memory, a lookup looks through the children.
//
// A loaded parent gets its index and children in one allocation of their exact size
// (MakeLoaded), taken from the load's text blocks where it is small; the first child added
// later moves the children to a buffer of their own, the index itself stays. Every index is
// freed through Free.
#pragma once

#include <vorntag/VornCollections.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "tree/ItemKeys.h"

class CVornTag1;
namespace vorn {
class CReleaseBatch;
class CTextArena;
}  // namespace vorn

class CVornItemIndex {
  public:
    static constexpr size_t kScanChildren = 8;
    // Orders rise by one per child added; past this they are made positions again.
    static constexpr unsigned int kMaxOrder = 0xFFFFFFFEu;
    typedef CVornItemKeys::Entry Entry;
    typedef CVornItemKeys::List List;

    // bFold: keys are upper-cased names (the owner's case flag is set).
    CVornItemIndex(unsigned int nHashSize, bool bFold) noexcept;
    CVornItemIndex(const CVornItemIndex&) = delete;
    CVornItemIndex& operator=(const CVornItemIndex&) = delete;
    ~CVornItemIndex();

    // An index holding the n children at ppChildren, in that order, in one allocation with
    // them, from pText (a load's text blocks) when given and up to kLentChildren children;
    // their orders are their positions already. Throws std::bad_alloc, leaving nothing made.
    static CVornItemIndex* MakeLoaded(unsigned int nHashSize, bool bFold,
                                      CVornTag1* const* ppChildren, size_t n,
                                      vorn::CTextArena* pText = nullptr);
    // Frees an index however it was made (new or MakeLoaded); the hold on a text block goes
    // through pBatch when given.
    static void Free(CVornItemIndex* pIndex, vorn::CReleaseBatch* pBatch = nullptr) noexcept;
    // The most children whose index MakeLoaded takes from a text block: a wider element's
    // would leave a block's rest unused, and its allocation is shared by many children.
    static constexpr size_t kLentChildren = 128;

    // The owner's children (its m_pItemArray points here).
    CPtrArray& Items() { return m_items; }

    // Keys below are in the owner's key form.
    size_t Count(const char* pKey, size_t nLen);
    CVornTag1* At(const char* pKey, size_t nLen, size_t nOccurrence);
    // The occurrence under the key of the child at nPosition, or -1.
    long OccurrenceOf(const char* pKey, size_t nLen, unsigned int nPosition);
    // Appends pChild, whose key this is, behind every child; on failure nothing changed.
    void Add(const char* pKey, size_t nLen, CVornTag1* pChild);
    // Takes the child at nOccurrence of the key out of the children and the index, renumbering
    // the children behind it; null when there is none.
    CVornTag1* Remove(const char* pKey, size_t nLen, size_t nOccurrence);
    // Moves pChild from the old key to the new one (a rename in place); on failure nothing
    // changed.
    void Rekey(CVornTag1* pChild, const char* pOld, size_t nOld, const char* pNew, size_t nNew);
    // Rebuilds the keys for a new key form; on failure nothing changed.
    void Refold(bool bFold);
    // The position of a child of the owner.
    size_t PositionOf(const CVornTag1* pChild) const;

    size_t KeyCount();

    // For checks: the text block the index stands in, or null for one on the heap.
    char* TextBlock() const;
    // For checks: the keys, or null while the children's names serve as keys or the keys
    // wait for their first use (KeysDue).
    bool Folds() const { return m_bFold; }
    CVornItemKeys* Keys() const { return m_pKeys.get(); }
    bool KeysDue() const { return m_bKeysDue; }

  private:
    CVornTag1* Child(size_t i) const { return static_cast<CVornTag1*>(m_items.GetData()[i]); }
    size_t Size() const { return static_cast<size_t>(m_items.GetSize()); }
    bool ChildHasKey(size_t i, const char* pKey, size_t nLen) const;
    // Keys in the given form for the children as they stand.
    std::unique_ptr<CVornItemKeys> BuildKeys(bool bFold) const;
    // The keys that wait for their first use, built; without memory they stay due and the
    // children's names serve (a due key form never folds).
    CVornItemKeys* ReadyKeys() {
        if (m_bKeysDue) BuildDueKeys();
        return m_pKeys.get();
    }
    void BuildDueKeys() noexcept;
    // Gives the children a heap buffer of their own, with room for more.
    void MoveItemsToHeap();

    CPtrArray m_items;
    std::unique_ptr<CVornItemKeys> m_pKeys;
    unsigned int m_nHashSize;
    bool m_bFold;
    // The children's buffer lies in the index's allocation, behind it (MakeLoaded). In a
    // text block, m_items' note holds how far into the block the index stands (never 0: the
    // block's head comes first); on the heap it is 0.
    bool m_bItemsInPlace = false;
    // Case-sensitive keys not yet built for more than kScanChildren children.
    bool m_bKeysDue = false;
};
