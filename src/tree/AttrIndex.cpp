/*
 * Maps attribute names to positions through an open-addressed table that stores hashes and orders
 * but no names. The list itself is passed to each call, since a hash hit counts only once the
 * listed name agrees. A lookup runs from the name to its hash, along the probe run to a slot, and
 * from the slot's order to a position. Orders and list must stay parallel, so Appended is called
 * after the list has grown and Removing while the name still stands in it.
 */
#include "tree/AttrIndex.h"

#include "tree/ItemKeys.h"
#include "tree/TagTree.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// This must agree with HashOf: names equal here need equal hashes, or FindSlot would skip a match.
bool SameName(const CString& strStored, const char* pszName, int bNoCase) {
    return (bNoCase ? strStored.CompareNoCase(pszName) : strStored.Compare(pszName)) == 0;
}

uint32_t HashOfSlot(uint64_t nSlot) {
    return static_cast<uint32_t>(nSlot >> 32);
}

// The low half holds the order plus one, so order 0 with hash 0 is stored as 1 and not taken for
// an empty slot.
uint32_t OrderOfSlot(uint64_t nSlot) {
    return static_cast<uint32_t>(nSlot) - 1;
}

}  // namespace

std::string CVornAttrIndex::KeyForm(const char* pszName, int bNoCase) {
    return CVornTagTree::KeyForm(pszName, bNoCase != 0).Str();
}

// A stored name is compared as a zero-terminated string, so it is keyed so too.
uint32_t CVornAttrIndex::HashOf(const char* pszName) const {
    if (!m_bNoCase) return static_cast<uint32_t>(CVornItemKeys::Hash(pszName, strlen(pszName)));
    const std::string strKey = KeyForm(pszName, m_bNoCase);
    return static_cast<uint32_t>(CVornItemKeys::Hash(strKey.data(), strKey.size()));
}

CVornAttrIndex::CVornAttrIndex(const CStringArray& names, int bNoCase) : m_bNoCase(bNoCase) {
    const int n = names.GetSize();
    // A power of two, as Mask needs, with room for all names at half load: 100 names take 256
    // slots.
    size_t nSlots = 64;
    while (nSlots < 2 * static_cast<size_t>(n)) nSlots *= 2;
    m_slots.assign(nSlots, 0);
    m_orders.Reserve(n);
    for (int i = 0; i < n; ++i) {
        m_orders.Add(m_nNext);
        Place(names, i, m_nNext++);
    }
}

int CVornAttrIndex::PositionOf(uint32_t nOrder) const {
    const int n = m_orders.GetSize();
    if (n == 0) return -1;
    const uint32_t* pOrders = m_orders.GetData();
    // Orders are positions until a removal; an attribute stands at or before its order, and
    // after removals from the front only, its order less the first one.
    size_t i = std::min<size_t>(nOrder, static_cast<size_t>(n) - 1);
    // With orders 3 to 9 left after three removals from the front, order 5 fails here at index 5,
    // which holds 8, and is found at 5 - 3 = 2 below.
    if (pOrders[i] == nOrder) return static_cast<int>(i);
    if (nOrder >= pOrders[0]) {
        const size_t k = nOrder - pOrders[0];
        if (k < i && pOrders[k] == nOrder) return static_cast<int>(k);
    }
    // The search leaves out index i, already ruled out above, so pos ends at i at the latest and
    // can be read.
    const uint32_t* pos = std::lower_bound(pOrders, pOrders + i, nOrder);
    return *pos == nOrder ? static_cast<int>(pos - pOrders) : -1;
}

long CVornAttrIndex::FindSlot(const CStringArray& names, const char* pszName,
                              uint32_t nHash) const {
    const size_t nMask = Mask();
    // The walk ends because at least half the slots are empty.
    for (size_t i = nHash & nMask; m_slots[i] != 0; i = (i + 1) & nMask) {
        if (HashOfSlot(m_slots[i]) != nHash) continue;
        const int nPos = PositionOf(OrderOfSlot(m_slots[i]));
        if (nPos >= 0 && nPos < names.GetSize() && SameName(names[nPos], pszName, m_bNoCase))
            return static_cast<long>(i);
    }
    return -1;
}

