// Internal pieces of reading: cutting markup into items, splitting attributes off a start
// tag, building the tree from the items, and reading a tag file.
#pragma once

#include <cstddef>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <vorntag/VornCodeStr.h>
#include <vorntag/VornFile.h>
#include <vorntag/VornTag1.h>

namespace vorn {
struct AttrSpan;
}

class CVornTagReader {
  public:
    // Deepest node a load creates; the children of the loaded node are at depth 1. Keeps the
    // recursion of the builder well inside a 1 MiB thread stack.
    static constexpr unsigned int kMaxDepth = 1000;
    // Largest tag file read: lengths and positions of the platform string are int.
    static constexpr unsigned long long kMaxFileBytes = 0x7FFFFFFFull;

    // The parse state of one load on this thread: item list, cursor and the depth of the
    // node whose children are being built.
    struct ParseState {
        CStringArray* pItems;
        unsigned int* pIndex;
        unsigned int nDepth;
    };
    // Installs a fresh, empty state and returns the outer one (of a load in progress, if any).
    static ParseState BeginParse();
    // Frees the current state and puts the outer one back.
    static void EndParse(const ParseState& outer) noexcept;

    // Faults of the outer shape of a text, found while cutting it into items.
    enum class ShapeFault { kNone, kNoTag, kBadTag, kBeforeFirst, kAfterLast };
    // Faults of the nesting, found while building: a closing tag that does not match, an
    // element left open, items behind the closing of the loaded node, a node too deep, a
    // node that could not be made.
    enum class NestFault { kNone, kMismatch, kUnclosed, kTrailing, kTooDeep, kNoNode };
    // Each fault is recorded from one place, whichever way the load runs; both return 0.
    static int ReportShape(CVornTag1& tree, ShapeFault eFault);
    static int ReportNest(CVornTag1& tree, NestFault eFault, const char* pszName);

    // Cuts pszText into items appended to items; 0 with an error on tree for a bad shape.
    static int CutItems(CVornTag1& tree, const char* pszText, CStringArray& items);

    // Where GetStrToAttrStr splits a tag item: its first space and its terminator ("/>",
    // else "?>", else ">"); false when it keeps the item whole and finds no attributes.
    static bool FindAttrSplit(std::string_view item, size_t& nSpace, size_t& nTerm);
    // The attribute parsing of GetStrToAttrStr.
    static int SplitAttributes(CString& strTag, CStringArray& names, CStringArray& values);
    // The same parsing from nSpace of a tag item, as views into it.
    static void ScanAttributes(std::string_view item, size_t nSpace,
                               std::vector<vorn::AttrSpan>& attrs);
    // The name cutting of TagCut, on a view into the tag item it cuts.
    static std::string_view TagNameOf(std::string_view item);
    static void CutTagName(CString& strItem);

    enum class Step { kNext, kClosed, kFailed, kOpened };
    // Takes the next item and applies it to parent; kOpened hands back the new element,
    // whose children come next.
    static Step TakeItem(CVornTag1& tree, CVornTag1& parent, bool bOutermost, CVornTag1*& pOpened);
    static unsigned int& Depth();
    // 1 while the cursor of the running load is below its item count.
    static bool MoreItemsFollow();
    static Step TakeText(CVornTag1& tree, CVornTag1& parent, CString& strItem);
    static Step TakeClosingTag(CVornTag1& tree, CVornTag1& parent, bool bOutermost,
                               CString& strItem);
    static Step TakeElement(CVornTag1& tree, CVornTag1& parent, CString& strItem,
                            CStringArray& names, CStringArray& values, CVornTag1*& pOpened);

    // 1 when the node is exactly a CVornTag1, so that its operations are this library's own
    // and a load may apply items straight to the nodes.
    static bool IsPlain(CVornTag1& tree) { return typeid(tree) == typeid(CVornTag1); }
    // CreateTag of a plain tree from the multibyte text p[0..n), which holds no NUL.
    static int BuildPlain(CVornTag1& tree, const char* p, size_t n);
    class CPlainBuilder;

    // Removes every child of tree, last first.
    static void DeleteAllChildren(CVornTag1& tree);

    // Reads the opened file in the tree's string type and loads it; the file is closed.
    static int LoadFile(CVornTag1& tree, CFile& file);
    // SetTagString of a plain tree, taking the text as string type eType (1 or 2).
    static int LoadPlainString(CVornTag1& tree, const char* pszText, VORNTAG_STRTYPE eType);
    // Reports a tree string type outside 1..3 and clears the tree as a failed load does.
    static int FailStrType(CVornTag1& tree);
    static bool IsValidStrType(VORNTAG_STRTYPE eType);
};
