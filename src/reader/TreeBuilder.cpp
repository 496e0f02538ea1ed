// The tree builder's two ways to the nodes, the entry points that choose between them, and
// the cutting of a tag's name.
#include "reader/TreeBuilder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "frame/Blanks.h"
#include "frame/InlineList.h"
#include "reader/InputWindow.h"
#include "reader/ItemCursor.h"
#include "reader/TagReader.h"
#include "tree/LoadedChildren.h"
#include "tree/LoadedText.h"
#include "tree/NodePool.h"
#include "tree/TagAttrMerge.h"
#include "tree/TagTree.h"
#include "tree/TagValueText.h"

namespace {

typedef CVornTagReader::Fault Fault;
typedef CItemCursor::Kind Kind;

const size_t npos = std::string_view::npos;

// Depth of a load whose item list a derived class set up without CreateTag.
thread_local unsigned int t_nForeignDepth = 0;

using vorn::FindByteAt;

// The string searches that define the steps, on the text head + tail: "</", "/>" and "<?"
// anywhere; the first "<?" (else the first "<") starts the name, the first "?>" from there
// (else "/>", else ">") ends it; the string class's trim takes the blanks off both sides.
// A tail (what GetStrToAttrStr keeps of a tag behind its head) comes only with
// bOneCloseLast, where the only ">" is the last byte: then the ends need no search, and the
// name lies in the head.
__attribute__((always_inline)) inline CVornTagReader::TagForm ReadTagForm(std::string_view head,
                                                                          std::string_view tail,
                                                                          bool bOneCloseLast) {
    typedef CVornTagReader::TagEnds TagEnds;
    const char* p = head.data();
    const size_t nHead = head.size();
    const size_t n = nHead + tail.size();
    auto at = [&](size_t i) { return i < nHead ? p[i] : tail[i - nHead]; };
    CVornTagReader::TagForm form = {false, false, false, std::string_view()};
    // Each "<" and the byte behind it; a tag holds one, first. A tail begins at the tag's
    // terminator, so it holds none.
    size_t nFirstLt = npos, nFirstDecl = npos;
    auto lt = [&](size_t i) {
        if (nFirstLt == npos) nFirstLt = i;
        if (i + 1 == n) return;
        if (at(i + 1) == '/') form.bClosing = true;
        if (at(i + 1) == '?' && nFirstDecl == npos) nFirstDecl = i;
    };
    for (size_t i = nHead && p[0] == '<' ? 0 : FindByteAt(head, '<', 0); i != npos;
         i = FindByteAt(head, '<', i + 1))
        lt(i);
    form.bDecl = nFirstDecl != npos;
    const size_t nStart = form.bDecl ? nFirstDecl + 2 : nFirstLt == npos ? 0 : nFirstLt + 1;
    TagEnds ends = {npos, npos, npos};
    if (bOneCloseLast) {
        // The only ">" is the last byte, so it stands behind the name's start, and only the
        // byte before it can begin "?>" or "/>".
        ends.nClose = n - 1;
        const char chBefore = n >= 2 ? at(n - 2) : '\0';
        form.bEmpty = chBefore == '/';
        if (n >= 2 && n - 2 >= nStart) {
            if (chBefore == '?') ends.nQuestion = n - 2;
            if (chBefore == '/') ends.nSlash = n - 2;
        }
    } else {
        form.bEmpty = CVornTagReader::FindTagEnds(head, 0).nSlash != npos;
        ends = CVornTagReader::FindTagEnds(head, nStart);
    }
    const size_t nEnd = ends.nQuestion != npos ? ends.nQuestion
                        : ends.nSlash != npos  ? ends.nSlash
                                               : ends.nClose;
    // Past the head only an empty name is cut.
    const size_t nStop = std::min(nEnd, nHead);
    std::string_view name =
        nStart < nStop ? head.substr(nStart, nStop - nStart) : std::string_view();
    while (!name.empty() && vorn::IsBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && vorn::IsBlank(name.back())) name.remove_suffix(1);
    form.name = name;
    return form;
}

// Runs build(); a failed or thrown load leaves tree without children, as a failed load must.
template <typename Build>
int ClearOnFailure(CVornTag1& tree, Build build) {
    int bOk = 0;
    try {
        bOk = build();
    } catch (...) {
        CVornTagReader::DeleteAllChildren(tree);
        throw;
    }
    if (!bOk) CVornTagReader::DeleteAllChildren(tree);
    return bOk;
}

}  // namespace

