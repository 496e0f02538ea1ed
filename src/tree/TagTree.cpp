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
    // Added after the conversion, since the suffix is already in the system code page and must not
    // be converted as UTF-8.
    if (pszSuffix) strMessage += pszSuffix;
    node.SetVornErrorInfo(kSource, pszFile, nLine, strMessage, pszCode);
}

void CVornTagTree::ReportRawError(CVornTag1& node, const char* pszFile, long nLine,
                                  const char* pszMbMessage) {
    const char* p = pszMbMessage ? pszMbMessage : "";
    size_t n = vorn::CutOnCharBoundary(p, strlen(p), kMaxRawMessageBytes);
    // The cut part has no terminator of its own, so it is copied into a string that lives until
    // the call returns.
    node.SetVornErrorInfo(kSource, pszFile, nLine, std::string(p, n).c_str(), nullptr);
}

CString CVornTagTree::KeyForm(const char* pszName, bool bFold) {
    CString strKey(pszName);
    if (bFold) strKey.MakeUpper();
    return strKey;
}

bool CVornTagTree::IsValidStrType(VORNTAG_STRTYPE eType) {
    return eType == VORNTAG_STRTYPE_MBCS || eType == VORNTAG_STRTYPE_UTF8 ||
           eType == VORNTAG_STRTYPE_UTF16;
}

CString CVornTagTree::KeyOf(const CVornTag1& parent, const char* pszName) {
    return KeyForm(pszName, parent.m_bNoCase != 0);
}

// KeyForm needs a terminated string, which m_p need not be, hence the copy. Afterwards m_p and m_n
// describe m_strUpper, so the caller's bytes are no longer needed.
void CVornTagTree::Key::Fold() {
    m_strUpper = KeyForm(std::string(m_p, m_n).c_str(), true).Str();
    m_p = m_strUpper.data();
    m_n = m_strUpper.size();
}

// Comparing the lengths first keeps memcmp within both keys.
bool CVornTagTree::Key::operator==(const Key& other) const {
    return m_n == other.m_n && memcmp(m_p, other.m_p, m_n) == 0;
}

void CVornTagTree::Rename(CVornTag1& node, const CString& strName) {
    Rename(node, strName.GetString(), static_cast<size_t>(strName.GetLength()));
}

// A node without a parent, or whose parent has no index, just takes the new string. Otherwise the
// parent's index is re-keyed first and the name replaced last, so a failure on the way leaves the
// old name.
void CVornTagTree::Rename(CVornTag1& node, const char* pName, size_t nLen) {
    CString& strOwn = node.m_strName;
    if (vorn::ViewOf(strOwn) == std::string_view(pName, nLen)) return;
    CVornTag1* pParent = node.m_pParent;
    if (!pParent || !pParent->m_pItemMap) {
        strOwn.SetString(pName, static_cast<int>(nLen));
        return;
    }
    // Everything that can fail comes before the index changes.
    CString strNew(pName, static_cast<int>(nLen));
    // Without folding, this key points straight into the node's current name, so that name must
    // stay unchanged until Rekey is done.
    Key oldKey(*pParent, strOwn);
    Key newKey(*pParent, strNew);
    // Under a parent without case, renaming "abc" to "ABC" gives equal keys: the index stays as it
    // is and only the name changes.
    if (!(oldKey == newKey)) {
        pParent->m_pItemMap->Rekey(&node, oldKey.Data(), oldKey.Size(), newKey.Data(),
                                   newKey.Size());
    }
    strOwn = std::move(strNew);
}

void CVornTagTree::SetNoCase(CVornTag1& node, int bNoCase) {
    int bOld = node.m_bNoCase;
    // Only zero or non-zero counts: going from 1 to 2 stores the 2 but leaves the index alone.
    bool bChanged = (bOld != 0) != (bNoCase != 0);
    node.m_bNoCase = bNoCase;
    if (!bChanged || !node.m_pItemMap) return;
    try {
        node.m_pItemMap->Refold(bNoCase != 0);
    } catch (...) {
        // The flag goes back with the failure, so that it still matches the way the index folds,
        // which CheckIndex requires.
        node.m_bNoCase = bOld;
        throw;
    }
}

// Changes nothing. It first walks the children by position, then the keys, and returns 0 at the
// first disagreement.
int CVornTagTree::CheckIndex(CVornTag1& node) {
    size_t nChildren = node.m_pItemArray ? static_cast<size_t>(node.m_pItemArray->GetSize()) : 0;
    CVornItemIndex* pIndex = node.m_pItemMap;
    // A missing index is right only for a node without children.
    if (!pIndex) return nChildren == 0 ? 1 : 0;
    if (node.m_pItemArray != &pIndex->Items()) return 0;
    if (pIndex->Folds() != (node.m_bNoCase != 0)) return 0;
    void* const* children = node.m_pItemArray->GetData();
    for (size_t i = 0; i < nChildren; ++i) {
        CVornTag1* pChild = static_cast<CVornTag1*>(children[i]);
        if (pChild->m_pParent != &node) return 0;
        // Orders rise with the position, and each child is found at its own.
        if (i > 0 && static_cast<CVornTag1*>(children[i - 1])->m_nItemPos >= pChild->m_nItemPos)
            return 0;
        if (pIndex->PositionOf(pChild) != i) return 0;
    }
    // Without keys, each child's key is its name: a few children, or keys that wait for
    // their first use.
    CVornItemKeys* pKeys = pIndex->Keys();
    if (!pKeys) {
        // An index that folds must have its keys, since a name as it stands is no key there.
        if (node.m_bNoCase) return 0;
        // Missing keys are accepted when they are marked as due, or when the children are few
        // enough to be scanned.
        return pIndex->KeysDue() || nChildren <= CVornItemIndex::kScanChildren ? 1 : 0;
    }
    if (pIndex->KeysDue()) return 0;
    size_t nEntries = 0;
    for (size_t e = 0; e < pKeys->Size(); ++e) {
        const CVornItemKeys::Entry& entry = pKeys->At(e);
        const CVornItemKeys::List& list = entry.list;
        if (list.empty()) return 0;
        // Every key once: a duplicate would hide children from lookups.
        if (pKeys->Find(entry.strKey.data(), entry.strKey.size()) != &entry) return 0;
        for (size_t k = 0; k < list.size(); ++k) {
            CVornTag1* pChild = list[k];
            size_t nPos = pIndex->PositionOf(pChild);
            // The bound is tested first, so that a position outside the array is never used to
            // read from it.
            if (nPos >= nChildren || children[nPos] != pChild) return 0;
            if (vorn::ViewOf(KeyOf(node, pChild->m_strName)) != entry.strKey) return 0;
            // Children of one key must be listed in the order of their positions. The strict
            // comparison also rules out the same child twice in one list.
            if (k > 0 && list[k - 1]->m_nItemPos >= pChild->m_nItemPos) return 0;
        }
        nEntries += list.size();
    }
    // Each listed child was found under its own key, each key once, and no child twice in a list,
    // so equal totals mean that none is missing. Children a, b, a give lists of 2 and 1, which
    // makes 3.
    return nEntries == nChildren ? 1 : 0;
}
