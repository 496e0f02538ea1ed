// settings: load a UTF-8 settings file, read and change values by name, add an element with
// attributes, and save it again; a file that does not load is reported with its place.
//
//   usage: settings IN OUT
#include <vorntag/VornTag.h>

#include <cstdio>
#include <cstdlib>

// Prints the error recorded on a node: "FILE:LINE:COLUMN: CODE message", the place and the
// code only where the record has them (a file that cannot be opened has neither).
static void PrintError(const char* pszFile, CVornTag1* pNode) {
    std::fprintf(stderr, "%s", pszFile);
    if (pNode->GetVornErrorInputLine() > 0)
        std::fprintf(stderr, ":%ld:%ld", pNode->GetVornErrorInputLine(),
                     pNode->GetVornErrorInputColumn());
    std::fprintf(stderr, ": ");
    if (*pNode->GetVornErrorCode()) std::fprintf(stderr, "%s ", pNode->GetVornErrorCode());
    std::fprintf(stderr, "%s\n", pNode->GetVornErrorMessage());
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: settings IN OUT\n");
        return 2;
    }
    // This program's strings (its source, its output) are UTF-8, so the library's text is too.
    // Set it once, before the first tree.
    if (!VornSetSystemCodePage("UTF-8")) return 1;
    // The library loaded may be newer than the headers this was compiled with.
    int nVersion = VornTagVersion();
    std::printf("VornTAG %d.%d.%d (compiled against %s)\n", nVersion / 10000, nVersion / 100 % 100,
                nVersion % 100, VORNTAG_VERSION_STRING);

    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject)) return 1;
    CVornTag1* pRoot = static_cast<CVornTag1*>(pObject);
    // The root is a container: the file's top-level elements become its children.
    pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    pRoot->SetStrType(VORNTAG_STRTYPE_UTF8);    // the file's encoding, for Read and Write
    pRoot->SetCarigType(VORNTAG_CARIGTYPE_LF);  // Write ends lines with CR LF unless told

    int nExit = 0;
    if (!pRoot->Read(argv[1])) {
        PrintError(argv[1], pRoot);  // a failed load leaves the root without children
        nExit = 1;
    } else {
        // Item returns null where nothing matches, so check each step of a path.
        CVornTag1* pSettings = pRoot->Item("settings", 0);
        CVornTag1* pWindow = pSettings ? pSettings->Item("window", 0) : nullptr;
        if (!pWindow) {
            std::fprintf(stderr, "%s: no settings/window\n", argv[1]);
            pRoot->Release();
            return 1;
        }

        // Values come back as copies, trimmed and with the entities decoded.
        CString strId;
        pWindow->GetAttr("id", strId);
        CString strTitle = pWindow->GetItemValue("title", 0);
        int nWidth = std::atoi(pWindow->GetItemValue("width", 0));
        std::printf("window id=%s title=%s width=%d\n", strId.GetString(), strTitle.GetString(),
                    nWidth);
        // The second window: occurrences count from 0 among the children of that name.
        CVornTag1* pLog = pSettings->Item("window", 1);
        std::printf("second window title=%s\n", pLog->GetItemValue("title", 0).GetString());

        // SetItemValue changes the value of an existing child and returns 0 when there is
        // none; add the child first where it may be missing.
        pWindow->SetItemValue("width", 0, "1024");
        if (!pWindow->SetItemValue("theme", 0, "dark")) {
            pWindow->AddItem("theme", VORNTAG_TAGMODE_TAG);
            pWindow->SetItemValue("theme", 0, "dark");
        }

        // A new element with attributes, appended after the window's other children.
        CVornTag1* pFont = pWindow->AddItem("font", VORNTAG_TAGMODE_TAG);
        pFont->AddAttr("face", "ゴシック");
        pFont->AddAttr("size", "12");
        pFont->AddAttr("size", "14");  // the same name again replaces the value in place

        // Write replaces OUT only once the whole new content is written.
        if (!pRoot->Write(argv[2])) {
            PrintError(argv[2], pRoot);
            nExit = 1;
        } else {
            std::printf("saved %s\n", argv[2]);
        }
    }
    pRoot->Release();  // one Release brings down the whole tree
    return nExit;
}
