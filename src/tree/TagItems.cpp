// Children of a node: adding, lookup by position and by name, deletion and counts.
#include <vorntag/VornTag1.h>

#include "tree/ItemIndex.h"
#include "tree/TagTree.h"

namespace {

std::vector<void*>* Children(CPtrArray* pArray) {
    return pArray ? &pArray->Data() : nullptr;
}

}  // namespace

CVornTag1* CVornTag1::AddItem(const char* pszName, VORNTAG_TAGMODE eMode) {
    // Containers first, so that a failure below leaves nothing half-added.
    if (!m_pItemArray) m_pItemArray = new CPtrArray;
    if (!m_pItemMap) m_pItemMap = new CVornItemIndex(GetItemHashSize());

    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject) || !pObject) return nullptr;
    CVornTag1* pChild = static_cast<CVornTag1*>(pObject);
    std::vector<void*>& children = m_pItemArray->Data();
    try {
        pChild->SetProperty(m_pProperty);
        pChild->Initialize(pszName, eMode, m_bNoCase);
        children.push_back(pChild);
    } catch (...) {
        pChild->Release();
        throw;
    }
    pChild->m_nItemPos = static_cast<unsigned int>(children.size() - 1);
    try {
        m_pItemMap->Append(CVornTagTree::KeyOf(*this, pChild->m_strName).Str(), pChild);
    } catch (...) {
        children.pop_back();
        pChild->Release();
        throw;
    }
    pChild->m_pParent = this;
    return pChild;
}

CVornTag1* CVornTag1::Item(unsigned int nPosition) {
    std::vector<void*>* pChildren = Children(m_pItemArray);
    if (!pChildren || nPosition >= pChildren->size()) return nullptr;
    return static_cast<CVornTag1*>((*pChildren)[nPosition]);
}

CVornTag1* CVornTag1::Item(const char* pszName, unsigned int nOccurrence) {
    if (!m_pItemMap) return nullptr;
    CVornItemIndex::List* pList = m_pItemMap->Find(CVornTagTree::KeyOf(*this, pszName).Str());
    if (!pList || nOccurrence >= pList->size()) return nullptr;
    return (*pList)[nOccurrence];
}

int CVornTag1::DeleteItem(unsigned int nPosition) {
    if (nPosition >= GetItemCount()) return 0;
    CString strName = GetItemName(nPosition);
    if (!m_pItemMap) return 0;
    CVornItemIndex::List* pList = m_pItemMap->Find(CVornTagTree::KeyOf(*this, strName).Str());
    if (!pList) return 0;
    long k = CVornItemIndex::IndexOf(*pList, nPosition);
    if (k < 0) return 0;
    return DeleteItem(strName, static_cast<unsigned int>(k));
}

int CVornTag1::DeleteItem(const char* pszName, unsigned int nOccurrence) {
    if (!m_pItemMap || !m_pItemArray) return 0;
    std::string strKey = CVornTagTree::KeyOf(*this, pszName).Str();
    CVornItemIndex::List* pList = m_pItemMap->Find(strKey);
    if (!pList || nOccurrence >= pList->size()) return 0;
    CVornTag1* pChild = (*pList)[nOccurrence];
    std::vector<void*>& children = m_pItemArray->Data();
    size_t d = pChild->m_nItemPos;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(d));
    for (size_t i = d; i < children.size(); ++i)
        static_cast<CVornTag1*>(children[i])->m_nItemPos = static_cast<unsigned int>(i);
    m_pItemMap->RemoveAt(strKey, *pList, nOccurrence);
    pChild->m_pParent = nullptr;
    pChild->Release();
    return 1;
}

unsigned int CVornTag1::GetItemCount() {
    std::vector<void*>* pChildren = Children(m_pItemArray);
    return pChildren ? static_cast<unsigned int>(pChildren->size()) : 0;
}

unsigned int CVornTag1::GetItemMapCount() {
    return m_pItemMap ? static_cast<unsigned int>(m_pItemMap->KeyCount()) : 0;
}

unsigned int CVornTag1::GetItemMapArrayCount(const char* pszName) {
    if (!m_pItemMap) return 0;
    CVornItemIndex::List* pList = m_pItemMap->Find(CVornTagTree::KeyOf(*this, pszName).Str());
    return pList ? static_cast<unsigned int>(pList->size()) : 0;
}

CString CVornTag1::GetItemName(unsigned int nPosition) {
    CVornTag1* pChild = Item(nPosition);
    return pChild ? pChild->m_strName : CString();
}
