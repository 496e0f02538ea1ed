// Children of a node: adding, lookup by position and by name, deletion and counts.
#include <vorntag/VornTag1.h>

#include <cstring>

#include "tree/ItemIndex.h"
#include "tree/TagTree.h"

namespace {

std::vector<void*>* Children(CPtrArray* pArray) {
    return pArray ? &pArray->Data() : nullptr;
}

size_t LengthOf(const char*& pszName) {
    if (!pszName) pszName = "";
    return strlen(pszName);
}

}  // namespace

CVornTag1* CVornTag1::AddItem(const char* pszName, VORNTAG_TAGMODE eMode) {
    // Containers first, so that a failure below leaves nothing half-added. The children live
    // in the index's allocation.
    if (!m_pItemMap) m_pItemMap = new CVornItemIndex(GetItemHashSize());
    if (!m_pItemArray) m_pItemArray = &m_pItemMap->Items();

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
        CVornTagTree::Key key(*this, pChild->m_strName.Str());
        m_pItemMap->Append(key.Data(), key.Size(), pChild);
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
    size_t nLen = LengthOf(pszName);
    CVornTagTree::Key key(*this, pszName, nLen);
    CVornItemIndex::Entry* pEntry = m_pItemMap->Find(key.Data(), key.Size());
    if (!pEntry || nOccurrence >= pEntry->list.size()) return nullptr;
    return pEntry->list[nOccurrence];
}

int CVornTag1::DeleteItem(unsigned int nPosition) {
    if (nPosition >= GetItemCount()) return 0;
    CString strName = GetItemName(nPosition);
    if (!m_pItemMap) return 0;
    // Looked up as the name-and-occurrence deletion below will look it up.
    const char* pszName = strName.GetString();
    CVornTagTree::Key key(*this, pszName, strlen(pszName));
    CVornItemIndex::Entry* pEntry = m_pItemMap->Find(key.Data(), key.Size());
    if (!pEntry) return 0;
    long k = CVornItemIndex::IndexOf(pEntry->list, nPosition);
    if (k < 0) return 0;
    return DeleteItem(strName, static_cast<unsigned int>(k));
}

int CVornTag1::DeleteItem(const char* pszName, unsigned int nOccurrence) {
    if (!m_pItemMap || !m_pItemArray) return 0;
    size_t nLen = LengthOf(pszName);
    CVornTagTree::Key key(*this, pszName, nLen);
    CVornItemIndex::Entry* pEntry = m_pItemMap->Find(key.Data(), key.Size());
    if (!pEntry || nOccurrence >= pEntry->list.size()) return 0;
    CVornTag1* pChild = pEntry->list[nOccurrence];
    std::vector<void*>& children = m_pItemArray->Data();
    size_t d = pChild->m_nItemPos;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(d));
    for (size_t i = d; i < children.size(); ++i)
        static_cast<CVornTag1*>(children[i])->m_nItemPos = static_cast<unsigned int>(i);
    m_pItemMap->RemoveAt(pEntry, nOccurrence);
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
    size_t nLen = LengthOf(pszName);
    CVornTagTree::Key key(*this, pszName, nLen);
    CVornItemIndex::Entry* pEntry = m_pItemMap->Find(key.Data(), key.Size());
    return pEntry ? static_cast<unsigned int>(pEntry->list.size()) : 0;
}

CString CVornTag1::GetItemName(unsigned int nPosition) {
    CVornTag1* pChild = Item(nPosition);
    return pChild ? pChild->m_strName : CString();
}
