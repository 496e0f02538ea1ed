#include "tree/AttrIndex.h"

#include "tree/TagTree.h"

#include <algorithm>
#include <utility>

std::string CVornAttrIndex::KeyForm(const char* pszName, int bNoCase) {
    return std::move(CVornTagTree::KeyForm(pszName, bNoCase != 0).Str());
}

// A stored name is compared as a zero-terminated string, so it is keyed so too.
CVornAttrIndex::CVornAttrIndex(const CStringArray& names, int bNoCase) : m_bNoCase(bNoCase) {
    const int n = names.GetSize();
    m_keys.reserve(static_cast<size_t>(n));
    m_orders.Reserve(n);
    for (const CString& strName : names) {
        // emplace keeps the first of equal names, the one a walk through the list finds.
        if (!m_keys.emplace(KeyForm(strName.GetString(), bNoCase), m_nNext).second)
            m_bRepeats = true;
        m_orders.Add(m_nNext++);
    }
}

int CVornAttrIndex::Find(const CStringArray& names, const char* pszName) const {
    auto it = m_keys.find(KeyForm(pszName, m_bNoCase));
    if (it == m_keys.end() || m_orders.IsEmpty()) return -1;
    // Orders are positions until a removal; an attribute stands at or before its order.
    const uint32_t nOrder = it->second;
    const uint32_t* pOrders = m_orders.GetData();
    size_t i = std::min<size_t>(nOrder, static_cast<size_t>(m_orders.GetSize()) - 1);
    if (pOrders[i] != nOrder) {
        const uint32_t* pos = std::lower_bound(pOrders, pOrders + i, nOrder);
        if (*pos != nOrder) return -1;
        i = static_cast<size_t>(pos - pOrders);
    }
    return i < static_cast<size_t>(names.GetSize()) ? static_cast<int>(i) : -1;
}

bool CVornAttrIndex::Appended(const CStringArray& names) noexcept {
    const int n = names.GetSize();
    if (n == 0 || m_orders.GetSize() + 1 != n || m_nNext == UINT32_MAX) return false;
    try {
        m_orders.Add(m_nNext);
        if (!m_keys.emplace(KeyForm(names[n - 1].GetString(), m_bNoCase), m_nNext).second)
            m_bRepeats = true;
    } catch (...) {
        // The order may stand without its key: the index is dropped.
        return false;
    }
    ++m_nNext;
    return true;
}

bool CVornAttrIndex::Removing(const CStringArray& names, int bNoCase, int nPos) noexcept {
    if (m_bRepeats || !Follows(names, bNoCase) || nPos < 0 || nPos >= m_orders.GetSize())
        return false;
    try {
        auto it = m_keys.find(KeyForm(names[nPos].GetString(), m_bNoCase));
        if (it == m_keys.end() || it->second != m_orders[nPos]) return false;
        m_keys.erase(it);
    } catch (...) {
        return false;
    }
    // Cannot fail: nothing is allocated.
    m_orders.RemoveAt(nPos);
    return true;
}
