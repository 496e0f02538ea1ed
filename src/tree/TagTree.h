// Internal access to node internals for the library's subsystems, and error reporting.
#pragma once

#include <vorntag/VornTag1.h>

#include "frame/StringAccess.h"

#include <cstddef>
#include <string>
#include <vector>

class CVornAttrIndex;
namespace vorn {
struct AttrSpan;
class CLoadedText;
class CReleaseBatch;
class CTextArena;
struct NodeSlotCache;
}  // namespace vorn

// Records an error on a node: pszUtf8Message is a UTF-8 literal, stored in the system code
// page in force; pszSuffix (already in the system code page, may be null) is appended.
#define VORN_REPORT(node, pszUtf8Message, pszCode) \
    CVornTagTree::ReportError((node), __FILE__, __LINE__, (pszUtf8Message), (pszCode), nullptr)
#define VORN_REPORT_NAME(node, pszUtf8Message, pszCode, pszSuffix) \
    CVornTagTree::ReportError((node), __FILE__, __LINE__, (pszUtf8Message), (pszCode), (pszSuffix))
// Records a message that is already in the system code page (a file exception's message); it
// is cut at 1,023 bytes on a character boundary.
#define VORN_REPORT_RAW(node, pszMbMessage) \
    CVornTagTree::ReportRawError((node), __FILE__, __LINE__, (pszMbMessage))

class CVornTagTree {
  public:
    // One bulk release of nodes: see ReleaseContents.
    class CSlotRelease;

    static const char* const kSource;  // "VornTAG"

    static void ReportError(CVornTag1& node, const char* pszFile, long nLine,
                            const char* pszUtf8Message, const char* pszCode, const char* pszSuffix);
    static void ReportRawError(CVornTag1& node, const char* pszFile, long nLine,
                               const char* pszMbMessage);

    // Gives the node a new name and keeps its parent's name index right.
    static void Rename(CVornTag1& node, const CString& strName);

    // Sets the node's case flag; when its truthiness changes, the node's own index is re-keyed.
    static void SetNoCase(CVornTag1& node, int bNoCase);

    // The key under which parent indexes a child called pszName (null counts as empty).
    static CString KeyOf(const CVornTag1& parent, const char* pszName);
    // The key form of a name: upper-cased when names compare without case. Every index of
    // names (children, attributes) keys them so.
    static CString KeyForm(const char* pszName, bool bFold);
    // Whether a tree's string type is one that loading and saving know (1 to 3).
    static bool IsValidStrType(VORNTAG_STRTYPE eType);

    // The key form of a name as bytes, without a copy when no case folding applies.
    class Key {
      public:
        Key(bool bFold, const char* p, size_t n) : m_p(p), m_n(n) {
            if (bFold) Fold();
        }
        Key(const CVornTag1& parent, const char* p, size_t n) : Key(parent.m_bNoCase != 0, p, n) {}
        Key(const CVornTag1& parent, std::string_view s) : Key(parent, s.data(), s.size()) {}
        Key(const CVornTag1& parent, const CString& s) : Key(parent, vorn::ViewOf(s)) {}
        // Data() may point into the object itself.
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;
        const char* Data() const { return m_p; }
        size_t Size() const { return m_n; }
        bool operator==(const Key& other) const;

      private:
        void Fold();

        const char* m_p;
        size_t m_n;
        std::string m_strUpper;
    };

    // parent.CVornTag1::AddItem for a name given as bytes, when the child is a plain CVornTag1
    // as the factory makes it: the same child, index entry and failures.
    static CVornTag1* AddPlainChild(CVornTag1& parent, const char* pName, size_t nLen,
                                    VORNTAG_TAGMODE eMode);
    // The same with the name as a string, which the child then holds; the child's memory from
    // pSlots when given (see ThisThreadNodeSlots), as operator new would take it.
    static CVornTag1* AddPlainChild(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode,
                                    vorn::NodeSlotCache* pSlots = nullptr);
    // The child AddPlainChild makes (parent link included), not yet among parent's children:
    // AdoptChildren puts it there. Null when no memory. parent must have its settings.
    static CVornTag1* MakePlainChild(CVornTag1& parent, CString strName, VORNTAG_TAGMODE eMode,
                                     vorn::NodeSlotCache* pSlots = nullptr);
    // MakePlainChild for a load, whose nodes no other thread reaches yet: strName is the
    // load's string for the name, shared without a locked count, and bOwnSettings says that
    // parent's settings object is exactly the library's own class, whose count is then raised
    // in place as its AddRef raises it. Inline, in NodeMaker.h.
    static inline CVornTag1* MakeLoadedChild(CVornTag1& parent, const CString& strName,
                                             VORNTAG_TAGMODE eMode, vorn::NodeSlotCache* pSlots,
                                             bool bOwnSettings);
    // Whether the node's settings object is exactly the library's own class.
    static bool HasOwnSettings(const CVornTag1& node);
    // Appends the n children at ppChildren (made by MakePlainChild for parent, each with its
    // position among them as its order) to parent's children: on return parent holds them
    // all, and the entries are to be dropped. A parent without children gets them with their
    // index in one allocation, from pText (a load's text blocks) when given and small enough.
    // On failure the entries that are not null were not taken; those taken stay with parent.
    static void AdoptChildren(CVornTag1& parent, CVornTag1** ppChildren, size_t n,
                              vorn::CTextArena* pText = nullptr);

