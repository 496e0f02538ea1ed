// What the builder reads from a tag item as the cursor cuts it, without copying it: the item
// runs from "<" to the first ">" after it, so that ">" is its only one and its last byte.
// GetStrToAttrStr would keep of it the head (up to its first space) and the terminator; the
// tests of the builder and the name of TagCut then follow from the head's "<" bytes and the
// bytes before the final ">". The general forms of these steps, for any string, are in
// AttrParser.cpp and TreeBuilder.cpp; both give the same results on such an item.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

struct CTagShape {
    // Where the attributes start (the first space), or npos when the item has none.
    size_t nSpace;
    bool bClosing;  // the kept form holds "</"
    bool bEmpty;    // ... "/>"
    bool bDecl;     // ... "<?"
    // The name TagCut cuts from the kept form: a view into the item.
    std::string_view name;
};

namespace vorn {

inline bool IsTagTrimSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// item: "<" ... ">", with no other ">".
inline CTagShape ShapeOfTagItem(std::string_view item) {
    const char* p = item.data();
    const size_t n = item.size();
    CTagShape shape;
    // The terminator: "/>", else "?>", else ">"; with one ">" only the last bytes can hold it.
    const size_t nTerm = (p[n - 2] == '/' || p[n - 2] == '?') ? n - 2 : n - 1;
    const void* pSpace = memchr(p, ' ', n);
    shape.nSpace =
        pSpace ? static_cast<size_t>(static_cast<const char*>(pSpace) - p) : std::string_view::npos;
    // Kept form = head + terminator; the head starts with "<" and holds no ">".
    const size_t nHead = pSpace ? shape.nSpace : nTerm;
    const char chTerm = p[nTerm];  // '/', '?' or '>'
    const size_t nKept = nHead + (n - nTerm);
    // The byte before the final ">" of the kept form.
    const char chBeforeClose = n - nTerm == 2 ? chTerm : p[nHead - 1];
    shape.bClosing = shape.bDecl = false;
    size_t nFirstDecl = std::string_view::npos;
    for (size_t i = 0; i < nHead;) {
        const char chNext = i + 1 < nHead ? p[i + 1] : chTerm;
        if (chNext == '/') shape.bClosing = true;
        if (chNext == '?' && !shape.bDecl) {
            shape.bDecl = true;
            nFirstDecl = i;
        }
        if (i + 1 >= nHead) break;
        const void* pLt = memchr(p + i + 1, '<', nHead - i - 1);
        if (!pLt) break;
        i = static_cast<size_t>(static_cast<const char*>(pLt) - p);
    }
    shape.bEmpty = chBeforeClose == '/';
    // TagCut: from behind the first "<?" (else the first "<", at 0) up to the first "?>", else
    // "/>", else ">" from there; only the last two bytes can be any of them.
    const size_t nStart = shape.bDecl ? nFirstDecl + 2 : 1;
    size_t nEnd = nKept;
    if ((chBeforeClose == '?' || chBeforeClose == '/') && nKept - 2 >= nStart) {
        nEnd = nKept - 2;
    } else if (nKept - 1 >= nStart) {
        nEnd = nKept - 1;
    }
    // The name never reaches into the terminator.
    if (nEnd > nHead) nEnd = nHead;
    std::string_view name = nStart < nEnd ? item.substr(nStart, nEnd - nStart) : std::string_view();
    while (!name.empty() && IsTagTrimSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsTagTrimSpace(name.back())) name.remove_suffix(1);
    shape.name = name;
    return shape;
}

}  // namespace vorn
