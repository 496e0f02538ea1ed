// Subtree copy: a node becomes a copy of another, children and (on request) attributes.
#include <vorntag/VornTag1.h>

#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "tree/PlainNode.h"
#include "tree/TagAttrMerge.h"
#include "tree/TagTree.h"

namespace {

struct CopyLevel {
    CVornTag1* pDest;
    CVornTag1* pSrc;
    unsigned int nNextChild;
    bool bStarted;
};

class CopyRun;
thread_local CopyRun* t_pCurrentRun = nullptr;

// One copy in progress on this thread. Its levels wait on an explicit stack, so a tree of any
// depth copies without one stack frame per level. Each new level is still handed to the
// dispatching node's virtual TagCopy; when that call reaches this class's own TagCopy, the
// level comes back here and is taken up next, where a recursive copy would take it up.
class CopyRun {
  public:
    CopyRun(CVornTag1* pDispatcher, bool bOffer)
        : m_pDispatcher(pDispatcher), m_bOffer(bOffer), m_pOuter(t_pCurrentRun) {
        t_pCurrentRun = this;
    }
    ~CopyRun() { t_pCurrentRun = m_pOuter; }
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;

    // Takes up a level that this thread's copy offered through the virtual TagCopy.
    static bool TakeOffered(CVornTag1* pDispatcher, CVornTag1* pDest, CVornTag1* pSrc) {
        CopyRun* pRun = t_pCurrentRun;
        if (!pRun || pRun->m_pDispatcher != pDispatcher || pRun->m_pOfferedDest != pDest ||
            pRun->m_pOfferedSrc != pSrc)
            return false;
        pRun->Withdraw();
        pRun->Push(pDest, pSrc);
        return true;
    }

    CVornTag1* Dispatcher() const { return m_pDispatcher; }
    bool Offers() const { return m_bOffer; }
    void Offer(CVornTag1* pDest, CVornTag1* pSrc) {
        m_pOfferedDest = pDest;
        m_pOfferedSrc = pSrc;
    }
    void Withdraw() { m_pOfferedDest = m_pOfferedSrc = nullptr; }
    void Push(CVornTag1* pDest, CVornTag1* pSrc) { m_levels.push_back({pDest, pSrc, 0, false}); }
    // Valid until the next Push.
    CopyLevel* Top() { return m_levels.empty() ? nullptr : &m_levels.back(); }
    void Pop() { m_levels.pop_back(); }

  private:
    CVornTag1* m_pDispatcher;
    bool m_bOffer;
    CopyRun* m_pOuter;
    CVornTag1* m_pOfferedDest = nullptr;
    CVornTag1* m_pOfferedSrc = nullptr;
    std::vector<CopyLevel> m_levels;
};

bool IsInSubtree(CVornTag1* pNode, CVornTag1* pRoot) {
    for (CVornTag1* p = pNode; p; p = CVornTagTree::Parent(*p)) {
        if (p == pRoot) return true;
    }
    return false;
}

class NodeRef {
  public:
    explicit NodeRef(CVornTag1* pNode) : m_pNode(pNode) {}
    ~NodeRef() {
        if (m_pNode) m_pNode->Release();
    }
    NodeRef(const NodeRef&) = delete;
    NodeRef& operator=(const NodeRef&) = delete;
    CVornTag1* Get() const { return m_pNode; }

  private:
    CVornTag1* m_pNode;
};

CVornTag1* NewNode() {
    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject)) return nullptr;
    return static_cast<CVornTag1*>(pObject);
}

}  // namespace

void CVornTag1::TagCopy(CVornTag1* pSrc, int bWithAttributes) {
    if (pSrc) TagCopy(this, pSrc, bWithAttributes);
}

