// Children of a node: adding, lookup by position and by name, deletion and counts.
#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "tree/ItemIndex.h"
#include "tree/NodeMaker.h"
#include "tree/TagTree.h"

namespace {

// The pointer is taken by reference, so a null name becomes "" in the caller's variable too, and
// the Key built from it next never sees null.
size_t LengthOf(const char*& pszName) {
    if (!pszName) pszName = "";
    return strlen(pszName);
}

}  // namespace

// Returns null when the factory makes no child. An exception from the setup or from the index
// passes on to the caller after the child is released.
CVornTag1* CVornTag1::AddItem(const char* pszName, VORNTAG_TAGMODE eMode) {
    // The index first, so that a failure below leaves nothing half-added. The children live
    // in the index's allocation.
    if (!m_pItemMap) {
        m_pItemMap = new CVornItemIndex(GetItemHashSize(), m_bNoCase != 0);
        m_pItemArray = &m_pItemMap->Items();
    }

    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject) || !pObject) return nullptr;
    CVornTag1* pChild = static_cast<CVornTag1*>(pObject);
    try {
        // The settings come before Initialize, which makes a settings object of its own for a node
        // that has none. In the other order each child would get a separate one instead of sharing
        // its parent's.
        pChild->SetProperty(m_pProperty);
        pChild->Initialize(pszName, eMode, m_bNoCase);
        // Built from the stored name, which is there even when pszName is null, and folded by this
        // node's case flag, as the lookups fold theirs.
        CVornTagTree::Key key(*this, pChild->m_strName);
        m_pItemMap->Add(key.Data(), key.Size(), pChild);
    } catch (...) {
        pChild->Release();
        throw;
    }
    // Set last: while the parent link is null, the Rename inside Initialize changes only the
    // string and leaves this node's index alone.
    pChild->m_pParent = this;
    return pChild;
}

// What AddItem does for a plain child under a node that has its settings, without the calls
// through the factory and the virtual table that cannot change the outcome there.
CVornTag1* CVornTagTree::AddPlainChild(CVornTag1& parent, const char* pName, size_t nLen,
                                       VORNTAG_TAGMODE eMode) {
    // An empty view may carry no address.
    return AddPlainChild(parent, CString(pName, static_cast<int>(nLen)), eMode);
}

CVornTag1* CVornTagTree::AddPlainChild(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode,
                                       vorn::NodeSlotCache* pSlots) {
    // MakePlainChild uses the parent's settings without a check, so a parent that has none goes
    // through AddItem, where Initialize gives the child its own.
    if (!parent.m_pProperty) return parent.CVornTag1::AddItem(strName, eMode);
    if (!parent.m_pItemMap) {
        parent.m_pItemMap = new CVornItemIndex(parent.GetItemHashSize(), parent.m_bNoCase != 0);
        parent.m_pItemArray = &parent.m_pItemMap->Items();
    }
    CVornTag1* pChild = MakePlainChild(parent, std::move(strName), eMode, pSlots);
    if (!pChild) return nullptr;
    try {
        Key key(parent, pChild->m_strName);
        parent.m_pItemMap->Add(key.Data(), key.Size(), pChild);
    } catch (...) {
        pChild->Release();
        throw;
    }
    return pChild;
}

// Writes straight into the fields what SetProperty and Initialize would set, and links the parent
// at once, before the child is in any index.
CVornTag1* CVornTagTree::MakePlainChild(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode,
                                        vorn::NodeSlotCache* pSlots) {
    CVornTag1* pChild = NewPlainNode(pSlots);
    if (!pChild) return nullptr;
    try {
        // The hold is taken before the child gets the pointer. Should AddRef throw, releasing the
        // child must not let go of a hold that was never taken.
        parent.m_pProperty->AddRef();
    } catch (...) {
        pChild->Release();
        throw;
    }
    pChild->m_pProperty = parent.m_pProperty;
    pChild->m_strName = std::move(strName);
    pChild->m_eTagMode = eMode;
    pChild->m_bNoCase = parent.m_bNoCase;
    pChild->m_pParent = &parent;
    return pChild;
}

// A class derived from CVornTagProperty1 gives false, as does a node without settings: typeid sees
// the object's real type, and the null test before it keeps it from being applied to a null
// pointer.
bool CVornTagTree::HasOwnSettings(const CVornTag1& node) {
    return node.m_pProperty && typeid(*node.m_pProperty) == typeid(CVornTagProperty1);
}

