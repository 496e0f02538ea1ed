// Whatever is written comes back, and nothing that could is refused: a tree that loads is
// either refused by GetTagString and Write, exactly when it holds a name that would not come
// back as the same node or an attribute value that would not, or written with GetTagString,
// and with Write in every line-end kind and every encoding that can hold the tree's text, and
// loaded again as the same tree, which writing gives the same text again.
#include <unistd.h>

#include "FuzzLoad.h"

namespace {

std::string g_strPath;

void RemoveFolder() {
    unlink(g_strPath.c_str());
    rmdir(g_strPath.substr(0, g_strPath.rfind('/')).c_str());
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Whether strText loads, on its own, as one node named strName of the kind, with the one
// attribute k="1" when bAttr, and one child when bChild.
bool LoadsAsOne(const std::string& strText, const std::string& strName, VORNTAG_TAGMODE eMode,
                bool bAttr, bool bChild) {
    fuzz::Tree back;
    if (back->SetTagString(strText.c_str()) != 1 || back->GetItemCount() != 1) return false;
    CVornTag1* pNode = back->Item(0u);
    if (back->GetItemName(0u).Str() != strName || pNode->GetTagMode() != eMode) return false;
    CString strValue;
    if (bAttr && (pNode->GetAttrCount() != 1 || !pNode->GetAttr("k", strValue) || strValue != "1"))
        return false;
    return pNode->GetItemCount() == (bChild ? 1u : 0u);
}

// Whether a node named strName comes back from the tags the writer makes of it, built here by
// hand: «<n>v</n>», «<n><c></c></n>» and each with an attribute, or «<?n?>» with and without
// one; the writer trims the name.
bool TagNameComesBack(const std::string& strName, VORNTAG_TAGMODE eMode) {
    const std::string n = Trimmed(strName);
    if (eMode == VORNTAG_TAGMODE_DECL)
        return LoadsAsOne("<?" + n + "?>", n, eMode, false, false) &&
               LoadsAsOne("<?" + n + " k=\"1\"?>", n, eMode, true, false);
    return LoadsAsOne("<" + n + ">v</" + n + ">", n, eMode, false, false) &&
           LoadsAsOne("<" + n + " k=\"1\">v</" + n + ">", n, eMode, true, false) &&
           LoadsAsOne("<" + n + "><c></c></" + n + ">", n, eMode, false, true);
}

// Whether an attribute named strName comes back from « name="1"» as the same name, compared as
// trimmed (a name that trims to nothing comes back as no attribute, as an empty one does).
bool AttrNameComesBack(const std::string& strName) {
    fuzz::Tree back;
    if (back->SetTagString(("<e " + strName + "=\"1\"></e>").c_str()) != 1 ||
        back->GetItemCount() != 1)
        return false;
    CVornTag1* pNode = back->Item(0u);
    const std::string n = Trimmed(strName);
    const int nAttrs = pNode->GetAttrCount() < 0 ? 0 : pNode->GetAttrCount();
    if (n.empty()) return nAttrs == 0;
    CString strGot, strValue;
    return nAttrs == 1 && pNode->GetAttr(0, strGot, strValue) && Trimmed(strGot.Str()) == n &&
           strValue == "1";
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
