// first: the program of the README. Builds a small tree, saves it as UTF-8 and reads it back.
#include <vorntag/VornTag.h>

#include <cstdio>

int main() {
    VornSetSystemCodePage("UTF-8");  // this program's strings are UTF-8: say so first

    CVornBaseClass* pObject = nullptr;
    VornTagCreateInstance(CIDTAG_TAG, &pObject);  // every tree starts at the factory
    CVornTag1* pRoot = static_cast<CVornTag1*>(pObject);
    pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);  // name, kind, case-insensitive names?

    CVornTag1* pSettings = pRoot->AddItem("settings", VORNTAG_TAGMODE_TAG);
    CVornTag1* pWindow = pSettings->AddItem("window", VORNTAG_TAGMODE_TAG);
    pWindow->AddAttr("id", "main");
    pWindow->AddItem("title", VORNTAG_TAGMODE_TAG);
    pWindow->SetItemValue("title", 0, "メイン画面 &amp; ログ");  // stored decoded: "... & ..."

    pRoot->SetStrType(VORNTAG_STRTYPE_UTF8);    // the file's encoding
    pRoot->SetCarigType(VORNTAG_CARIGTYPE_LF);  // line ends: LF (the default is CR LF)
    if (!pRoot->Write("first.tag")) {           // replaces the file only when all is written
        std::fprintf(stderr, "first.tag: %s\n", pRoot->GetVornErrorMessage());
        pRoot->Release();
        return 1;
    }
    pRoot->Release();  // one Release brings down the whole tree

    // Read it back into a new tree and print one value (a trimmed copy).
    VornTagCreateInstance(CIDTAG_TAG, &pObject);
    CVornTag1* pTree = static_cast<CVornTag1*>(pObject);
    pTree->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    pTree->SetStrType(VORNTAG_STRTYPE_UTF8);
    if (!pTree->Read("first.tag")) {
        std::fprintf(stderr, "first.tag: %s %s\n", pTree->GetVornErrorCode(),
                     pTree->GetVornErrorMessage());
        pTree->Release();
        return 1;
    }
    CVornTag1* pMain = pTree->Item("settings", 0)->Item("window", 0);
    std::printf("title: %s\n", pMain->GetItemValue("title", 0).GetString());
    pTree->Release();
    return 0;
}
