// Whatever is written comes back, and nothing that could is refused: a tree that loads is
// either refused by GetTagString and Write, exactly when it holds a name that would not come
// back as the same node or an attribute value that would not, or written with GetTagString,
// and with Write in every line-end kind and every encoding that can hold the tree's text, and
// loaded again as the same tree, which writing gives the same text again.
#include <unistd.h>

#include "FuzzLoad.h"
#include "NameRoundTrip.h"

using nametrip::AttrNameComesBack;
using nametrip::TagNameComesBack;

namespace {

std::string g_strPath;

void RemoveFolder() {
    unlink(g_strPath.c_str());
    rmdir(g_strPath.substr(0, g_strPath.rfind('/')).c_str());
}

// Whether the tree holds what Write and GetTagString must refuse: a name whose tags would not
// load back as the same node, or an attribute value with a double quote or ">".
bool HoldsUnwritable(CVornTag1* pTree) {
    bool bFound = false;
    fuzz::ForEachNode(pTree, [&bFound](CVornTag1* pNode, unsigned int) {
        for (unsigned int i = 0; i < pNode->GetItemCount() && !bFound; ++i) {
            CVornTag1* pChild = pNode->Item(i);
            if (!TagNameComesBack(pNode->GetItemName(i).Str(), pChild->GetTagMode())) bFound = true;
            for (int j = 0; j < pChild->GetAttrCount() && !bFound; ++j) {
                CString strName, strValue;
                pChild->GetAttr(j, strName, strValue);
                if (!AttrNameComesBack(strName.Str()) || strValue.FindOneOf("\">") >= 0)
                    bFound = true;
            }
        }
    });
    return bFound;
}

// True when the system code page text survives the way through UTF-16 that a file of type 2
// or 3 takes.
bool Survives(const CString& strText, VORNTAG_STRTYPE eType) {
    CVornCodeStr there(strText, VORNTAG_STRTYPE_MBCS);
    CVornCodeStr back;
    if (eType == VORNTAG_STRTYPE_UTF8) {
        back.SetString(there.GetString(VORNTAG_STRTYPE_UTF8), VORNTAG_STRTYPE_UTF8);
    } else {
        back.SetWString(there.GetWString(VORNTAG_STRTYPE_UTF16), VORNTAG_STRTYPE_UTF16);
    }
    return strText == back.GetString(VORNTAG_STRTYPE_MBCS);
}

std::string Rendered(CVornTag1* pTree) {
    CString str;
    FUZZ_CHECK(pTree->GetTagString(str) == 1, "rendering a tree that was read back");
    return str.Str();
}

void CheckSame(CVornTag1* pOriginal, CVornTag1* pCopy, const std::string& strHow,
               const std::string& strRendered) {
    fuzz::CheckAllIndexes(pCopy);
    std::string strDiff = fuzz::DiffChildren(pOriginal, pCopy);
    FUZZ_CHECK(strDiff.empty(),
               strHow + ": " + strDiff + "\ntext: " + fuzz::Printable(strRendered));
    FUZZ_CHECK(Rendered(pCopy) == strRendered, strHow + ": rendered differently");
}

void CheckFileRoundTrip(CVornTag1* pTree, const fuzz::LoadSettings& s, VORNTAG_STRTYPE eType,
                        VORNTAG_CARIGTYPE eCarig, const std::string& strRendered) {
    std::string strHow =
        "Write type " + std::to_string(eType) + " line end " + std::to_string(eCarig);
    pTree->SetStrType(eType);
    pTree->SetCarigType(eCarig);
    FUZZ_CHECK(pTree->Write(g_strPath.c_str()) == 1, strHow + ": " + pTree->GetVornErrorMessage());
    fuzz::Tree back(s.pszRootName, s.bNoCase);
    back->SetTrimMode(s.eTrim);
    back->SetStrType(eType);
    FUZZ_CHECK(
        back->Read(g_strPath.c_str()) == 1,
        strHow + ": read back: " + back->GetVornErrorCode() + " " + back->GetVornErrorMessage());
    CheckSame(pTree, back.get(), strHow, strRendered);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char szDir[] = "/tmp/vorntag-fuzz-trip-XXXXXX";
    if (!mkdtemp(szDir)) abort();
    g_strPath = std::string(szDir) + "/out.tag";
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::LoadSettings s = fuzz::LoadSettings::From(data[0]);
    // A string loads as type 1 or 2 (type 3 takes the text as type 1).
    if (s.eType != VORNTAG_STRTYPE_UTF8) s.eType = VORNTAG_STRTYPE_MBCS;
    s.bOldChild = false;
    fuzz::UseCodePage(s.bUtf8);
    std::string strText(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::Tree tree(s.pszRootName, s.bNoCase);
    s.Prepare(tree.get());
    if (tree->SetTagString(strText.c_str()) != 1) return 0;

    CString strRendered;
    int r = tree->GetTagString(strRendered);
    FUZZ_CHECK(tree->GetCarigType() == VORNTAG_CARIGTYPE_CRLF, "line-end kind not restored");
    const bool bUnwritable = HoldsUnwritable(tree.get());
    if (r == 0) {
        FUZZ_CHECK(bUnwritable, "GetTagString refused a tree that would come back: " +
                                    std::string(tree->GetVornErrorMessage()));
        FUZZ_CHECK(strRendered.IsEmpty(), "GetTagString refused but gave text");
        fuzz::CheckErrorRecord(tree.get(), "GetTagString");
        const std::string strError = tree->GetVornErrorMessage();
        FUZZ_CHECK(tree->Write(g_strPath.c_str()) == 0, "Write took what GetTagString refused");
        FUZZ_CHECK(strError == tree->GetVornErrorMessage(), "Write refused for another reason");
        return 0;
    }
    FUZZ_CHECK(!bUnwritable, "GetTagString wrote a tree that cannot come back\ntext: " +
                                 fuzz::Printable(strRendered.Str()));

    fuzz::Tree again(s.pszRootName, s.bNoCase);
    again->SetTrimMode(s.eTrim);
    FUZZ_CHECK(again->SetTagString(strRendered) == 1 || tree->GetItemCount() == 0,
               std::string("GetTagString's text does not load: ") + again->GetVornErrorCode() +
                   "\ntext: " + fuzz::Printable(strRendered.Str()));
    if (tree->GetItemCount() == 0) return 0;
    CheckSame(tree.get(), again.get(), "GetTagString", strRendered.Str());

    static const VORNTAG_CARIGTYPE kCarigs[] = {VORNTAG_CARIGTYPE_NONE, VORNTAG_CARIGTYPE_CRLF,
                                                VORNTAG_CARIGTYPE_LF, VORNTAG_CARIGTYPE_CR};
    static const VORNTAG_STRTYPE kTypes[] = {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8,
                                             VORNTAG_STRTYPE_UTF16};
    for (VORNTAG_STRTYPE eType : kTypes) {
        if (eType != VORNTAG_STRTYPE_MBCS && !Survives(strRendered, eType)) continue;
        for (VORNTAG_CARIGTYPE eCarig : kCarigs)
            CheckFileRoundTrip(tree.get(), s, eType, eCarig, strRendered.Str());
    }
    return 0;
}
