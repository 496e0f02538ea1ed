// CVornAttrIndex: the names of a node's attributes by key form, for nodes with many
// attributes, so that a lookup by name costs no walk through the list. It lives with the
// attribute lists in their shared allocation and follows the lists through AddAttr and
// RemoveAttr; a list changed another way (a merge of a copy) no longer has the index's
// length, and the index is then made again from the list. Each attribute holds an order,
// rising with its position: a removal renumbers nothing, and a position is found from its
// order by a search. The orders stand in an array that, like the lists, moves the shorter side
// on a removal: removals from either end cost constant time.
#pragma once

#include <vorntag/VornCollections.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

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
    std::unordered_map<std::string, uint32_t> m_keys;  // key form -> order
    CVornArray<uint32_t> m_orders;                     // parallel to the names
    uint32_t m_nNext = 0;
    int m_bNoCase;
    bool m_bRepeats = false;  // a key held by more than one name: a removal cannot follow
};