void CVornTag1::TagCopy(CVornTag1* pDest, CVornTag1* pSrc, int bWithAttributes) {
    if (!pDest || !pSrc || CopyRun::TakeOffered(this, pDest, pSrc)) return;

    // The steps that reach the nodes' fields: a class local to this member function has its
    // access.
    struct Steps {
        static void Start(CVornTag1& dest, CVornTag1& src) {
            CVornTagTree::Rename(dest, src.m_strName);
            dest.m_strValue = src.m_strValue;
        }

        static void AddChild(CopyRun& run, CVornTag1& dest, CVornTag1& srcChild, int bWith) {
            CVornTag1* pNew = dest.AddItem(srcChild.m_strName, srcChild.GetTagMode());
            if (!pNew) return;
            if (!run.Offers()) {
                run.Push(pNew, &srcChild);
                return;
            }
            run.Offer(pNew, &srcChild);
            run.Dispatcher()->TagCopy(pNew, &srcChild, bWith);
            run.Withdraw();
        }

        static void CopyAttributes(CVornTag1& dest, CVornTag1& src) {
            const int nCount = src.GetAttrCount();
            if (nCount <= vorn::kAttrScanLimit || typeid(dest) != typeid(CVornTag1)) {
                for (int j = 0; j < nCount; ++j) {
                    CString strName;
                    CString strValue;
                    src.GetAttr(j, strName, strValue);
                    dest.AddAttr(strName, strValue);
                }
                return;
            }
            // Many attributes into a node whose AddAttr is this class's own: add them in
            // linear time, with the same result.
            CStringArray names;
            CStringArray values;
            names.SetSize(nCount);
            values.SetSize(nCount);
            for (int j = 0; j < nCount; ++j) src.GetAttr(j, names[j], values[j]);
            // New lists share one allocation, where a long list keeps its name index.
            if (!dest.m_pAttrNames && !dest.m_pAttrValues)
                CVornTagTree::MakeAttrBlock(dest, static_cast<size_t>(nCount));
            if (!dest.m_pAttrNames) dest.m_pAttrNames = new CStringArray;
            if (!dest.m_pAttrValues) dest.m_pAttrValues = new CStringArray;
            vorn::MergeAttrs(*dest.m_pAttrNames, *dest.m_pAttrValues, dest.m_bNoCase, names, values,
                             false);
        }

        // Depth first: a level's children, each with its whole subtree, in position order,
        // then the level's attributes.
        static void Run(CopyRun& run, CVornTag1* pDest, CVornTag1* pSrc, int bWith) {
            run.Push(pDest, pSrc);
            while (CopyLevel* pLevel = run.Top()) {
                if (!pLevel->bStarted) {
                    pLevel->bStarted = true;
                    Start(*pLevel->pDest, *pLevel->pSrc);
                }
                if (pLevel->nNextChild < pLevel->pSrc->GetItemCount()) {
                    CVornTag1& dest = *pLevel->pDest;
                    CVornTag1* pSrcChild = pLevel->pSrc->Item(pLevel->nNextChild++);
                    if (pSrcChild) AddChild(run, dest, *pSrcChild, bWith);
                    continue;
                }
                if (bWith) CopyAttributes(*pLevel->pDest, *pLevel->pSrc);
                run.Pop();
            }
        }

        // What the destination held before, put back when the copy fails part way.
        struct Backup {
            CString strName;
            CString strValue;
            unsigned int nChildren;
            bool bHadNames;
            bool bHadValues;
            CStringArray names;
            CStringArray values;
        };

        static void TakeBackup(Backup& b, CVornTag1& dest, int bWith) {
            // Putting the lists back swaps them whole.
            if (bWith) CVornTagTree::DetachAttrBlock(dest);
            b.strName = dest.m_strName;
            b.strValue = dest.m_strValue;
            b.nChildren = dest.GetItemCount();
            b.bHadNames = dest.m_pAttrNames != nullptr;
            b.bHadValues = dest.m_pAttrValues != nullptr;
            if (bWith && b.bHadNames) b.names = *dest.m_pAttrNames;
            if (bWith && b.bHadValues) b.values = *dest.m_pAttrValues;
        }

        static void PutBack(Backup& b, CVornTag1& dest, int bWith) {
            for (unsigned int n = dest.GetItemCount(); n > b.nChildren; --n) {
                if (!dest.DeleteItem(n - 1)) break;
            }
            dest.m_strValue = std::move(b.strValue);
            if (bWith && !b.bHadNames && !b.bHadValues) {
                // Lists the copy made, in one allocation or two.
                CVornTagTree::FreeAttrLists(dest);
            } else if (bWith) {
                PutBackList(dest.m_pAttrNames, b.bHadNames, b.names);
                PutBackList(dest.m_pAttrValues, b.bHadValues, b.values);
            }
            CVornTagTree::Rename(dest, b.strName);
        }

        static void PutBackList(CStringArray*& pList, bool bHad, CStringArray& saved) {
            if (!bHad) {
                delete pList;
                pList = nullptr;
            } else if (pList) {
                pList->Swap(saved);
            }
        }

        // Running out of memory part way leaves the destination as it was.
        static void RunAtomic(CVornTag1* pDispatcher, CVornTag1* pDest, CVornTag1* pSrc,
                              int bWith) {
            Backup backup;
            TakeBackup(backup, *pDest, bWith);
            try {
                CopyRun run(pDispatcher, true);
                Run(run, pDest, pSrc, bWith);
            } catch (...) {
                PutBack(backup, *pDest, bWith);
                throw;
            }
            // The lists taken apart for the backup go back into one allocation; without the
            // memory for it they stay as they are, only looked through.
            if (bWith && vorn::IsPlainNode(*pDest)) {
                try {
                    CVornTagTree::AttachAttrBlock(*pDest);
                } catch (const std::bad_alloc&) {
                }
            }
        }

        // A scratch root in the destination's tree, with its case flag.
        static CVornTag1* NewScratch(CVornTag1& dest, NodeRef& ref) {
            CVornTag1* pScratch = ref.Get();
            if (!pScratch) return nullptr;
            if (dest.m_pProperty) pScratch->SetProperty(dest.m_pProperty);
            pScratch->Initialize(nullptr, VORNTAG_TAGMODE_TAG, dest.m_bNoCase);
            return pScratch;
        }
    };

    if (!IsInSubtree(pDest, pSrc)) {
        Steps::RunAtomic(this, pDest, pSrc, bWithAttributes);
        return;
    }
    // The destination lies in the source's subtree, so the copy would read its own output:
    // copy the source as it stands now into a scratch node, then copy that.
    NodeRef scratch(NewNode());
    CVornTag1* pScratch = Steps::NewScratch(*pDest, scratch);
    if (!pScratch) return;
    {
        CopyRun run(this, false);
        Steps::Run(run, pScratch, pSrc, bWithAttributes);
    }
    Steps::RunAtomic(this, pDest, pScratch, bWithAttributes);
}
