// convert: find the encoding of a tag file, write it as UTF-8, and write that UTF-8 file back in
// Shift-JIS. The declaration's encoding="..." is changed to match each file written.
//
//   usage: convert IN OUT_UTF8 OUT_SJIS
//
// The process keeps the default system code page, CP932 (Shift-JIS): a tree of string type 1
// reads and writes Shift-JIS only while the system code page is CP932.
#include <vorntag/VornTag.h>

#include <cstdio>

static const char* TypeName(VORNTAG_STRTYPE eType) {
    switch (eType) {
        case VORNTAG_STRTYPE_MBCS:
            return "system code page (Shift-JIS)";
        case VORNTAG_STRTYPE_UTF8:
            return "UTF-8";
        case VORNTAG_STRTYPE_UTF16:
            return "UTF-16";
    }
    return "?";
}

// Text of the tree is in the system code page (here Shift-JIS); the terminal wants UTF-8.
static CString ForDisplay(const CString& strText) {
    CVornCodeStr text(strText, VORNTAG_STRTYPE_MBCS);
    return CString(text.GetString(VORNTAG_STRTYPE_UTF8));
}

// Loads pszIn into a new tree in the encoding found for it and saves it to pszOut as eOutType;
// returns 0 after printing what went wrong.
static int Convert(const char* pszIn, const char* pszOut, VORNTAG_STRTYPE eOutType,
                   const char* pszEncodingName) {
    VORNTAG_STRTYPE eType = VORNTAG_STRTYPE_MBCS;
    if (!VornDetectFileStrType(pszIn, &eType)) {
        std::fprintf(stderr, "convert: %s: cannot detect the encoding (file not readable)\n",
                     pszIn);
        return 0;
    }
    std::printf("%s: %s\n", pszIn, TypeName(eType));

    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject)) return 0;
    CVornTag1* pRoot = static_cast<CVornTag1*>(pObject);
    pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    pRoot->SetStrType(eType);
    int bOk = pRoot->Read(pszIn);
    if (bOk) {
        CVornTag1* pCatalog = pRoot->Item("catalog", 0);
        for (unsigned int i = 0; pCatalog && i < pCatalog->GetItemMapArrayCount("item"); ++i) {
            CVornTag1* pItem = pCatalog->Item("item", i);
            std::printf("  item %u: %s\n", i,
                        ForDisplay(pItem->GetItemValue("name", 0)).GetString());
        }
        // A declaration is a child like any other, and its attributes are attributes.
        if (CVornTag1* pDecl = pRoot->Item("xml", 0)) pDecl->AddAttr("encoding", pszEncodingName);
        pRoot->SetStrType(eOutType);  // Write uses the tree's string type
        bOk = pRoot->Write(pszOut);
    }
    if (!bOk) {
        std::fprintf(stderr, "convert: %s %s\n", pRoot->GetVornErrorCode(),
                     ForDisplay(pRoot->GetVornErrorMessage()).GetString());
    } else {
        std::printf("wrote %s as %s\n", pszOut, TypeName(eOutType));
    }
    pRoot->Release();
    return bOk;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: convert IN OUT_UTF8 OUT_SJIS\n");
        return 2;
    }
    if (!Convert(argv[1], argv[2], VORNTAG_STRTYPE_UTF8, "UTF-8")) return 1;
    if (!Convert(argv[2], argv[3], VORNTAG_STRTYPE_MBCS, "Shift_JIS")) return 1;
    return 0;
}
