// Tree walks for the outline and for the counts of check.
#include "Outline.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "TextConv.h"

namespace vorntool {

namespace {

// One open parent on the walk's stack. nNext is the position of the child to take next, and seen
// belongs to this parent alone, so occurrences start from 0 again under every other parent.
struct SLevel {
    CVornTag1* pNode;
    unsigned int nNext;
    // How many children of each name came so far, for the occurrence in the outline.
    std::unordered_map<std::string, unsigned int> seen;
};

// Calls visit(parent, position, child, depth, level) for every node in document order.
template <typename Visit>
void Walk(CVornTag1& root, Visit visit) {
    // Each turn either drops a finished parent or takes one child of the top one. The root is only
    // the first parent and is not visited itself.
    std::vector<SLevel> stack;
    stack.push_back(SLevel{&root, 0, {}});
    while (!stack.empty()) {
        SLevel& top = stack.back();
        if (top.nNext >= top.pNode->GetItemCount()) {
            stack.pop_back();
            continue;
        }
        // nNext moves on before anything is pushed: push_back may move the levels and leave top
        // dangling, and the parent must resume at the next sibling.
        const unsigned int nPos = top.nNext++;
        CVornTag1* pChild = top.pNode->Item(nPos);
        if (!pChild) continue;
        // The stack holds the parents from the root down, so its size is the child's depth: 1
        // under the root. The visit comes before the push, while top is still valid and so that a
        // parent precedes its children.
        visit(top, nPos, *pChild, stack.size());
        if (pChild->GetItemCount() > 0) stack.push_back(SLevel{pChild, 0, {}});
    }
}

std::string AttributeText(CVornTag1& node) {
    std::string s;
    CString strName, strValue;
    const int n = node.GetAttrCount();
    for (int i = 0; i < n; ++i) {
        if (!node.GetAttr(i, strName, strValue)) continue;
        s += " " + ToUtf8(strName) + "=" + Quote(ToUtf8(strValue));
    }
    return s;
}

}  // namespace

STreeStats MeasureTree(CVornTag1& root) {
    STreeStats stats;
    Walk(root, [&](SLevel&, unsigned int, CVornTag1& child, size_t nDepth) {
        // Any mode other than a declaration counts as an element.
        if (child.GetTagMode() == VORNTAG_TAGMODE_DECL)
            ++stats.nDeclarations;
        else
            ++stats.nElements;
        if (nDepth > stats.nDepth) stats.nDepth = nDepth;
    });
    return stats;
}

void PrintOutline(CVornTag1& root, FILE* out) {
    Walk(root, [&](SLevel& level, unsigned int nPos, CVornTag1& child, size_t nDepth) {
        const CString strName = level.pNode->GetItemName(nPos);
        // The count is read before it is raised: the first "window" under a parent gets 0 and no
        // suffix, the second gets 1 and prints "[1]".
        const unsigned int nOccurrence = level.seen[strName.Str()]++;
        // Depth starts at 1, so the subtraction cannot wrap; depth 3 gives four spaces.
        std::string strLine((nDepth - 1) * 2, ' ');
        strLine += ToUtf8(strName);
        if (nOccurrence > 0) strLine += "[" + std::to_string(nOccurrence) + "]";
        if (child.GetTagMode() == VORNTAG_TAGMODE_DECL) strLine += " (declaration)";
        strLine += AttributeText(child);
        const CString strValue = level.pNode->GetItemValue(nPos);
        if (!strValue.IsEmpty()) strLine += " = " + Quote(ToUtf8(strValue));
        strLine += '\n';
        fwrite(strLine.data(), 1, strLine.size(), out);
    });
}

}  // namespace vorntool
