// Internal node services: renaming with index upkeep, key form, error reporting, checks.
#include "tree/TagTree.h"

#include <cstring>
#include <string>

#include "frame/CodePage.h"
#include "tree/ItemIndex.h"

const char* const CVornTagTree::kSource = "VornTAG";

namespace {

// A file-error message is cut here, on a character boundary.
const size_t kMaxRawMessageBytes = 1023;

}  // namespace

void CVornTagTree::ReportError(CVornTag1& node, const char* pszFile, long nLine,
                               const char* pszUtf8Message, const char* pszCode,
                               const char* pszSuffix) {
    CString strMessage = vorn::Utf8ToSystem(pszUtf8Message);
    if (pszSuffix) strMessage += pszSuffix;
    node.SetVornErrorInfo(kSource, pszFile, nLine, strMessage, pszCode);
}

void CVornTagTree::ReportRawError(CVornTag1& node, const char* pszFile, long nLine,
                                  const char* pszMbMessage) {
    const char* p = pszMbMessage ? pszMbMessage : "";
    size_t n = vorn::CutOnCharBoundary(p, strlen(p), kMaxRawMessageBytes);
    node.SetVornErrorInfo(kSource, pszFile, nLine, std::string(p, n).c_str(), nullptr);
}

CString CVornTagTree::KeyOf(const CVornTag1& parent, const char* pszName) {
    CString strKey(pszName);
    if (parent.m_bNoCase) strKey.MakeUpper();
    return strKey;
}

void CVornTagTree::Rename(CVornTag1& node, const CString& strName) {
    if (node.m_strName == strName) return;
    CVornTag1* pParent = node.m_pParent;
    if (pParent && pParent->m_pItemMap) {
        CString strOld = KeyOf(*pParent, node.m_strName);
        CString strNew = KeyOf(*pParent, strName);
        if (strOld != strNew) {
            // Insert before removing, so a failed allocation leaves the index as it was.
            pParent->m_pItemMap->Insert(strNew.Str(), &node);
            pParent->m_pItemMap->Remove(strOld.Str(), &node);
        }
    }
    node.m_strName = strName;
}

void CVornTagTree::SetNoCase(CVornTag1& node, int bNoCase) {
    int bOld = node.m_bNoCase;
    bool bChanged = (bOld != 0) != (bNoCase != 0);
    node.m_bNoCase = bNoCase;
    if (!bChanged || !node.m_pItemMap || !node.m_pItemArray) return;
    CVornItemIndex* pIndex = new CVornItemIndex(node.GetItemHashSize());
    try {
        for (void* p : node.m_pItemArray->Data()) {
            CVornTag1* pChild = static_cast<CVornTag1*>(p);
            pIndex->Append(KeyOf(node, pChild->m_strName).Str(), pChild);
        }
    } catch (...) {
        delete pIndex;
        node.m_bNoCase = bOld;
        throw;
    }
    delete node.m_pItemMap;
    node.m_pItemMap = pIndex;
}

int CVornTagTree::CheckIndex(CVornTag1& node) {
    size_t nChildren = node.m_pItemArray ? node.m_pItemArray->Data().size() : 0;
    if (!node.m_pItemMap) return nChildren == 0 ? 1 : 0;
    size_t nEntries = 0;
    for (const auto& entry : node.m_pItemMap->Map()) {
        const CVornItemIndex::List& list = entry.second;
        if (list.empty()) return 0;
        for (size_t k = 0; k < list.size(); ++k) {
            CVornTag1* pChild = list[k];
            unsigned int nPos = pChild->m_nItemPos;
            if (nPos >= nChildren || node.m_pItemArray->Data()[nPos] != pChild) return 0;
            if (pChild->m_pParent != &node) return 0;
            if (KeyOf(node, pChild->m_strName).Str() != entry.first) return 0;
            if (k > 0 && list[k - 1]->m_nItemPos >= nPos) return 0;
        }
        nEntries += list.size();
    }
    return nEntries == nChildren ? 1 : 0;
}