// A tree of the library's own class: the items come as views into the text from the cursor
// and go straight into the nodes' fields. Faults are recorded at the end, once the shape of
// the whole text is known: the virtual way cuts all items before it builds, so a shape fault
// anywhere comes before any nesting fault.
class CVornTagReader::CFieldAccess {
  public:
    typedef std::string_view Item;
    typedef const char* ItemRef;
    struct Tag {
        bool bSplit;
        size_t nSpace;
        // The attributes are already in m_attrs.
        bool bRead;
    };
    static constexpr bool kDescendsByCall = false;
    typedef vorn::CInlineList<CBuilder<CFieldAccess>::Level, 32> LevelStack;
    CFieldAccess(CVornTag1& tree, const char* p, size_t n, vorn::CPageBuffer* pOwned)
        : m_tree(tree),
          m_pText(p),
          m_window(p, n, pOwned),
          m_cursor(p, n),
          m_eTrim(tree.CVornTag1::GetTrimMode()),
          m_text(n) {}

    int Run() {
        CBuilder<CFieldAccess> builder(*this);
        const int bOk = builder.BuildChildren(m_tree);
        if (!bOk) m_cursor.CheckRest();
        if (m_cursor.GetFault() != Fault::kNone) {
            const size_t nAt = m_cursor.GetFaultOffset();
            Report(m_cursor.GetFault(), nullptr, nAt == npos ? nullptr : m_pText + nAt);
            return 0;
        }
        // The loaded node's own text waits for that too: a shape fault leaves its value.
        if (m_bRootText) SetValue(m_tree, m_rootText);
        if (!bOk) Report(m_eFault, m_strFaultName.c_str(), m_faultAt);
        return bOk;
    }

    // The builder's loop is one function: the cursor's step, each item's hand-off and the
    // common leaf in it (a call per item would cost more than the leaf's own work).
    __attribute__((always_inline)) Kind Next(Item& item) {
        const Kind eKind = m_cursor.NextRead(item, m_read, m_attrs);
        if (eKind == Kind::kTag || eKind == Kind::kText) {
            m_pHere = item.data();
            m_window.Pass(m_pHere, m_nDepth);
        }
        return eKind;
    }
    ItemRef Here() const { return m_pHere; }
    bool AtFirstItem() const { return m_pHere == nullptr; }
    // Asked only when the loaded node closed, which ends the load: the look-ahead is kept.
    bool ItemsFollow() {
        const Kind eKind = m_cursor.Next(m_next);
        return eKind == Kind::kTag || eKind == Kind::kText;
    }
    ItemRef NextRef() const { return m_next.data(); }
    unsigned int& Depth() { return m_nDepth; }

    // The form lives in m_read until the next item.
    __attribute__((always_inline)) const TagForm& SplitTag(Item item, Tag& tag) {
        // The cursor read the common shape as it cut the item.
        tag.bRead = m_read.bRead;
        if (!tag.bRead) SplitGeneral(item, tag);
        return m_read.form;
    }
    // Any other tag: what GetStrToAttrStr keeps of it, read as FormOf reads it.
    __attribute__((noinline)) void SplitGeneral(Item item, Tag& tag) {
        size_t nTerm;
        tag.bSplit = FindAttrSplit(item, tag.nSpace, nTerm, true);
        if (!tag.bSplit || nTerm <= tag.nSpace) {
            m_read.form = ReadTagForm(item, std::string_view(), true);
        } else {
            // What GetStrToAttrStr leaves: the head up to the first space, and the terminator.
            m_read.form = ReadTagForm(item.substr(0, tag.nSpace), item.substr(nTerm), true);
        }
    }
    static std::string_view CutName(Item, const TagForm& form) { return form.name; }