void CVornTagTree::AdoptChildren(CVornTag1& parent, CVornTag1** ppChildren, size_t n,
                                 vorn::CTextArena* pText) {
    if (!parent.m_pItemMap) {
        parent.m_pItemMap = CVornItemIndex::MakeLoaded(parent.GetItemHashSize(),
                                                       parent.m_bNoCase != 0, ppChildren, n, pText);
        parent.m_pItemArray = &parent.m_pItemMap->Items();
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        Key key(parent, ppChildren[i]->m_strName);
        parent.m_pItemMap->Add(key.Data(), key.Size(), ppChildren[i]);
        // Cleared only once Add has succeeded. If Add throws for entry 2 of 5, entries 0 and 1 are
        // null and belong to the parent, while 2 to 4 are still the caller's to release.
        ppChildren[i] = nullptr;
    }
}

// A position past the end gives null, and so does a negative number passed by a caller, which
// arrives here as a very large unsigned one.
CVornTag1* CVornTag1::Item(unsigned int nPosition) {
    if (!m_pItemArray || nPosition >= static_cast<unsigned int>(m_pItemArray->GetSize()))
        return nullptr;
    return static_cast<CVornTag1*>(m_pItemArray->GetData()[nPosition]);
}

// The name is folded by this node's flag just as AddItem folded it, so in a node without case
// "abc" finds a child called "ABC".
CVornTag1* CVornTag1::Item(const char* pszName, unsigned int nOccurrence) {
    if (!m_pItemMap) return nullptr;
    size_t nLen = LengthOf(pszName);
    CVornTagTree::Key key(*this, pszName, nLen);
    return m_pItemMap->At(key.Data(), key.Size(), nOccurrence);
}

// Turns the position into a name and an occurrence and leaves the removal to the other overload.
// With children a, b, a, position 2 becomes the second a.
int CVornTag1::DeleteItem(unsigned int nPosition) {
    if (nPosition >= GetItemCount()) return 0;
    // A copy, because the child that owns the name may be destroyed during the deletion that is
    // still using it.
    CString strName = GetItemName(nPosition);
    if (!m_pItemMap) return 0;
    // Looked up as the name-and-occurrence deletion below will look it up.
    const char* pszName = strName.GetString();
    CVornTagTree::Key key(*this, pszName, strlen(pszName));
    long k = m_pItemMap->OccurrenceOf(key.Data(), key.Size(), nPosition);
    if (k < 0) return 0;
    return DeleteItem(strName, static_cast<unsigned int>(k));
}

int CVornTag1::DeleteItem(const char* pszName, unsigned int nOccurrence) {
    if (!m_pItemMap || !m_pItemArray) return 0;
    size_t nLen = LengthOf(pszName);
    CVornTagTree::Key key(*this, pszName, nLen);
    CVornTag1* pChild = m_pItemMap->Remove(key.Data(), key.Size(), nOccurrence);
    if (!pChild) return 0;
    // Someone else may hold a reference and keep the child alive. Without its parent link, a later
    // Rename of it no longer reaches into this index.
    pChild->m_pParent = nullptr;
    pChild->Release();
    return 1;
}

unsigned int CVornTag1::GetItemCount() {
    return m_pItemArray ? static_cast<unsigned int>(m_pItemArray->GetSize()) : 0;
}

// Asks for the number of keys, where GetItemCount gives the number of children: children whose
// names have the same key form share one key.
unsigned int CVornTag1::GetItemMapCount() {
    return m_pItemMap ? static_cast<unsigned int>(m_pItemMap->KeyCount()) : 0;
}

unsigned int CVornTag1::GetItemMapArrayCount(const char* pszName) {
    if (!m_pItemMap) return 0;
    size_t nLen = LengthOf(pszName);
    CVornTagTree::Key key(*this, pszName, nLen);
    return static_cast<unsigned int>(m_pItemMap->Count(key.Data(), key.Size()));
}

// An empty result can mean an unnamed child or no child at that position. A caller that must tell
// them apart checks GetItemCount first, as DeleteItem does.
CString CVornTag1::GetItemName(unsigned int nPosition) {
    CVornTag1* pChild = Item(nPosition);
    return pChild ? pChild->m_strName : CString();
}
