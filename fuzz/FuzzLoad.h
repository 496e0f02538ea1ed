// The settings byte that leads the inputs of the loading targets, and the checks every load
// must pass, whatever its result.
#pragma once

#include "FuzzSupport.h"

namespace fuzz {

// First byte of an input: bit 0 system code page UTF-8 (else CP932); bits 1-2 the tree's string
// type (1, 2, 3, or an invalid one); bit 3 case-insensitive names; bits 4-5 trim mode; bit 6 a
// child already in the tree before the load; bit 7 a root named "r" (else unnamed), which a
// closing tag at the top level may match.
struct LoadSettings {
    bool bUtf8;
    VORNTAG_STRTYPE eType;
    int bNoCase;
    VNBP_TRIM_MODE eTrim;
    bool bOldChild;
    const char* pszRootName;

    static LoadSettings From(uint8_t b) {
        static const VORNTAG_STRTYPE kTypes[] = {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8,
                                                 VORNTAG_STRTYPE_UTF16,
                                                 static_cast<VORNTAG_STRTYPE>(7)};
        return LoadSettings{(b & 1) != 0,    kTypes[(b >> 1) & 3],
                            (b >> 3) & 1,    static_cast<VNBP_TRIM_MODE>((b >> 4) & 3),
                            (b & 0x40) != 0, (b & 0x80) ? "r" : ""};
    }

    // Applies everything but the code page, which must be set before any tree exists.
    void Prepare(CVornTag1* pTree) const {
        pTree->SetStrType(eType);
        pTree->SetTrimMode(eTrim);
        if (bOldChild) pTree->AddItem("old", VORNTAG_TAGMODE_TAG)->AddAttr("k", "v");
    }
};

// What must hold after a load with result r: a failure leaves a record and no children; a
// success keeps the old child first; in both the index is sound, nothing is nested deeper than
// the reading limit, declarations have no children and attribute names are unique and named.
inline void CheckLoaded(CVornTag1* pTree, const LoadSettings& s, int r) {
    FUZZ_CHECK(r == 0 || r == 1, "result " + std::to_string(r));
    if (r == 0) {
        CheckErrorRecord(pTree, "failed load");
        FUZZ_CHECK(IsLoadErrorCode(pTree->GetVornErrorCode()), pTree->GetVornErrorCode());
        FUZZ_CHECK(pTree->GetItemCount() == 0, "children left by a failed load");
    } else if (s.bOldChild) {
        FUZZ_CHECK(pTree->GetItemCount() >= 1 && pTree->GetItemName(0) == "old" &&
                       pTree->Item(0u)->GetAttrCount() == 1,
                   "the child that stood before the load");
    }
    FUZZ_CHECK(pTree->GetStrType() == s.eType && pTree->GetTrimMode() == s.eTrim &&
                   pTree->GetCarigType() == VORNTAG_CARIGTYPE_CRLF,
               "a load changed the tree's settings");
    ForEachNode(pTree, [](CVornTag1* pNode, unsigned int nDepth) {
        FUZZ_CHECK(CVornTagTree::CheckIndex(*pNode) == 1,
                   "index at depth " + std::to_string(nDepth));
        FUZZ_CHECK(nDepth <= 1000, "deeper than the reading limit");
        if (nDepth > 0 && pNode->GetTagMode() == VORNTAG_TAGMODE_DECL)
            FUZZ_CHECK(pNode->GetItemCount() == 0, "a declaration with children");
        for (int i = 0; i < pNode->GetAttrCount(); ++i) {
            CString strName, strValue;
            FUZZ_CHECK(pNode->GetAttr(i, strName, strValue) == 1, "an attribute without a name");
            FUZZ_CHECK(pNode->GetAttrIndex(strName) == i, "attribute names not unique");
        }
    });
}

}  // namespace fuzz
