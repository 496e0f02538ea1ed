// CVornTag1 lifetime, Initialize, tag kind and the forwarding of the tree's settings.
#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

#include <cstring>
#include <typeinfo>
#include <vector>

#include "frame/TextBlock.h"
#include "tree/ItemIndex.h"
#include "tree/NodePool.h"
#include "tree/PlainNode.h"
#include "tree/TagTree.h"

namespace {

// Children whose release is deferred to the outermost destructor running on this thread, so
// that destroying a very deep tree runs in a loop instead of one stack frame per level. It is
// a stack: a subtree is gone before its next sibling is touched, in the order in which the
// nodes were made.
thread_local std::vector<CVornTag1*>* t_pPendingRelease = nullptr;
// The strings of the nodes released under the outermost such destructor count down together.
thread_local vorn::CReleaseBatch* t_pReleaseBatch = nullptr;

}  // namespace

// The memory of the nodes a bulk release destroys goes back in groups. The run keeps the
// thread's pending stack and slot cache at hand, so that no node looks them up again.
class CVornTagTree::CSlotRelease {
  public:
    CSlotRelease(vorn::CReleaseBatch* pBatch, std::vector<CVornTag1*>* pPending) noexcept
        : m_pBatch(pBatch), m_pPending(pPending), m_pSlots(vorn::ThisThreadNodeSlots()) {}
    CSlotRelease(const CSlotRelease&) = delete;
    CSlotRelease& operator=(const CSlotRelease&) = delete;
    ~CSlotRelease() {
        Flush();
        FlushProperty();
    }

    // Drops one reference to p: a node of the library's own class whose last reference this
    // is goes here, as Release would destroy and free it; any other through Release.
    void Release(CVornTag1* p) noexcept {
        if (!vorn::IsPlainNode(*p) || p->m_nRefCount != 1) {
            p->m_pParent = nullptr;
            p->Release();
            return;
        }
        p->m_nRefCount = 0;
        Empty(*p, m_pBatch, this);
        // Emptied, the node holds nothing its destructors would let go but a failure record:
        // without one its memory is reused as it stands.
        static_assert(sizeof(CVornTagBaseClass) == sizeof(CVornBaseClass) &&
                          sizeof(CVornBaseClass) == sizeof(void*) + 2 * sizeof(unsigned int),
                      "the base classes hold the count and the record number only");
        if (p->m_nErrorRecord) p->CVornTag1::~CVornTag1();
        m_apNodes[m_nNodes++] = p;
        if (m_nNodes == kNodes) Flush();
    }
    // The children wait on the pending stack, untouched until their turn: the children of a
    // large node lie far apart, and each would be fetched twice. False when there is no
    // memory to defer them.
    bool Defer(const CPtrArray& children) noexcept {
        std::vector<CVornTag1*>& pending = *m_pPending;
        const size_t nBefore = pending.size();
        const size_t nChildren = static_cast<size_t>(children.GetSize());
        try {
            pending.resize(nBefore + nChildren);
        } catch (...) {
            return false;
        }
        CVornTag1* const* pp = reinterpret_cast<CVornTag1* const*>(children.GetData());
        // A few children are wanted soon: fetch them now.
        if (nChildren <= kFetchChildren)
            for (size_t i = 0; i < nChildren; ++i) __builtin_prefetch(pp[i], 1);
        // The first child on top.
        CVornTag1** pTo = pending.data() + nBefore + nChildren;
        for (size_t i = 0; i < nChildren; ++i) *--pTo = pp[i];
        return true;
    }
    void Drain() noexcept {
        std::vector<CVornTag1*>& pending = *m_pPending;
        while (!pending.empty()) {
            CVornTag1* p = pending.back();
            pending.pop_back();
            // The next node waiting is wanted once p's subtree is gone.
            if (!pending.empty()) __builtin_prefetch(pending.back(), 1);
            Release(p);
        }
    }

