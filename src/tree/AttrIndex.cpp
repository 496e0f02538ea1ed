#include "tree/AttrIndex.h"

#include "tree/TagTree.h"

#include <algorithm>
#include <utility>

std::string CVornAttrIndex::KeyForm(const char* pszName, int bNoCase) {
    return CVornTagTree::KeyForm(pszName, bNoCase != 0).Str();
}

// A stored name is compared as a zero-terminated string, so it is keyed so too.
CVornAttrIndex::CVornAttrIndex(const CStringArray& names, int bNoCase) : m_bNoCase(bNoCase) {
    const CStringArray::Vector& v = names.Data();
    m_keys.reserve(v.size());
    m_orders.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // emplace keeps the first of equal names, the one a walk through the list finds.
        if (!m_keys.emplace(KeyForm(v[i].GetString(), bNoCase), m_nNext).second) m_bRepeats = true;
        m_orders.push_back(m_nNext++);
    }
}

int CVornAttrIndex::Find(const CStringArray& names, const char* pszName) const {
    auto it = m_keys.find(KeyForm(pszName, m_bNoCase));
    if (it == m_keys.end() || m_orders.empty()) return -1;
    // Orders are positions until a removal; an attribute stands at or before its order.
    const uint32_t nOrder = it->second;
    size_t i = std::min<size_t>(nOrder, m_orders.size() - 1);
    if (m_orders[i] != nOrder) {
        auto pos = std::lower_bound(m_orders.begin(),
                                    m_orders.begin() + static_cast<std::ptrdiff_t>(i), nOrder);
        if (*pos != nOrder) return -1;
        i = static_cast<size_t>(pos - m_orders.begin());
    }
    return i < names.Data().size() ? static_cast<int>(i) : -1;
}

bool CVornAttrIndex::Appended(const CStringArray& names) noexcept {
    const CStringArray::Vector& v = names.Data();
    if (v.empty() || m_orders.size() + 1 != v.size() || m_nNext == UINT32_MAX) return false;
    try {
        m_orders.push_back(m_nNext);
        if (!m_keys.emplace(KeyForm(v.back().GetString(), m_bNoCase), m_nNext).second)
            m_bRepeats = true;
    } catch (...) {
        return false;
    }
    ++m_nNext;
    return true;
}

bool CVornAttrIndex::Removing(const CStringArray& names, int bNoCase, int nPos) noexcept {
    if (m_bRepeats || !Follows(names, bNoCase) || nPos < 0 ||
        static_cast<size_t>(nPos) >= m_orders.size())
        return false;
    try {
        auto it =
            m_keys.find(KeyForm(names.Data()[static_cast<size_t>(nPos)].GetString(), m_bNoCase));
        if (it == m_keys.end() || it->second != m_orders[static_cast<size_t>(nPos)]) return false;
        m_keys.erase(it);
    } catch (...) {
        return false;
    }
    m_orders.erase(m_orders.begin() + nPos);
    return true;
}