    void SetText(CVornTag1& node, Item item) {
        if (&node != &m_tree) {
            SetValue(node, item);
            return;
        }
        m_rootText = item;
        m_bRootText = true;
        m_window.Keep();
    }
    __attribute__((always_inline)) CVornTag1* AddChild(CVornTag1& parent, std::string_view name,
                                                       VORNTAG_TAGMODE eMode) {
        // The loaded node may have children already and outlives this load's text: its
        // children are added one by one, their index on the heap.
        if (&parent == &m_tree)
            return CVornTagTree::AddPlainChild(parent, m_text.Name(name), eMode, m_pSlots);
        return m_children.Add(parent, m_text.SharedName(name), eMode, m_pSlots);
    }
    // The loaded node's level is never opened: its children are not held.
    void OpenLevel() { m_children.Open(); }
    void CloseLevel(CVornTag1& node) {
        if (&node != &m_tree) m_children.Close(node, &m_text.Arena());
    }
    void SetAttrs(CVornTag1& node, Item item, const Tag& tag) {
        if (!tag.bRead) {
            if (!tag.bSplit) return;
            m_attrs.clear();
            ScanAttributes(item, tag.nSpace, m_attrs);
        }
        // The common shape gives no attribute without a name.
        const size_t nNamed =
            tag.bRead ? m_attrs.size() : vorn::CountNamed(m_attrs.data(), m_attrs.size());
        if (nNamed == 0) return;
        // A failure part way fails the load, which deletes the node.
        CVornTagTree::SetLoadedAttrs(node, m_attrs.data(), m_attrs.size(), nNamed, m_text);
    }
    // The child is never the loaded node, so its closing tag may be followed by anything.
    // name: the child's name as the tag gave it, the bytes of its m_strName.
    bool TakeLeaf(CVornTag1& child, std::string_view name) {
        std::string_view text, close;
        // A tag the cursor read: it matched the closing tag against the name as it found it.
        if (m_read.bRead ? !m_cursor.TakeReadLeaf(text, close)
                         : !m_cursor.TakeTextAndClose(name, false, text, close))
            return false;
        SetKnownValue(child, text, m_cursor.TextMayHoldAmpersand());
        // As if both items had been taken one by one.
        m_pHere = close.data();
        return true;
    }
    LevelStack& Levels() { return m_levels; }
    // The fault waits for the rest of the text to be checked.
    void Fail(Fault eFault, std::string_view name, ItemRef where) {
        m_eFault = eFault;
        m_strFaultName.assign(name.data(), name.size());
        m_faultAt = where;
    }

  private:
    void Report(Fault eFault, const char* pszName, ItemRef where) {
        CVornTagReader::Report(m_tree, eFault, pszName);
        long nLine, nColumn;
        if (where && m_window.Place(where, nLine, nColumn))
            CVornTagReader::RecordPlace(m_tree, nLine, nColumn);
    }
    void SetValue(CVornTag1& node, Item item) {
        const char* p = item.data();
        SetKnownValue(node, item, vorn::FindByte(p, p + item.size(), '&') != nullptr);
    }
    // SetValue for a text whose bytes were looked through for an ampersand already.
    void SetKnownValue(CVornTag1& node, Item item, bool bAmpersand) {
        if (item.empty()) {
            node.m_strValue.Empty();
            return;
        }
        vorn::CTextArena& arena = m_text.Arena();
        const char* p = item.data();
        const size_t n = item.size();
        if (vorn::IsValueAsItStands(p, n, bAmpersand)) {
            arena.Assign(node.m_strValue, p, n);
            return;
        }
        char* pOut = arena.Reserve(n);
        arena.Commit(node.m_strValue, vorn::DecodeLoadedValueApart(pOut, p, n, m_eTrim));
    }

    CVornTag1& m_tree;
    const char* const m_pText;
    // The text behind the cursor, and the places of faults in it.
    vorn::CInputWindow m_window;
    CItemCursor m_cursor;
    const VNBP_TRIM_MODE m_eTrim;
    // The nodes' memory, reached once for the load.
    vorn::NodeSlotCache* const m_pSlots = vorn::ThisThreadNodeSlots();
    // The names and values of this load.
    vorn::CLoadedText m_text;
    // The children of the open elements, until each element's end.
    vorn::CLoadedChildren m_children;
    const char* m_pHere = nullptr;
    std::string_view m_next;
    unsigned int m_nDepth = 0;
    // Scratch reused from item to item: what the cursor read of the last tag item.
    CItemCursor::TagRead m_read = {false, TagForm{false, false, false, std::string_view()}};
    vorn::AttrSpanList m_attrs;
    // The open elements above the one being built, the loaded node first; a text of common
    // depth holds them in place.
    LevelStack m_levels;
    std::string_view m_rootText;
    bool m_bRootText = false;
    Fault m_eFault = Fault::kNone;
    std::string m_strFaultName;
    const char* m_faultAt = nullptr;
};

// A tree of a derived class: the items of the parse state, taken and applied through the
// virtual operations, one CreateTagFromFile per open element; each fault is recorded where
// it is found.
class CVornTagReader::CCallAccess {
  public:
    typedef CString Item;
    // The number of items taken when the item was (its index + 1); 0 for none.
    typedef unsigned int ItemRef;
    struct Tag {
        CStringArray names, values;
    };
    static constexpr bool kDescendsByCall = true;

