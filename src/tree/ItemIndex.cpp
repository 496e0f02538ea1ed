#include "tree/ItemIndex.h"

#include <algorithm>

#include "tree/TagTree.h"

CVornItemIndex::CVornItemIndex(unsigned int nHashSize) {
    if (nHashSize != 0) m_map.reserve(std::min(nHashSize, kMaxReservedBuckets));
}

CVornItemIndex::List* CVornItemIndex::Find(const std::string& strKey) {
    auto it = m_map.find(strKey);
    return it == m_map.end() ? nullptr : &it->second;
}

void CVornItemIndex::Append(const std::string& strKey, CVornTag1* pChild) {
    m_map[strKey].push_back(pChild);
}

void CVornItemIndex::Insert(const std::string& strKey, CVornTag1* pChild) {
    List& list = m_map[strKey];
    unsigned int nPos = CVornTagTree::Position(*pChild);
    auto it = std::lower_bound(list.begin(), list.end(), nPos, [](CVornTag1* p, unsigned int n) {
        return CVornTagTree::Position(*p) < n;
    });
    list.insert(it, pChild);
}

void CVornItemIndex::RemoveAt(const std::string& strKey, List& list, size_t nOccurrence) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(nOccurrence));
    if (list.empty()) m_map.erase(strKey);
}

bool CVornItemIndex::Remove(const std::string& strKey, CVornTag1* pChild) {
    List* pList = Find(strKey);
    if (!pList) return false;
    long k = IndexOf(*pList, CVornTagTree::Position(*pChild));
    if (k < 0 || (*pList)[static_cast<size_t>(k)] != pChild) return false;
    RemoveAt(strKey, *pList, static_cast<size_t>(k));
    return true;
}

long CVornItemIndex::IndexOf(const List& list, unsigned int nPosition) {
    auto it = std::lower_bound(
        list.begin(), list.end(), nPosition,
        [](CVornTag1* p, unsigned int n) { return CVornTagTree::Position(*p) < n; });
    if (it == list.end() || CVornTagTree::Position(**it) != nPosition) return -1;
    return static_cast<long>(it - list.begin());
}