    // new (std::nothrow) CVornTag1, with the slot taken from pSlots (the calling thread's)
    // when given. Inline, in NodeMaker.h.
    static inline CVornTag1* NewPlainNode(vorn::NodeSlotCache* pSlots) noexcept;

    // Gives the node empty attribute lists with room for nPairs pairs in one allocation, taken
    // from a load's text blocks when pText is given. The node must have no lists.
    static void MakeAttrBlock(CVornTag1& node, size_t nPairs, vorn::CTextArena* pText = nullptr);
    // MakeAttrBlock with room for the nNamed pairs of attrs[0..n) that have a name, in text's
    // blocks, then vorn::FillFreshAttrs with them: the attributes of a loaded element. The node
    // must have no lists.
    static void SetLoadedAttrs(CVornTag1& node, const vorn::AttrSpan* attrs, size_t n,
                               size_t nNamed, vorn::CLoadedText& text);
    // Gives the node the lists of one allocation that MakeAttrBlock made at pLists (defined
    // with their layout, in tree/TagAttrBlock.h).
    static inline void SetAttrLists(CVornTag1& node, void* pLists) noexcept;
    // Moves the node's attribute lists out of their shared allocation into lists of their
    // own, as the operations that swap whole lists need them; on failure nothing changed.
    static void DetachAttrBlock(CVornTag1& node);
    // Moves lists of their own back into one allocation, where a long list keeps its name
    // index; on failure nothing changed.
    static void AttachAttrBlock(CVornTag1& node);
    // Frees the node's attribute lists, however they were made, and leaves none.
    static void FreeAttrLists(CVornTag1& node, vorn::CReleaseBatch* pBatch = nullptr) noexcept;
    // FreeAttrLists of lists other than loaded ones in their room released by a batch.
    __attribute__((noinline)) static void FreeListsApart(CVornTag1& node,
                                                         vorn::CReleaseBatch* pBatch) noexcept;
    // Where the name index of the node's attribute lists is kept (null until made), or null
    // when the lists keep none: lists of their own, or lists in a load's text block unless
    // bMake moves them to the heap (which failing, null).
    static CVornAttrIndex** AttrIndexSlot(CVornTag1& node, bool bMake = false) noexcept;
    // Moves lists of one allocation in a load's text block to one allocation on the heap; on
    // failure nothing changed.
    static void MoveAttrsToHeap(CVornTag1& node);
    // The node's attribute names.
    static const CStringArray* AttrNames(const CVornTag1& node) { return node.m_pAttrNames; }

    // Rename with the new name as bytes.
    static void Rename(CVornTag1& node, const char* pName, size_t nLen);

    static std::string_view NameOf(const CVornTag1& node) { return vorn::ViewOf(node.m_strName); }
    // A child's order among its siblings: ascending in position, kept through deletions.
    static void SetOrder(CVornTag1& node, unsigned int nOrder) { node.m_nItemPos = nOrder; }
    static CVornTag1* Parent(const CVornTag1& node) { return node.m_pParent; }
    static bool HasSettings(const CVornTag1& node) { return node.m_pProperty != nullptr; }
    static const void* Settings(const CVornTag1& node) { return node.m_pProperty; }
    static unsigned int Order(const CVornTag1& node) { return node.m_nItemPos; }

    // Lets go of everything the node holds (strings, children, index, attributes, settings),
    // its strings through pBatch when given, and leaves it empty. pRun: the bulk release that
    // takes the node's children, when one runs.
    static void ReleaseContents(CVornTag1& node, vorn::CReleaseBatch* pBatch,
                                CSlotRelease* pRun = nullptr) noexcept;
    // Lets the children of a node being destroyed go: each loses its parent link and one
    // reference, without recursion however deep the tree.
    static void ReleaseChildren(const CPtrArray& children, CSlotRelease* pRun = nullptr);

    // pszValue as SetItemValue stores it: trimmed by the tree's trim mode, then entity-decoded
    // through the node's own PreEntConv. Made in full first: pszValue may point into the old value.
    static CString StoredValue(CVornTag1& node, const char* pszValue);

    // For checks: the node's child index, or null.
    static const CVornItemIndex* ItemIndex(const CVornTag1& node) { return node.m_pItemMap; }
    // For tests: 1 when the node's children, positions, parent links and name index agree.
    static int CheckIndex(CVornTag1& node);
};