    // Holds only the tree: one is made per open element, on the recursion's path.
    explicit CCallAccess(CVornTag1& tree) : m_tree(tree) {}

    Kind Next(Item& item) {
        if (!ItemsFollow()) return Kind::kEnd;
        item = m_tree.GetFileItem();
        const std::string_view s = vorn::ViewOf(item);
        const bool bTag = s.find('<') != npos && s.find('>') != npos;
        return bTag ? Kind::kTag : Kind::kText;
    }
    static ItemRef Here() { return *CVornTag1::m_nFileItemIndex; }
    static bool AtFirstItem() { return Here() == 0; }
    static bool ItemsFollow() {
        return Here() < static_cast<unsigned int>(CVornTag1::m_sFileItemNames->GetSize());
    }
    static ItemRef NextRef() { return Here() + 1; }
    static unsigned int& Depth() {
        ParseState* pState = State();
        return pState ? pState->nDepth : t_nForeignDepth;
    }

    TagForm SplitTag(Item& item, Tag& tag) {
        m_tree.GetStrToAttrStr(item, tag.names, tag.values);
        return FormOf(vorn::ViewOf(item));
    }
    std::string_view CutName(Item& item, const TagForm&) {
        m_tree.TagCut(item);
        return vorn::ViewOf(item);
    }

    void SetText(CVornTag1& node, Item& item) {
        if (!item.IsEmpty()) {
            item = VornBpTrimString(item, m_tree.GetTrimMode());
            m_tree.PreEntConv(item, CVornTag1::VORNTAG_ENT_DECODE);
        }
        node.m_strValue = std::move(item);
    }
    static CVornTag1* AddChild(CVornTag1& parent, std::string_view name, VORNTAG_TAGMODE eMode) {
        return parent.AddItem(std::string(name).c_str(), eMode);
    }
    static void SetAttrs(CVornTag1& node, Item&, Tag& tag) { node.SetAttr(tag.names, tag.values); }
    static void CloseLevel(CVornTag1&) {}
    int Descend(CVornTag1& child) { return m_tree.CreateTagFromFile(&child); }
    // Recorded where found, as each level of the virtual recursion returns at once.
    void Fail(Fault eFault, std::string_view name, ItemRef where) {
        Report(m_tree, eFault, std::string(name).c_str());
        ParseState* pState = State();
        if (!pState || where == 0 || where > pState->itemOffsets.size()) return;
        RecordPlace(m_tree, pState->pText, pState->itemOffsets[where - 1]);
    }

  private:
    // The state of the running load, when the item list is its own.
    static ParseState* State() {
        ParseState* pState = CurrentState();
        return pState && &pState->items == CVornTag1::m_sFileItemNames ? pState : nullptr;
    }

    CVornTag1& m_tree;
};

int CVornTagReader::BuildPlain(CVornTag1& tree, const char* p, size_t n,
                               vorn::CPageBuffer* pOwned) {
    return ClearOnFailure(tree, [&] { return CFieldAccess(tree, p, n, pOwned).Run(); });
}

void CVornTagReader::DeleteAllChildren(CVornTag1& tree) {
    // Last first: each deletion then moves no other child.
    for (unsigned int i = tree.GetItemCount(); i > 0; --i) tree.DeleteItem(i - 1);
}

int CVornTag1::CreateTag(CVornCodeStr& text) {
    return ClearOnFailure(*this, [&] {
        CVornTagReader::CParseScope scope;
        const char* pszText = text.GetString(VORNTAG_STRTYPE_MBCS);
        scope.State().pText = pszText;
        return SetFileItemNames(pszText) && CreateTagFromFile(this);
    });
}

int CVornTag1::CreateTagFromFile(CVornTag1* pParent) {
    if (!pParent || !m_sFileItemNames || !m_nFileItemIndex) return 0;
    CVornTagReader::CCallAccess access(*this);
    return CVornTagReader::CBuilder<CVornTagReader::CCallAccess>(access).BuildChildren(*pParent);
}

void CVornTag1::CommentCut(CString&) {}

void CVornTag1::TagCut(CString& strText) {
    const std::string_view name = CVornTagReader::FormOf(vorn::ViewOf(strText)).name;
    // The name lies inside the text: copied out before the text changes.
    strText = CString(name.data(), static_cast<int>(name.size()));
}

CVornTagReader::TagForm CVornTagReader::FormOf(std::string_view head, bool bOneCloseLast,
                                               std::string_view tail) {
    return ReadTagForm(head, tail, bOneCloseLast);
}
