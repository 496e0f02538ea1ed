// CVornAttrIndex: the names of a node's attributes by key form, for nodes with many
// attributes, so that a lookup by name costs no walk through the list. It lives with the
// attribute lists in their shared allocation and follows the lists through AddAttr and
// RemoveAttr; a list changed another way (a merge of a copy) no longer has the index's
// length, and the index is then made again from the list. Each attribute holds an order,
// rising with its position: a removal renumbers nothing, and a position is found from its
// order by a search. The orders stand in an array that, like the lists, moves the shorter side
// on a removal: removals from either end cost constant time.
//
// The names themselves stay in the list: a flat table holds, per key, the hash and the order
// of the first name of that key, and a hit is confirmed against the list, so a lookup touches
// one slot and one name, and an attribute costs the index a few bytes.
#pragma once

#include <vorntag/VornCollections.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CVornAttrIndex {
  public:
    // Lists up to this long are looked through instead.
    static constexpr int kFromCount = 32;

    // The index of names, made from the list; throws on no memory.
    CVornAttrIndex(const CStringArray& names, int bNoCase);

    // True when the index still describes names under the node's case flag (the same length
    // as when last followed).
    bool Follows(const CStringArray& names, int bNoCase) const {
        return m_orders.GetSize() == names.GetSize() && (m_bNoCase != 0) == (bNoCase != 0);
    }
    // The position of the first attribute called pszName, or -1.
    int Find(const CStringArray& names, const char* pszName) const;
    // The name at the end of the list was just appended. False when the index could not
    // follow: it must then be dropped.
    bool Appended(const CStringArray& names) noexcept;
    // The name at nPos is about to be removed. False when the index cannot follow.
    bool Removing(const CStringArray& names, int bNoCase, int nPos) noexcept;

    // The key form of an attribute name: two names are the same attribute under the node's
    // comparison (exact, or without case as CString::CompareNoCase) exactly when their key
    // forms are equal. Upper-casing folds the letters outside double-byte characters, as the
    // comparison does.
    static std::string KeyForm(const char* pszName, int bNoCase);

  private:
    // The hash of a name's key form; names of one key have one hash.
    uint32_t HashOf(const char* pszName) const;
    // The position of the attribute of nOrder, or -1.
    int PositionOf(uint32_t nOrder) const;
    // The slot of the first name of pszName's key, or -1.
    long FindSlot(const CStringArray& names, const char* pszName, uint32_t nHash) const;
    // Notes the name at nPos, of order nOrder, unless its key is held already.
    void Place(const CStringArray& names, int nPos, uint32_t nOrder);
    void Grow();
    void EraseSlot(size_t nSlot);
    size_t Mask() const { return m_slots.size() - 1; }

    // (hash << 32) | (order + 1); 0 = empty. Linear probing, a load of at most a half.
    std::vector<uint64_t> m_slots;
    size_t m_nKeys = 0;
    CVornArray<uint32_t> m_orders;  // parallel to the names
    uint32_t m_nNext = 0;
    int m_bNoCase;
    bool m_bRepeats = false;  // a key held by more than one name: a removal cannot follow
};
