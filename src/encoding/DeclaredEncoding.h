// The encoding that a leading declaration names (encoding="..." in a first <?...?> item), and
// whether a text's bytes can be in it: what string-type detection asks of a declaration.
#pragma once

#include <cstddef>
#include <string>

namespace vorn {

enum class DeclaredKind {
    kNone,     // no leading declaration, no encoding in it, or a name no converter knows
    kUtf8,     // UTF-8
    kWide,     // a known encoding in which ASCII does not stand for itself (UTF-16 ...)
    kCodePage  // a known 8-bit code page (Shift_JIS, CP932, EUC-JP, ISO-8859-1 ...)
};

struct DeclaredEncoding {
    DeclaredKind eKind = DeclaredKind::kNone;
    std::string strIconvName;  // the name to open a converter with, for kCodePage
};

// The encoding named by the leading declaration of the 8-bit text p[0..n), after leading blanks;
// the value may stand in double or single quotes.
DeclaredEncoding FindDeclaredEncoding(const char* p, size_t n);

// Whether p[0..n) is well-formed in the code page of a kCodePage result. A character cut short
// at the end counts as well-formed when bCut says the text goes on beyond n.
bool IsValidInCodePage(const DeclaredEncoding& decl, const char* p, size_t n, bool bCut);

}  // namespace vorn
