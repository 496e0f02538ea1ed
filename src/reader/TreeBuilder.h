// The tree builder: walks the items of one load front to back, one recursion per open
// element, and applies them to the nodes through an Access. The rules of the items (which
// item is text, which tag closes, empties, declares or opens, the matching of closing tags,
// the depth limit and the faults with their places) are here once; the Access says how the
// items are taken and the nodes reached:
// - CVornTagReader::CFieldAccess, for a tree of the library's own class: items as views into
//   the text from the cursor, straight into the nodes' fields, no item list;
// - CVornTagReader::CCallAccess, for a tree of a derived class: the item list of the parse
//   state and the virtual operations (GetFileItem, GetStrToAttrStr, TagCut, AddItem, SetAttr,
//   PreEntConv, CreateTagFromFile) in the order the markup asks for them.
// An Access gives:
//   kDescendsByCall            whether an open element is built by a call (CreateTagFromFile);
//   Item                       the type of an item as it is taken;
//   ItemRef                    where an item stands, for the place of a fault;
//   Tag                        scratch for one tag item;
//   Next(item), Here(), AtFirstItem(), ItemsFollow(), NextRef(), Depth();
//   Fail(fault, name, where)   a fault found at an item (recorded at once or at the end);
//   SplitTag(item, tag)        the TagForm of a tag item once its attributes are split off;
//   CutName(item, form)        the name TagCut gives;
//   SetText, AddChild, SetAttrs, CloseLevel(node) (its children are all read), and
//   Descend(child) or Levels() and OpenLevel() (the child added last opens a level);
//   TakeLeaf(child, name)      for an Access that keeps the levels itself: takes the text and
//                              the closing tag of child, named name, when they follow it and
//                              close it (what a level opened for child would do with them);
//                              false otherwise.
#pragma once

#include <string>
#include <string_view>

#include "frame/ByteFind.h"
#include "reader/ItemCursor.h"
#include "reader/TagReader.h"

template <typename Access>
class CVornTagReader::CBuilder {
  public:
    typedef typename Access::Item Item;
    typedef typename Access::ItemRef ItemRef;
    typedef CItemCursor::Kind Kind;

    explicit CBuilder(Access& access) : m_access(access) {}

    // An element whose children are being built: the node, the item that opened it (none
    // for the loaded node) and whether it is the loaded node, which alone may end the items.
    struct Level {
        CVornTag1* pNode;
        ItemRef opener;
        bool bOutermost;
    };

    // The children of parent from the items that follow (the body of CreateTagFromFile);
    // 0 on a fault. An Access that descends by a call (kDescendsByCall) recurses once per
    // open element, so this frame, which bounds the stack a deep text takes, holds only what
    // the next level needs (the item's strings live in TakeItem's frame, gone before the
    // next level starts); any other keeps the open elements on its own stack (Levels()).
    int BuildChildren(CVornTag1& parent) {
        // The level being built, in scalars: nothing of this frame has its address taken.
        CVornTag1* pNode = &parent;
        ItemRef opener = m_access.Here();
        bool bOutermost = m_access.AtFirstItem();
        for (;;) {
            // Chosen here, so that the recursing frame holds nothing of the other way.
            Taken taken;
            if constexpr (Access::kDescendsByCall) {
                taken = TakeItemApart(*pNode, bOutermost);
            } else {
                taken = TakeItemHere(*pNode, bOutermost);
            }
            switch (taken.eStep) {
                case Step::kNext:
                    break;
                case Step::kOpened:
                    ++m_access.Depth();
                    if constexpr (Access::kDescendsByCall) {
                        int bOk = m_access.Descend(*taken.pOpened);
                        --m_access.Depth();
                        if (!bOk) return 0;
                    } else {
                        // Field by field: a copy of a whole Level just written would wait
                        // for its parts to reach memory.
                        Level& outer = m_access.Levels().emplace_back();
                        outer.pNode = pNode;
                        outer.opener = opener;
                        outer.bOutermost = bOutermost;
                        m_access.OpenLevel();
                        pNode = taken.pOpened;
                        opener = m_access.Here();
                        bOutermost = false;
                    }
                    break;
                case Step::kClosed:
                    m_access.CloseLevel(*pNode);
                    if constexpr (!Access::kDescendsByCall) {
                        if (!m_access.Levels().empty()) {
                            const Level& outer = m_access.Levels().back();
                            pNode = outer.pNode;
                            opener = outer.opener;
                            bOutermost = outer.bOutermost;
                            m_access.Levels().pop_back();
                            --m_access.Depth();
                            break;
                        }
                    }
                    return 1;
                case Step::kEnd:
                    if (bOutermost) {
                        m_access.CloseLevel(*pNode);
                        return 1;
                    }
                    m_access.Fail(Fault::kUnclosed, vorn::ViewOf(pNode->m_strName), opener);
                    return 0;
                case Step::kFailed:
                    return 0;
            }
        }
    }

