// Internal pieces of reading: cutting markup into items, splitting attributes off a start
// tag, building the tree from the items, and reading a tag file.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include <vorntag/VornCodeStr.h>
#include <vorntag/VornFile.h>

#include "frame/ByteFind.h"
#include "frame/StringAccess.h"
#include "tree/TagAttrMerge.h"
#include <vorntag/VornTag1.h>

namespace vorn {
class CPageBuffer;
}  // namespace vorn

class CVornTagReader {
  public:
    // Deepest node a load creates; the children of the loaded node are at depth 1. Keeps the
    // recursion of the builder well inside a 1 MiB thread stack.
    static constexpr unsigned int kMaxDepth = 1000;
    // Largest tag file read: lengths and positions of the platform string are int.
    static constexpr unsigned long long kMaxFileBytes = 0x7FFFFFFFull;
    // Bytes a large file is read in at a time.
    static constexpr size_t kReadPiece = 1024 * 1024;
    // For the tests, which look at many pieces in short files: the pieces of the reads from
    // now on (0: kReadPiece again).
    static void SetReadPieceForTests(size_t nBytes) noexcept;

    // Every failure a load reports; each has one message (and code) in LoadErrors.cpp.
    enum class Fault {
        kNone,
        // The outer shape of the text, found while cutting it into items.
        kNoTag,
        kBadTag,
        kBeforeFirst,
        kAfterLast,
        // The nesting, found while building.
        kMismatch,
        kUnclosed,
        kTooDeep,
        kNoNode,
        // Before any text is read.
        kNoPath,
        kNoOpen,
        kTooLarge,
        kBadStrType,
    };
    // Records eFault on tree (pszName completes the messages that name a tag); returns 0.
    static int Report(CVornTag1& tree, Fault eFault, const char* pszName = nullptr);
    // Adds to that record the line and column of byte nOffset of the text p (npos: none).
    static void RecordPlace(CVornTag1& tree, const char* p, size_t nOffset);
    static void RecordPlace(CVornTag1& tree, long nLine, long nColumn);

    // The parse state of the load running on this thread, installed for the time of one
    // CreateTag; a load started inside another gets its own and gives the outer one back.
    struct ParseState {
        CStringArray items;
        unsigned int nIndex = 0;
        // Depth of the node whose children are being built (the loaded node: 0).
        unsigned int nDepth = 0;
        // The text CreateTag hands to SetFileItemNames, and where in it each item it cut
        // starts, for the place of a fault; items cut from any other text have none.
        const char* pText = nullptr;
        std::vector<size_t> itemOffsets;
    };
    class CParseScope {
      public:
        CParseScope();
        ~CParseScope();
        CParseScope(const CParseScope&) = delete;
        CParseScope& operator=(const CParseScope&) = delete;
        ParseState& State() { return m_state; }

      private:
        ParseState m_state;
        CStringArray* m_pOuterItems;
        unsigned int* m_pOuterIndex;
        ParseState* m_pOuter;
    };
    // The state of the running load; null while none runs on this thread.
    static ParseState* CurrentState();

    // Cuts pszText into items appended to items; 0 with an error on tree for a bad shape.
    static int CutItems(CVornTag1& tree, const char* pszText, CStringArray& items);

    // The first "?>", "/>" and ">" whose first byte is at or after nFrom in s (npos: none).
    struct TagEnds {
        size_t nQuestion, nSlash, nClose;
    };
    static inline TagEnds FindTagEnds(std::string_view s, size_t nFrom);
    // Where GetStrToAttrStr splits a tag item: its first space and its terminator ("/>",
    // else "?>", else ">"); false when it keeps the item whole and finds no attributes.
    // bOneCloseLast as for FormOf.
    static inline bool FindAttrSplit(std::string_view item, size_t& nSpace, size_t& nTerm,
                                     bool bOneCloseLast = false);
    // The attribute parsing of GetStrToAttrStr.
    static int SplitAttributes(CString& strTag, CStringArray& names, CStringArray& values);
    // The same parsing from nSpace of a tag item, as views into it.
    static void ScanAttributes(std::string_view item, size_t nSpace, vorn::AttrSpanList& attrs);

