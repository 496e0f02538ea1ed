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
//   Item                       the type of an item as it is taken;
//   ItemRef                    where an item stands, for the place of a fault;
//   Tag                        scratch for one tag item;
//   kReportAtOnce              whether a fault is recorded when found (else by the caller);
//   Next(item), Here(), AtFirstItem(), ItemsFollow(), NextRef(), Depth();
//   SplitTag(item, tag)        the TagForm of a tag item once its attributes are split off;
//   CutName(item, form)        the name TagCut gives;
//   SetText, AddChild, SetAttrs, Descend, Report.
#pragma once

#include <string>
#include <string_view>

#include "reader/ItemCursor.h"
#include "reader/TagReader.h"

template <typename Access>
class CVornTagReader::CBuilder {
  public:
    typedef typename Access::Item Item;
    typedef typename Access::ItemRef ItemRef;
    typedef CItemCursor::Kind Kind;

    explicit CBuilder(Access& access) : m_access(access) {}

    // The children of parent from the items that follow (the body of CreateTagFromFile);
    // 0 on a fault. The frame holds only what the next level needs: it recurses once per
    // open element, so its size bounds the stack a deep text takes.
    int BuildChildren(CVornTag1& parent) {
        // The item that opened parent, unless parent is the loaded node.
        const ItemRef opener = m_access.Here();
        const bool bOutermost = m_access.AtFirstItem();
        for (;;) {
            CVornTag1* pOpened = nullptr;
            switch (TakeItem(parent, bOutermost, pOpened)) {
                case Step::kNext:
                    break;
                case Step::kOpened: {
                    unsigned int& nDepth = m_access.Depth();
                    ++nDepth;
                    int bOk = m_access.Descend(*this, *pOpened);
                    --nDepth;
                    if (!bOk) return 0;
                    break;
                }
                case Step::kClosed:
                    return 1;
                case Step::kEnd:
                    if (bOutermost) return 1;
                    Fail(Fault::kUnclosed, parent.m_strName.Str(), opener);
                    return 0;
                case Step::kFailed:
                    return 0;
            }
        }
    }

    // Records the fault found, when the Access leaves that to its caller; returns 0.
    int ReportFault() {
        m_access.Report(m_eFault, m_strFaultName.c_str(), m_faultRef);
        return 0;
    }
    bool HasFault() const { return m_eFault != Fault::kNone; }

  private:
    enum class Step { kNext, kOpened, kClosed, kEnd, kFailed };

    __attribute__((noinline)) Step TakeItem(CVornTag1& parent, bool bOutermost,
                                            CVornTag1*& pOpened) {
        Item item;
        switch (m_access.Next(item)) {
            case Kind::kText:
                m_access.SetText(parent, item);
                return Step::kNext;
            case Kind::kTag:
                return TakeTag(parent, item, bOutermost, pOpened);
            case Kind::kEnd:
                return Step::kEnd;
            case Kind::kFault:
                break;
        }
        return Step::kFailed;
    }

    Step TakeTag(CVornTag1& parent, Item& item, bool bOutermost, CVornTag1*& pOpened) {
        typename Access::Tag tag;
        const TagForm form = m_access.SplitTag(item, tag);
        if (form.bClosing) {
            std::string_view name = m_access.CutName(item, form);
            if (!name.empty()) name.remove_prefix(1);  // the "/"
            // Closing tags match case-sensitively, whatever the case flag says.
            if (name != parent.m_strName.Str())
                return Fail(Fault::kMismatch, parent.m_strName.Str(), m_access.Here());
            // The loaded node itself closes only as the last item.
            if (bOutermost && m_access.ItemsFollow())
                return Fail(Fault::kAfterLast, std::string_view(), m_access.NextRef());
            return Step::kClosed;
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
            return Fail(Fault::kTooDeep, parent.m_strName.Str(), m_access.Here());
        const std::string_view name = m_access.CutName(item, form);
        CVornTag1* pChild = m_access.AddChild(parent, name, eMode);
        if (!pChild) return Fail(Fault::kNoNode, name, m_access.Here());
        m_access.SetAttrs(*pChild, item, tag);
        if (!bOpens) return Step::kNext;
        pOpened = pChild;
        return Step::kOpened;
    }

    Step Fail(Fault eFault, std::string_view name, ItemRef where) {
        m_eFault = eFault;
        m_strFaultName.assign(name.data(), name.size());
        m_faultRef = where;
        if (Access::kReportAtOnce) ReportFault();
        return Step::kFailed;
    }

    Access& m_access;
    Fault m_eFault = Fault::kNone;
    std::string m_strFaultName;
    ItemRef m_faultRef{};
};
