// CVornTag1 lifetime, Initialize, tag kind and the forwarding of the tree's settings.
#include <vorntag/VornTag1.h>

#include <cstring>
#include <vector>

#include "frame/TextBlock.h"
#include "tree/ItemIndex.h"
#include "tree/TagTree.h"

namespace {

// Children whose release is deferred to the outermost destructor running on this thread, so
// that destroying a very deep tree runs in a loop instead of one stack frame per level. It is
// a stack: a subtree is gone before its next sibling is touched, in the order in which the
// nodes were made.
thread_local std::vector<CVornTag1*>* t_pPendingRelease = nullptr;
// The strings of the nodes released under the outermost such destructor count down together.
thread_local vorn::CReleaseBatch* t_pReleaseBatch = nullptr;

void Drain(std::vector<CVornTag1*>& pending) {
    while (!pending.empty()) {
        CVornTag1* p = pending.back();
        pending.pop_back();
        p->Release();
    }
}

}  // namespace

void CVornTagTree::ReleaseChildren(const CPtrArray& children) {
    if (std::vector<CVornTag1*>* pPending = t_pPendingRelease) {
        size_t nBefore = pPending->size();
        try {
            for (size_t i = static_cast<size_t>(children.GetSize()); i-- > 0;) {
                CVornTag1* pChild = static_cast<CVornTag1*>(children.GetData()[i]);
                pChild->m_pParent = nullptr;
                pPending->push_back(pChild);
            }
            return;
        } catch (...) {
            // No memory to defer: release them here instead.
            pPending->resize(nBefore);
        }
    }
    std::vector<CVornTag1*> pending;
    vorn::CReleaseBatch batch;
    std::vector<CVornTag1*>* pOuter = t_pPendingRelease;
    vorn::CReleaseBatch* pOuterBatch = t_pReleaseBatch;
    t_pPendingRelease = &pending;
    t_pReleaseBatch = &batch;
    for (void* p : children) {
        CVornTag1* pChild = static_cast<CVornTag1*>(p);
        pChild->m_pParent = nullptr;
        pChild->Release();
        Drain(pending);
    }
    t_pPendingRelease = pOuter;
    t_pReleaseBatch = pOuterBatch;
}

CVornTag1::CVornTag1() noexcept
    : m_pItemArray(nullptr),
      m_pItemMap(nullptr),
      m_bNoCase(0),
      m_eTagMode(VORNTAG_TAGMODE_TAG),
      m_pProperty(nullptr),
      m_pAttrNames(nullptr),
      m_pAttrValues(nullptr),
      m_pParent(nullptr),
      m_nItemPos(0),
      m_bAttrBlock(false) {}

// A copy carries the name, value, case flag, tag kind and the shared settings; it starts
// without children and attributes, so no container ever has two owners.
CVornTag1::CVornTag1(const CVornTag1& other)
    : CVornTagBaseClass(other),
      m_strName(other.m_strName),
      m_strValue(other.m_strValue),
      m_pItemArray(nullptr),
      m_pItemMap(nullptr),
      m_bNoCase(other.m_bNoCase),
      m_eTagMode(other.m_eTagMode),
      m_pProperty(other.m_pProperty),
      m_pAttrNames(nullptr),
      m_pAttrValues(nullptr),
      m_pParent(nullptr),
      m_nItemPos(0),
      m_bAttrBlock(false) {
    if (m_pProperty) m_pProperty->AddRef();
}

CVornTag1& CVornTag1::operator=(CVornTag1& other) {
    if (this == &other) return *this;
    CVornTagBaseClass::operator=(other);
    CVornTagTree::Rename(*this, other.m_strName);
    m_strValue = other.m_strValue;
    CVornTagTree::SetNoCase(*this, other.m_bNoCase);
    m_eTagMode = other.m_eTagMode;
    CVornTagProperty1* pOld = m_pProperty;
    if (other.m_pProperty) other.m_pProperty->AddRef();
    m_pProperty = other.m_pProperty;
    if (pOld) pOld->Release();
    return *this;
}

CVornTag1::~CVornTag1() {
    vorn::CReleaseBatch* pBatch = t_pReleaseBatch;
    if (pBatch) {
        pBatch->Release(m_strName);
        pBatch->Release(m_strValue);
    }
    if (m_pItemArray) {
        if (!m_pItemArray->IsEmpty()) CVornTagTree::ReleaseChildren(*m_pItemArray);
        // AddItem places the array in the index; one put there by other means is freed apart.
        if (!m_pItemMap || m_pItemArray != &m_pItemMap->Items()) delete m_pItemArray;
        m_pItemArray = nullptr;
    }
    CVornItemIndex::Free(m_pItemMap);
    m_pItemMap = nullptr;
    CVornTagTree::FreeAttrLists(*this, pBatch);
    if (m_pProperty) m_pProperty->Release();
    m_pProperty = nullptr;
}

void CVornTag1::Initialize(const char* pszName, VORNTAG_TAGMODE eMode, int bNoCase) {
    if (!m_pProperty) {
        CVornBaseClass* pObject = nullptr;
        if (VornTagCreateInstance(CIDTAG_PROPERTY, &pObject) && pObject) {
            m_pProperty = static_cast<CVornTagProperty1*>(pObject);
            SetTrimMode(VNBP_TRIM_BOTH);
        }
    }
    if (pszName) CVornTagTree::Rename(*this, pszName, strlen(pszName));
    SetTagMode(eMode);
    CVornTagTree::SetNoCase(*this, bNoCase);
}

int CVornTag1::SetTagMode(VORNTAG_TAGMODE eMode) {
    m_eTagMode = eMode;
    return 1;
}

VORNTAG_TAGMODE CVornTag1::GetTagMode() {
    return m_eTagMode;
}

void CVornTag1::SetProperty(CVornTagProperty1* pProperty) {
    if (pProperty) pProperty->AddRef();
    if (m_pProperty) m_pProperty->Release();
    m_pProperty = pProperty;
}

// Without a settings object (before Initialize) the getters give the defaults of a new one
// and the setters fail with 0.
VNBP_TRIM_MODE CVornTag1::GetTrimMode() {
    return m_pProperty ? m_pProperty->GetTrimMode() : VNBP_TRIM_NONE;
}

int CVornTag1::SetTrimMode(VNBP_TRIM_MODE eMode) {
    return m_pProperty ? m_pProperty->SetTrimMode(eMode) : 0;
}

VORNTAG_STRTYPE CVornTag1::GetStrType() {
    return m_pProperty ? m_pProperty->GetStrType() : VORNTAG_STRTYPE_MBCS;
}

int CVornTag1::SetStrType(VORNTAG_STRTYPE eType) {
    return m_pProperty ? m_pProperty->SetStrType(eType) : 0;
}

VORNTAG_CARIGTYPE CVornTag1::GetCarigType() {
    return m_pProperty ? m_pProperty->GetCarigType() : VORNTAG_CARIGTYPE_CRLF;
}

int CVornTag1::SetCarigType(VORNTAG_CARIGTYPE eType) {
    return m_pProperty ? m_pProperty->SetCarigType(eType) : 0;
}

int CVornTag1::SetItemHashSize(unsigned int nSize) {
    if (m_pProperty) m_pProperty->SetItemHashSize(nSize);
    return 1;
}

unsigned int CVornTag1::GetItemHashSize() {
    return m_pProperty ? m_pProperty->GetItemHashSize() : 0;
}

char* CVornTag1::GetCarig() {
    static char s_szCrLf[] = "\r\n";
    return m_pProperty ? m_pProperty->GetCarig() : s_szCrLf;
}
