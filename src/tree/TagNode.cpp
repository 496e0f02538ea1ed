// CVornTag1 lifetime, Initialize, tag kind and the forwarding of the tree's settings.
#include <vorntag/VornTag1.h>
#include <vorntag/VornTagProperty.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "frame/TextBlock.h"
#include "tree/ItemIndex.h"
#include "tree/NodePool.h"
#include "tree/PlainNode.h"
#include "tree/TagTree.h"

namespace {

// Nodes waiting for their release, the next on top.
class CPendingNodes {
  public:
    CPendingNodes() noexcept = default;
    CPendingNodes(const CPendingNodes&) = delete;
    CPendingNodes& operator=(const CPendingNodes&) = delete;
    ~CPendingNodes() { ::operator delete(m_ppBase); }

    bool IsEmpty() const noexcept { return m_ppTop == m_ppBase; }
    CVornTag1* Top() const noexcept { return m_ppTop[-1]; }
    CVornTag1* Pop() noexcept { return *--m_ppTop; }
    // Room for n more on top, to be filled by the caller; null when there is no memory for
    // them, with nothing changed.
    CVornTag1** Push(size_t n) noexcept {
        if (static_cast<size_t>(m_ppEnd - m_ppTop) < n && !Grow(n)) return nullptr;
        CVornTag1** pp = m_ppTop;
        m_ppTop += n;
        return pp;
    }

  private:
    bool Grow(size_t n) noexcept {
        const size_t nSize = static_cast<size_t>(m_ppTop - m_ppBase);
        const size_t nRoom =
            std::max({nSize + n, 2 * static_cast<size_t>(m_ppEnd - m_ppBase), size_t{kFirstRoom}});
        CVornTag1** pp;
        try {
            pp = static_cast<CVornTag1**>(::operator new(nRoom * sizeof(CVornTag1*)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (nSize) std::memcpy(pp, m_ppBase, nSize * sizeof(CVornTag1*));
        ::operator delete(m_ppBase);
        m_ppBase = pp;
        m_ppTop = pp + nSize;
        m_ppEnd = pp + nRoom;
        return true;
    }

    static constexpr size_t kFirstRoom = 64;
    CVornTag1** m_ppBase = nullptr;
    CVornTag1** m_ppTop = nullptr;
    CVornTag1** m_ppEnd = nullptr;
};

// Children whose release is deferred to the outermost destructor running on this thread, so
// that destroying a very deep tree runs in a loop instead of one stack frame per level. It is
// a stack: a subtree is gone before its next sibling is touched, in the order in which the
// nodes were made.
thread_local CPendingNodes* t_pPendingRelease = nullptr;
// The strings of the nodes released under the outermost such destructor count down together.
thread_local vorn::CReleaseBatch* t_pReleaseBatch = nullptr;

}  // namespace

// The memory of the nodes a bulk release destroys goes back in groups. The run keeps the
// thread's pending stack and slot cache at hand, so that no node looks them up again.
class CVornTagTree::CSlotRelease {
  public:
    CSlotRelease(vorn::CReleaseBatch& batch, CPendingNodes* pPending) noexcept
        : m_batch(batch), m_pPending(pPending), m_pSlots(vorn::ThisThreadNodeSlots()) {}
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
        // Emptied, the node holds nothing its destructors would let go but a failure record:
        // without one its memory is reused as it stands, and nothing in it need be cleared.
        static_assert(sizeof(CVornTagBaseClass) == sizeof(CVornBaseClass) &&
                          sizeof(CVornBaseClass) == sizeof(void*) + 2 * sizeof(unsigned int),
                      "the base classes hold the count and the record number only");
        if (p->m_nErrorRecord) {
            ReleaseContents(*p, &m_batch, this);
            p->CVornTag1::~CVornTag1();
        } else {
            Empty<true>(*p, &m_batch, this);
        }
        m_apNodes[m_nNodes++] = p;
        if (m_nNodes == kNodes) Flush();
    }
    // The children wait on the pending stack, untouched until their turn: the children of a
    // large node lie far apart, and each would be fetched twice. False when there is no
    // memory to defer them.
    bool Defer(const CPtrArray& children) noexcept {
        const size_t nChildren = static_cast<size_t>(children.GetSize());
        CVornTag1** pTo = m_pPending->Push(nChildren);
        if (!pTo) return false;
        CVornTag1* const* pp = reinterpret_cast<CVornTag1* const*>(children.GetData());
        // A few children are wanted soon: fetch them now.
        if (nChildren <= kFetchChildren)
            for (size_t i = 0; i < nChildren; ++i) __builtin_prefetch(pp[i], 1);
        // The first child on top.
        pTo += nChildren;
        for (size_t i = 0; i < nChildren; ++i) *--pTo = pp[i];
        return true;
    }
    void Drain() noexcept {
        CPendingNodes& pending = *m_pPending;
        while (!pending.IsEmpty()) {
            CVornTag1* p = pending.Pop();
            // The next node waiting is wanted once p's subtree is gone.
            if (!pending.IsEmpty()) __builtin_prefetch(pending.Top(), 1);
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

    // ReleaseContents, inlined into the bulk release, which runs it once per node. bDiscard:
    // the node's memory is reused next without its destructor, and is left as it stands.
    template <bool bDiscard>
    __attribute__((always_inline)) static void Empty(CVornTag1& node, vorn::CReleaseBatch* pBatch,
                                                     CSlotRelease* pRun) noexcept {
        if (pBatch && bDiscard) {
            pBatch->Discard(node.m_strName);
            pBatch->Discard(node.m_strValue);
        } else if (pBatch) {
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
            if (!bDiscard) node.m_pItemArray = nullptr;
        }
        if (node.m_pItemMap) {
            CVornItemIndex::Free(node.m_pItemMap, pBatch);
            if (!bDiscard) node.m_pItemMap = nullptr;
        }
        if (node.m_pAttrNames || node.m_pAttrValues) FreeAttrLists(node, pBatch);
        if (CVornTagProperty1* pProperty = node.m_pProperty) {
            if (!bDiscard) node.m_pProperty = nullptr;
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
    vorn::CReleaseBatch& m_batch;
    CPendingNodes* const m_pPending;
    vorn::NodeSlotCache* const m_pSlots;
    CVornTagProperty1* m_pProperty = nullptr;
    unsigned int m_nProperty = 0;
    void* m_apNodes[kNodes];
    size_t m_nNodes = 0;
};

void CVornTagTree::ReleaseContents(CVornTag1& node, vorn::CReleaseBatch* pBatch,
                                   CSlotRelease* pRun) noexcept {
    CSlotRelease::Empty<false>(node, pBatch, pRun);
}

void CVornTagTree::ReleaseChildren(const CPtrArray& children, CSlotRelease* pRun) {
    if (!pRun && t_pPendingRelease) {
        CSlotRelease outer(*t_pReleaseBatch, t_pPendingRelease);
        if (outer.Defer(children)) return;
    }
    CPendingNodes pending;
    vorn::CReleaseBatch batch;
    CPendingNodes* pOuter = t_pPendingRelease;
    vorn::CReleaseBatch* pOuterBatch = t_pReleaseBatch;
    t_pPendingRelease = &pending;
    t_pReleaseBatch = &batch;
    {
        CSlotRelease slots(batch, &pending);
        for (void* p : children) {
            slots.Release(static_cast<CVornTag1*>(p));
            slots.Drain();
        }
    }
    t_pPendingRelease = pOuter;
    t_pReleaseBatch = pOuterBatch;
}

CVornTag1::CVornTag1() noexcept : CVornTag1(static_cast<const CVornTagTree*>(nullptr)) {}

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