    // Lets go of one hold on a node's settings. The nodes of a tree share theirs: the holds
    // on the library's own settings object go in one step.
    void ReleaseProperty(CVornTagProperty1* pProperty) noexcept {
        if (pProperty == m_pProperty) {
            ++m_nProperty;
            return;
        }
        FlushProperty();
        if (typeid(*pProperty) != typeid(CVornTagProperty1)) {
            pProperty->Release();
            return;
        }
        m_pProperty = pProperty;
        m_nProperty = 1;
    }

    // ReleaseContents, inlined into the bulk release, which runs it once per node.
    __attribute__((always_inline)) static void Empty(CVornTag1& node, vorn::CReleaseBatch* pBatch,
                                                     CSlotRelease* pRun) noexcept {
        if (pBatch) {
            pBatch->Release(node.m_strName);
            pBatch->Release(node.m_strValue);
        } else {
            node.m_strName.Empty();
            node.m_strValue.Empty();
        }
        if (CPtrArray* pItems = node.m_pItemArray) {
            if (!pItems->IsEmpty() && !(pRun && pRun->Defer(*pItems)))
                ReleaseChildren(*pItems, pRun);
            // AddItem places the array in the index; one put there by other means is freed apart.
            if (!node.m_pItemMap || pItems != &node.m_pItemMap->Items()) delete pItems;
            node.m_pItemArray = nullptr;
        }
        if (node.m_pItemMap) {
            CVornItemIndex::Free(node.m_pItemMap);
            node.m_pItemMap = nullptr;
        }
        if (node.m_pAttrNames || node.m_pAttrValues) FreeAttrLists(node, pBatch);
        if (CVornTagProperty1* pProperty = node.m_pProperty) {
            node.m_pProperty = nullptr;
            if (pRun) {
                pRun->ReleaseProperty(pProperty);
            } else {
                pProperty->Release();
            }
        }
    }

  private:
    // As m_nProperty calls of Release would.
    void FlushProperty() noexcept {
        CVornTagProperty1* pProperty = m_pProperty;
        if (!pProperty) return;
        m_pProperty = nullptr;
        if (pProperty->m_nRefCount > m_nProperty) {
            pProperty->m_nRefCount -= m_nProperty;
        } else if (pProperty->m_nRefCount != 0) {
            pProperty->m_nRefCount = 0;
            delete pProperty;
        }
    }
    void Flush() noexcept {
        vorn::FreeNodeMemory(m_pSlots, m_apNodes, m_nNodes);
        m_nNodes = 0;
    }

    static constexpr size_t kNodes = 64;
    static constexpr size_t kFetchChildren = 8;
    vorn::CReleaseBatch* const m_pBatch;
    std::vector<CVornTag1*>* const m_pPending;
    vorn::NodeSlotCache* const m_pSlots;
    CVornTagProperty1* m_pProperty = nullptr;
    unsigned int m_nProperty = 0;
    void* m_apNodes[kNodes];
    size_t m_nNodes = 0;
};

void CVornTagTree::ReleaseContents(CVornTag1& node, vorn::CReleaseBatch* pBatch,
                                   CSlotRelease* pRun) noexcept {
    CSlotRelease::Empty(node, pBatch, pRun);
}

void CVornTagTree::ReleaseChildren(const CPtrArray& children, CSlotRelease* pRun) {
    if (!pRun && t_pPendingRelease) {
        CSlotRelease outer(t_pReleaseBatch, t_pPendingRelease);
        if (outer.Defer(children)) return;
    }
    std::vector<CVornTag1*> pending;
    vorn::CReleaseBatch batch;
    std::vector<CVornTag1*>* pOuter = t_pPendingRelease;
    vorn::CReleaseBatch* pOuterBatch = t_pReleaseBatch;
    t_pPendingRelease = &pending;
    t_pReleaseBatch = &batch;
    {
        CSlotRelease slots(&batch, &pending);
        for (void* p : children) {
            slots.Release(static_cast<CVornTag1*>(p));
            slots.Drain();
        }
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
    // A node a bulk release emptied already has nothing left to let go.
    if (m_pProperty || m_pItemArray || m_pItemMap || m_pAttrNames || m_pAttrValues ||
        !m_strName.IsEmpty() || !m_strValue.IsEmpty())
        CVornTagTree::ReleaseContents(*this, t_pReleaseBatch);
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