int CVornAttrIndex::Find(const CStringArray& names, const char* pszName) const {
    if (m_orders.IsEmpty()) return -1;
    const long nSlot = FindSlot(names, pszName, HashOf(pszName));
    return nSlot < 0 ? -1 : PositionOf(OrderOfSlot(m_slots[static_cast<size_t>(nSlot)]));
}

void CVornAttrIndex::Place(const CStringArray& names, int nPos, uint32_t nOrder) {
    const char* pszName = names[nPos].GetString();
    const uint32_t nHash = HashOf(pszName);
    // The first name of a key is the one a walk through the list finds.
    if (FindSlot(names, pszName, nHash) >= 0) {
        // The table doesn't know where the second name of a key stands, so Removing refuses from
        // now on.
        m_bRepeats = true;
        return;
    }
    // Growing comes before the mask is taken, as it changes the table's size: the 33rd key in 64
    // slots makes it 128.
    if (2 * (m_nKeys + 1) > m_slots.size()) Grow();
    const size_t nMask = Mask();
    size_t i = nHash & nMask;
    while (m_slots[i] != 0) i = (i + 1) & nMask;
    m_slots[i] = (static_cast<uint64_t>(nHash) << 32) | (static_cast<uint64_t>(nOrder) + 1);
    ++m_nKeys;
}

void CVornAttrIndex::Grow() {
    std::vector<uint64_t> slots(m_slots.size() * 2, 0);
    const size_t nMask = slots.size() - 1;
    // The stored hashes are enough to place the slots anew, without reading a name.
    for (uint64_t nSlot : m_slots) {
        if (nSlot == 0) continue;
        size_t i = HashOfSlot(nSlot) & nMask;
        while (slots[i] != 0) i = (i + 1) & nMask;
        slots[i] = nSlot;
    }
    m_slots.swap(slots);
}

// Linear probing without tombstones: later members of the cluster move back into the gap.
void CVornAttrIndex::EraseSlot(size_t nSlot) {
    const size_t nMask = Mask();
    size_t nGap = nSlot;
    // FindSlot stops at the first empty slot, so a gap inside a cluster would hide the members
    // behind it. With 64 slots and a gap at 62, a member at 1 whose home is 63 stays, while one
    // whose home is 62 moves into the gap.
    for (size_t i = (nGap + 1) & nMask; m_slots[i] != 0; i = (i + 1) & nMask) {
        const size_t nHome = HashOfSlot(m_slots[i]) & nMask;
        // The member stays when its home lies cyclically in (gap, i].
        const bool bStays = nGap <= i ? (nGap < nHome && nHome <= i) : (nGap < nHome || nHome <= i);
        if (bStays) continue;
        m_slots[nGap] = m_slots[i];
        nGap = i;
    }
    m_slots[nGap] = 0;
    --m_nKeys;
}

bool CVornAttrIndex::Appended(const CStringArray& names) noexcept {
    const int n = names.GetSize();
    // The last test keeps order + 1 within the low half of a slot.
    if (n == 0 || m_orders.GetSize() + 1 != n || m_nNext >= UINT32_MAX - 1) return false;
    try {
        m_orders.Add(m_nNext);
        Place(names, n - 1, m_nNext);
    } catch (...) {
        // The order may stand without its slot: the index is dropped.
        return false;
    }
    ++m_nNext;
    return true;
}

bool CVornAttrIndex::Removing(const CStringArray& names, int bNoCase, int nPos) noexcept {
    if (m_bRepeats || !Follows(names, bNoCase) || nPos < 0 || nPos >= m_orders.GetSize())
        return false;
    try {
        const uint32_t nOrder = m_orders[nPos];
        const char* pszName = names[nPos].GetString();
        const long nSlot = FindSlot(names, pszName, HashOf(pszName));
        // Another order here means the slot belongs to a different attribute, which must not lose
        // its entry.
        if (nSlot < 0 || OrderOfSlot(m_slots[static_cast<size_t>(nSlot)]) != nOrder) return false;
        EraseSlot(static_cast<size_t>(nSlot));
    } catch (...) {
        return false;
    }
    // Cannot fail: nothing is allocated.
    m_orders.RemoveAt(nPos);
    return true;
}
