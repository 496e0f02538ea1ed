// vorntag without arguments: what the library does, on the embedded sample, in one screen.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "Outline.h"
#include "PathLookup.h"
#include "SaveOutput.h"
#include "Sample.h"
#include "TextConv.h"
#include "ToolError.h"
#include "TreeHandle.h"

namespace vorntool {

namespace {

// Walks the embedded sample through one load, print, read, change and write cycle, with the
// results going to standard output. RunDemo sets the system code page before it makes the tree,
// LoadSample fills that tree, and a single selection then serves both the read and the later
// change. The value is read before it is overwritten, so the text can show the old one and then
// the new. A code page that cannot be set or a sample that does not parse ends the run with a
// CToolError.
void Say(const std::string& s) {
    fwrite(s.data(), 1, s.size(), stdout);
}

void LoadSample(CVornTag1& root) {
    root.SetStrType(VORNTAG_STRTYPE_UTF8);
    if (!root.SetTagString(kSampleDocument))
        throw CToolError(kExitMarkup, "sample: " + std::string(root.GetVornErrorCode()) + " " +
                                          ToUtf8(root.GetVornErrorMessage()));
}

}  // namespace

int RunDemo() {
    // The sample is UTF-8 and so is the terminal: nothing needs Shift-JIS here.
    if (!VornSetSystemCodePage("UTF-8"))
        throw CToolError(kExitFile, "the C library cannot convert UTF-8 (iconv)");
    CTreeHandle tree;
    LoadSample(*tree);
    Say("vorntag: the VornTAG library on its built-in sample settings file\n"
        "(see 'vorntag --help' for the commands that do this on your own files)\n\n"
        "The outline of the loaded tree (vorntag tree FILE):\n");
    PrintOutline(*tree, stdout);

    const std::string strPath = kSamplePath;
    const SSelection sel = SelectPath(*tree, ParseTagPath(strPath), strPath);
    const CString strOld = sel.pParent->GetItemValue(sel.strName.c_str(), sel.nOccurrence);
    Say("\nOne value by path (vorntag get FILE " + strPath + "):\n" + ToUtf8(strOld) + "\n");

    sel.pParent->SetItemValue(sel.strName.c_str(), sel.nOccurrence, kSampleNewValue);
    Say("\nChanged to \"" + std::string(kSampleNewValue) + "\" (vorntag set FILE " + strPath + " " +
        kSampleNewValue + ") and written back\n(UTF-8, LF line ends, re-indented):\n");
    // Say leaves its text in the stdio buffer, so it is flushed before WriteStdout puts out the
    // rendered tree.
    fflush(stdout);
    SOutputForm form;
    form.eEncoding = EEncoding::Utf8;
    form.eEol = EEol::Lf;
    const std::string strBytes = RenderTree(*tree, form);
    WriteStdout(strBytes.data(), strBytes.size());
    return kExitOk;
}

}  // namespace vorntool
