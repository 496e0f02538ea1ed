// Loading into a plain CVornTag1 tree, whose operations are this library's own: the items are
// taken as views into the one text and applied straight to the nodes, with no item list, no
// string per item and an explicit stack of open elements instead of recursion. Items, checks
// and error records are those of the builder in TreeBuilder.cpp, in the same order.
#include <string>
#include <string_view>
#include <vector>

#include "reader/ItemCursor.h"
#include "reader/TagReader.h"
#include "reader/TagShape.h"
#include "tree/TagAttrMerge.h"
#include "tree/TagTree.h"
#include "tree/TagValueText.h"

namespace {

typedef CVornTagReader::NestFault NestFault;
typedef CItemCursor::Kind Kind;

}  // namespace

// A member of CVornTagReader, so that it reaches the nodes' fields.
class CVornTagReader::CPlainBuilder {
  public:
    CPlainBuilder(CVornTag1& tree, const char* p, size_t n) : m_tree(tree), m_cursor(p, n) {}

    // 1 when the text loaded; else 0 with the error recorded.
    int Run() {
        m_open.push_back(&m_tree);
        NestFault eFault = Build();
        // The shape of the whole text is checked before anything is built, so a shape fault
        // behind a nesting fault still comes first, and leaves the loaded node's own value.
        if (eFault != NestFault::kNone) m_cursor.CheckRest();
        if (m_cursor.GetFault() != CVornTagReader::ShapeFault::kNone)
            return CVornTagReader::ReportShape(m_tree, m_cursor.GetFault());
        if (m_bRootText) SetValue(m_tree, m_rootText);
        if (eFault != NestFault::kNone)
            return CVornTagReader::ReportNest(m_tree, eFault, m_strFaultName.c_str());
        return 1;
    }

  private:
    NestFault Build() {
        std::string_view item;
        for (;;) {
            switch (m_cursor.Next(item)) {
                case Kind::kText:
                    TakeText(item);
                    break;
                case Kind::kTag: {
                    bool bDone = false;
                    NestFault eFault = TakeTag(item, bDone);
                    if (eFault != NestFault::kNone || bDone) return eFault;
                    break;
                }
                case Kind::kEnd:
                    if (m_open.size() > 1) return Fail(NestFault::kUnclosed, Top().m_strName);
                    return NestFault::kNone;
                case Kind::kFault:
                    return NestFault::kNone;
            }
        }
    }

    CVornTag1& Top() const { return *m_open.back(); }

    NestFault Fail(NestFault eFault, const CString& strName) {
        m_strFaultName = strName.Str();
        return eFault;
    }

    void TakeText(std::string_view item) {
        if (m_open.size() > 1) {
            SetValue(Top(), item);
            return;
        }
        // The loaded node's own text waits for the end: a shape fault behind it leaves the
        // node's value as it was.
        m_rootText = item;
        m_bRootText = true;
    }

    void SetValue(CVornTag1& node, std::string_view item) {
        VNBP_TRIM_MODE eTrim = item.empty() ? VNBP_TRIM_NONE : m_tree.CVornTag1::GetTrimMode();
        vorn::AssignLoadedValue(node.m_strValue.Str(), item.data(), item.size(), eTrim);
    }

    NestFault TakeTag(std::string_view item, bool& bDone) {
        const CTagShape shape = vorn::ShapeOfTagItem(item);
        if (shape.bClosing) return TakeClosingTag(shape.name, bDone);
        VORNTAG_TAGMODE eMode = VORNTAG_TAGMODE_TAG;
        bool bOpens = false;
        if (shape.bEmpty) {
            // an empty element
        } else if (shape.bDecl) {
            eMode = VORNTAG_TAGMODE_DECL;
        } else {
            bOpens = true;
        }
        if (m_open.size() - 1 >= CVornTagReader::kMaxDepth)
            return Fail(NestFault::kTooDeep, Top().m_strName);
        CVornTag1* pChild =
            CVornTagTree::AddPlainChild(Top(), shape.name.data(), shape.name.size(), eMode);
        if (!pChild) return Fail(NestFault::kNoNode, CString(std::string(shape.name)));
        if (shape.nSpace != std::string_view::npos) SetAttributes(*pChild, item, shape.nSpace);
        if (bOpens) m_open.push_back(pChild);
        return NestFault::kNone;
    }

    NestFault TakeClosingTag(std::string_view name, bool& bDone) {
        if (!name.empty()) name.remove_prefix(1);  // the "/"
        // Closing tags match case-sensitively, whatever the case flag says.
        if (name != Top().m_strName.Str()) return Fail(NestFault::kMismatch, Top().m_strName);
        if (m_open.size() > 1) {
            m_open.pop_back();
            return NestFault::kNone;
        }
        // The loaded node itself closes: only as the last item.
        std::string_view next;
        Kind eNext = m_cursor.Next(next);
        if (eNext == Kind::kTag || eNext == Kind::kText) return Fail(NestFault::kTrailing, "");
        bDone = true;
        return NestFault::kNone;
    }

    void SetAttributes(CVornTag1& node, std::string_view item, size_t nSpace) {
        m_attrs.clear();
        CVornTagReader::ScanAttributes(item, nSpace, m_attrs);
        const size_t nNamed = vorn::CountNamed(m_attrs.data(), m_attrs.size());
        if (nNamed == 0) return;
        // A failure part way fails the load, which deletes the node.
        CVornTagTree::MakeAttrBlock(node, nNamed);
        vorn::FillFreshAttrs(*node.m_pAttrNames, *node.m_pAttrValues, node.m_bNoCase,
                             m_attrs.data(), m_attrs.size());
    }

    CVornTag1& m_tree;
    CItemCursor m_cursor;
    // The open elements, the loaded node first.
    std::vector<CVornTag1*> m_open;
    // Scratch reused from item to item.
    std::vector<vorn::AttrSpan> m_attrs;
    std::string m_strFaultName;
    std::string_view m_rootText;
    bool m_bRootText = false;
};

int CVornTagReader::BuildPlain(CVornTag1& tree, const char* p, size_t n) {
    int bOk = 0;
    try {
        bOk = CPlainBuilder(tree, p, n).Run();
    } catch (...) {
        DeleteAllChildren(tree);
        throw;
    }
    if (!bOk) DeleteAllChildren(tree);
    return bOk;
}
