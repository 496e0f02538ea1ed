// walk: print every node of a UTF-8 tag file with its path, its attributes and its value.
//
//   usage: walk FILE
//
// A path step is name[n], n counting from 0 among the children of that name, as Item(name, n)
// takes it; [n] is shown only where a parent has more than one child of the name.
#include <vorntag/VornTag.h>

#include <cstdio>
#include <map>
#include <string>

static void Walk(CVornTag1* pNode, const std::string& strPath) {
    // Occurrences seen so far per name. The tree here compares names with case; a tree
    // initialised with the case-insensitive flag would count upper-cased names.
    std::map<std::string, unsigned int> seen;
    for (unsigned int i = 0; i < pNode->GetItemCount(); ++i) {
        CVornTag1* pChild = pNode->Item(i);
        CString strName = pNode->GetItemName(i);
        unsigned int nOccurrence = seen[strName.GetString()]++;

        std::string strChildPath = strPath + "/" + strName.GetString();
        if (pNode->GetItemMapArrayCount(strName) > 1)
            strChildPath += "[" + std::to_string(nOccurrence) + "]";
        std::printf("%s", strChildPath.c_str());
        if (pChild->GetTagMode() == VORNTAG_TAGMODE_DECL) std::printf(" (declaration)");

        // GetAttrCount is -1 for a node that never had attributes; the loop then runs 0 times.
        CString strAttrName;
        CString strAttrValue;
        for (int j = 0; j < pChild->GetAttrCount(); ++j) {
            if (pChild->GetAttr(j, strAttrName, strAttrValue))
                std::printf(" @%s=\"%s\"", strAttrName.GetString(), strAttrValue.GetString());
        }
        // Only an element without children has its value written to a file.
        if (pChild->GetItemCount() == 0 && pChild->GetTagMode() == VORNTAG_TAGMODE_TAG)
            std::printf(" = \"%s\"", pNode->GetItemValue(i).GetString());
        std::printf("\n");

        Walk(pChild, strChildPath);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: walk FILE\n");
        return 2;
    }
    if (!VornSetSystemCodePage("UTF-8")) return 1;

    CVornBaseClass* pObject = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &pObject)) return 1;
    CVornTag1* pRoot = static_cast<CVornTag1*>(pObject);
    pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    pRoot->SetStrType(VORNTAG_STRTYPE_UTF8);

    int nExit = 0;
    if (pRoot->Read(argv[1])) {
        Walk(pRoot, "");
    } else {
        std::fprintf(stderr, "%s: %s %s\n", argv[1], pRoot->GetVornErrorCode(),
                     pRoot->GetVornErrorMessage());
        nExit = 1;
    }
    pRoot->Release();
    return nExit;
}
