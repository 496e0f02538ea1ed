// The items of a markup text found by the reader's own cutting rules, with their byte
// offsets, so that the tool can say where in the file something is, and what the reader
// drops. It builds no tree: the tree always comes from the library's load.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorntool {

enum class EItemKind {
    Start,    // <name ...>
    Empty,    // <name .../>
    Decl,     // <?name ...?>
    Close,    // </name>
    Text,     // the text right before a closing tag (the only text that is kept)
    Dropped,  // bytes the reader skips over without a word (text beside a start tag...)
};

struct SItem {
    EItemKind eKind;
    size_t nOffset;
    size_t nLength;
    size_t nDepth;  // 1 for the items at the top level; a closing tag has its element's depth
};

// One attribute of a tag as the reader splits it (offsets into the text).
struct SAttrScan {
    size_t nNameOffset = 0;
    std::string strName;
    size_t nValueOffset = 0;  // of the value's first byte (behind an opening quote)
    std::string strValue;
    bool bQuoted = false;    // in double quotes
    bool bUnclosed = false;  // a double quote with no closing one: the reader drops it
    bool bNoEquals = false;  // the name has no '=' behind it and takes a later value
};

// Calls visit(const SItem&) for each item in text order. A text the reader refuses gives the
// items up to where it stops.
template <typename Visit>
void ScanItems(const std::string& strText, Visit visit);

// The items in text order, as ScanItems gives them.
std::vector<SItem> ScanItems(const std::string& strText);

// The attributes of one tag item, as the reader splits them, up to where it stops.
std::vector<SAttrScan> ScanAttributes(const std::string& strText, const SItem& item);

// The element name of a tag item, trimmed, as the reader cuts it.
std::string ItemName(const std::string& strText, const SItem& item);

// True for the white space that trimming removes (space, tab, CR, LF, VT, FF).
bool IsSpaceChar(char ch);
// True when the bytes hold something other than white space.
bool HasContent(const char* p, size_t n);

}  // namespace vorntool

#include "MarkupScanItems.h"