    // What the builder reads from a tag item once its attributes are split off.
    struct TagForm {
        bool bClosing;  // holds "</"
        bool bEmpty;    // holds "/>"
        bool bDecl;     // holds "<?"
        // The name TagCut cuts from it: a view into the item.
        std::string_view name;
    };
    // The form of head + tail. bOneCloseLast: the caller knows that the only ">" is the last
    // byte (a tag item as the cursor cuts it, and what GetStrToAttrStr keeps of one), which
    // spares the search; only then may the text come in two pieces.
    static TagForm FormOf(std::string_view head, bool bOneCloseLast = false,
                          std::string_view tail = std::string_view());
    // For a tag item as the cursor cuts it, in the common shape ("<a>", "</a>", "<a/>",
    // '<a k="v" j="w"/>', names without blanks or the bytes that carry meaning in a tag): its
    // form and attributes, exactly as FormOf and ScanAttributes find them, in one pass (the
    // reading CItemCursor::NextRead does as it cuts). False, with attrs empty, for any other
    // tag.
    static bool ReadSimpleTag(std::string_view item, TagForm& form, vorn::AttrSpanList& attrs);

    // The one tree builder and the two ways it reaches the nodes (TreeBuilder.h): through
    // the fields of a tree of this library's own class, or through the virtual operations.
    template <typename Access>
    class CBuilder;
    class CFieldAccess;
    class CCallAccess;
    // CreateTag of a tree of the library's own class from the multibyte text p[0..n), which
    // holds no NUL. pOwned: the load's own buffer that holds the text, which the build may
    // give back behind it; null for a text that must stay as it is.
    static int BuildPlain(CVornTag1& tree, const char* p, size_t n,
                          vorn::CPageBuffer* pOwned = nullptr);

    // Removes every child of tree, last first.
    static void DeleteAllChildren(CVornTag1& tree);

    // Reads the opened file in the tree's string type and loads it; the file is closed.
    static int LoadFile(CVornTag1& tree, CFile& file);
    // SetTagString of a tree of the library's own class, taking the text as string type
    // eType (1 or 2).
    static int LoadPlainString(CVornTag1& tree, const char* pszText, VORNTAG_STRTYPE eType);
    // Reports a tree string type outside 1..3 and clears the tree as a failed load does.
    static int FailStrType(CVornTag1& tree);
};

inline CVornTagReader::TagEnds CVornTagReader::FindTagEnds(std::string_view s, size_t nFrom) {
    const size_t npos = std::string_view::npos;
    TagEnds ends = {npos, npos, npos};
    const char* p = s.data();
    const size_t n = s.size();
    // Each ">" at or after nFrom, found by byte search: a tag item has one, at its end.
    for (size_t j = nFrom; j < n; ++j) {
        j = vorn::FindByteAt(s, '>', j);
        if (j == npos) break;
        if (ends.nClose == npos) ends.nClose = j;
        if (j == nFrom) continue;
        if (p[j - 1] == '?' && ends.nQuestion == npos) ends.nQuestion = j - 1;
        if (p[j - 1] == '/' && ends.nSlash == npos) ends.nSlash = j - 1;
        if (ends.nQuestion != npos && ends.nSlash != npos) break;
    }
    return ends;
}

inline bool CVornTagReader::FindAttrSplit(std::string_view item, size_t& nSpace, size_t& nTerm,
                                          bool bOneCloseLast) {
    const char* pSpace = vorn::FindByte(item.data(), item.data() + item.size(), ' ');
    if (!pSpace) return false;
    nSpace = static_cast<size_t>(pSpace - item.data());
    const size_t n = item.size();
    if (bOneCloseLast) {
        // Only the byte before the last can begin "/>" or "?>".
        const char chBefore = n >= 2 ? item[n - 2] : '\0';
        nTerm = chBefore == '/' || chBefore == '?' ? n - 2 : n - 1;
        return true;
    }
    const size_t npos = std::string_view::npos;
    const TagEnds ends = FindTagEnds(item, 0);
    nTerm = ends.nSlash != npos      ? ends.nSlash
            : ends.nQuestion != npos ? ends.nQuestion
                                     : ends.nClose;
    return nTerm != npos;
}
