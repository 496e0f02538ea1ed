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

CVornTagTree::Key::Key(const CVornTag1& parent, const char* p, size_t n) : m_p(p), m_n(n) {
    if (!parent.m_bNoCase) return;
    CString strUpper(std::string(p, n));
    strUpper.MakeUpper();
    m_strUpper = std::move(strUpper.Str());
    m_p = m_strUpper.data();
    m_n = m_strUpper.size();
}

void CVornTagTree::Rename(CVornTag1& node, const CString& strName) {
    Rename(node, strName.Str().data(), strName.Str().size());
}

void CVornTagTree::Rename(CVornTag1& node, const char* pName, size_t nLen) {
    std::string& strOwn = node.m_strName.Str();
    if (strOwn.size() == nLen && memcmp(strOwn.data(), pName, nLen) == 0) return;
    CVornTag1* pParent = node.m_pParent;
    if (!pParent || !pParent->m_pItemMap) {
        strOwn.assign(pName, nLen);
        return;
    }
    // Everything that can fail comes before the index changes.
    std::string strNew(pName, nLen);
    Key oldKey(*pParent, strOwn);
    Key newKey(*pParent, strNew);
    if (oldKey.Size() != newKey.Size() || memcmp(oldKey.Data(), newKey.Data(), oldKey.Size()) != 0) {
        // Insert before removing, so a failed allocation leaves the index as it was.
        pParent->m_pItemMap->Insert(newKey.Data(), newKey.Size(), &node);
        pParent->m_pItemMap->Remove(oldKey.Data(), oldKey.Size(), &node);
    }
    strOwn.swap(strNew);
}

void CVornTagTree::SetNoCase(CVornTag1& node, int bNoCase) {
    int bOld = node.m_bNoCase;
    bool bChanged = (bOld != 0) != (bNoCase != 0);
    node.m_bNoCase = bNoCase;
    if (!bChanged || !node.m_pItemMap || !node.m_pItemArray) return;
    CVornItemIndex rekeyed(0);
    try {
        for (void* p : node.m_pItemArray->Data()) {
            CVornTag1* pChild = static_cast<CVornTag1*>(p);
            Key key(node, pChild->m_strName.Str());
            rekeyed.Append(key.Data(), key.Size(), pChild);
        }
    } catch (...) {
        node.m_bNoCase = bOld;
        throw;
    }
    node.m_pItemMap->SwapKeys(rekeyed);
}

int CVornTagTree::CheckIndex(CVornTag1& node) {
    size_t nChildren = node.m_pItemArray ? node.m_pItemArray->Data().size() : 0;
    if (!node.m_pItemMap) return nChildren == 0 ? 1 : 0;
    size_t nEntries = 0;
    for (size_t e = 0; e < node.m_pItemMap->KeyCount(); ++e) {
        const CVornItemIndex::Entry& entry = node.m_pItemMap->EntryAt(e);
        const CVornItemIndex::List& list = entry.list;
        if (list.empty()) return 0;
        for (size_t k = 0; k < list.size(); ++k) {
            CVornTag1* pChild = list[k];
            unsigned int nPos = pChild->m_nItemPos;
            if (nPos >= nChildren || node.m_pItemArray->Data()[nPos] != pChild) return 0;
            if (pChild->m_pParent != &node) return 0;
            if (KeyOf(node, pChild->m_strName).Str() != entry.strKey) return 0;
            if (k > 0 && list[k - 1]->m_nItemPos >= nPos) return 0;
        }
        nEntries += list.size();
    }
    // Every key once: a duplicate would hide children from lookups.
    for (size_t e = 0; e < node.m_pItemMap->KeyCount(); ++e) {
        const std::string& strKey = node.m_pItemMap->EntryAt(e).strKey;
        if (node.m_pItemMap->Find(strKey) != &node.m_pItemMap->EntryAt(e)) return 0;
    }
    return nEntries == nChildren ? 1 : 0;
}