  private:
    enum class Step { kNext, kOpened, kClosed, kEnd, kFailed };
    struct Taken {
        Step eStep;
        CVornTag1* pOpened;
    };

    // The next item taken: in a frame of its own where the builder recurses (its item's
    // strings go before the next level starts), inline in the loop where it does not.
    __attribute__((noinline)) Taken TakeItemApart(CVornTag1& parent, bool bOutermost) {
        return TakeItemHere(parent, bOutermost);
    }
    __attribute__((always_inline)) Taken TakeItemHere(CVornTag1& parent, bool bOutermost) {
        Item item;
        switch (m_access.Next(item)) {
            case Kind::kText:
                m_access.SetText(parent, item);
                return {Step::kNext, nullptr};
            case Kind::kTag:
                return TakeTag(parent, item, bOutermost);
            case Kind::kEnd:
                return {Step::kEnd, nullptr};
            case Kind::kFault:
                break;
        }
        return {Step::kFailed, nullptr};
    }

    __attribute__((always_inline)) Taken TakeTag(CVornTag1& parent, Item& item, bool bOutermost) {
        typename Access::Tag tag;
        // A reference, so that the form is read field by field as it was written.
        const TagForm& form = m_access.SplitTag(item, tag);
        if (form.bClosing) {
            std::string_view name = m_access.CutName(item, form);
            if (!name.empty()) name.remove_prefix(1);  // the "/"
            // Closing tags match case-sensitively, whatever the case flag says.
            if (!vorn::SameBytes(name, vorn::ViewOf(parent.m_strName)))
                return Fail(Fault::kMismatch, vorn::ViewOf(parent.m_strName), m_access.Here());
            // The loaded node itself closes only as the last item.
            if (bOutermost && m_access.ItemsFollow())
                return Fail(Fault::kAfterLast, std::string_view(), m_access.NextRef());
            return {Step::kClosed, nullptr};
        }
        VORNTAG_TAGMODE eMode = VORNTAG_TAGMODE_TAG;
        bool bOpens = false;
        if (form.bEmpty) {
            // an empty element
        } else if (form.bDecl) {
            eMode = VORNTAG_TAGMODE_DECL;
        } else {
            bOpens = true;
        }
        if (m_access.Depth() >= kMaxDepth)
            return Fail(Fault::kTooDeep, vorn::ViewOf(parent.m_strName), m_access.Here());
        const std::string_view name = m_access.CutName(item, form);
        CVornTag1* pChild = m_access.AddChild(parent, name, eMode);
        if (!pChild) return Fail(Fault::kNoNode, name, m_access.Here());
        m_access.SetAttrs(*pChild, item, tag);
        if (!bOpens) return {Step::kNext, nullptr};
        // An element holding only its text, the common leaf, needs no level of its own.
        if constexpr (!Access::kDescendsByCall) {
            if (m_access.TakeLeaf(*pChild, name)) return {Step::kNext, nullptr};
        }
        return {Step::kOpened, pChild};
    }

    Taken Fail(Fault eFault, std::string_view name, ItemRef where) {
        m_access.Fail(eFault, name, where);
        return {Step::kFailed, nullptr};
    }

    Access& m_access;
};
