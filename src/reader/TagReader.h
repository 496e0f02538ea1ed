// Internal pieces of reading: cutting markup into items, splitting attributes off a start
// tag, building the tree from the items, and reading a tag file.
#pragma once

#include <cstddef>

#include <vorntag/VornCodeStr.h>
#include <vorntag/VornFile.h>
#include <vorntag/VornTag1.h>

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

    // Cuts pszText into items appended to items; 0 with an error on tree for a bad shape.
    static int CutItems(CVornTag1& tree, const char* pszText, CStringArray& items);

    // The attribute parsing of GetStrToAttrStr.
    static int SplitAttributes(CString& strTag, CStringArray& names, CStringArray& values);
    // The name cutting of TagCut.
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

    // Removes every child of tree, last first.
    static void DeleteAllChildren(CVornTag1& tree);

    // Reads the opened file in the tree's string type and loads it; the file is closed.
    static int LoadFile(CVornTag1& tree, CFile& file);
    // Reports a tree string type outside 1..3 and clears the tree as a failed load does.
    static int FailStrType(CVornTag1& tree);
    static bool IsValidStrType(VORNTAG_STRTYPE eType);
};
