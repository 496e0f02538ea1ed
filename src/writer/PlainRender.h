// Markup of a tree whose nodes are all of the library's own class, rendered straight from the
// node fields into one growing buffer. The bytes are those of TagOut handing each line to a
// sink: the same layout, each line cut at its first zero byte as a C string would be, and the
// file encoding converted in runs that give the bytes of converting each line alone.
#pragma once

#include <functional>
#include <string>

#include <vorntag/VornOut.h>
#include <vorntag/VornTag1.h>

class CVornPlainRender {
  public:
    enum EResult : int {
        kRendered,
        kUnwritable,  // an attribute value that CheckOutput refuses; nothing was rendered
        kNotPlain,    // a node of another class; nothing was rendered
        kNotOpened    // open gave no sink
    };

    // GetTagString's text for a root of the library's own class (its line ends already
    // switched off), made with CheckOutput's checks on the way: what TagOut(&root, sink, 0)
    // would collect in a string sink, in place of text. On kUnwritable *ppUnwritable is the
    // name of the attribute that CheckOutput would report.
    static int ToString(CVornTag1& root, std::string& text, const CString** ppUnwritable);
    // What TagOut(&root, out, nDepth) would write through the open file sink out, for a tree
    // that CheckOutput found plain and writable. A file error (CFileException) passes out.
    static void ToFile(CVornTag1& root, int nDepth, CVornOutFile& out);
    // Text ToCheckedFile holds back before it opens the file; a larger tree has the rest of it
    // checked in a pass of its own, so that the text can then go out as it is made.
    static constexpr size_t kHoldBytes = 16 * 1024 * 1024;

    // ToFile with CheckOutput's checks made first, for a root of the library's own class:
    // open is called for the sink of type eType only when nothing is refused and every node
    // is of the library's own class. On kUnwritable *ppUnwritable is as for ToString.
    static int ToCheckedFile(CVornTag1& root, int nDepth, VORNTAG_STRTYPE eType,
                             const std::function<CVornOutFile*()>& open,
                             const CString** ppUnwritable, size_t nHoldBytes = kHoldBytes);

    // The file sink's side of the hand-over (this class is the sink's friend).
    static void PutAlone(CVornOutFile& out, const char* p, size_t n) { out.PutAlone(p, n); }
    static VORNTAG_STRTYPE StrTypeOf(const CVornOutFile& out) { return out.m_eStrType; }
};
