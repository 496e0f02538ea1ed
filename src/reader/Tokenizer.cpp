// The item tokenizer: one pass over the markup with byte searches, cutting it into tag items
// ("<" to the first ">") and the text items that stand directly before a closing tag.
#include <cstring>
#include <string>

#include "reader/TagReader.h"
#include "tree/TagTree.h"

thread_local CStringArray* CVornTag1::m_sFileItemNames = nullptr;
thread_local unsigned int* CVornTag1::m_nFileItemIndex = nullptr;

namespace {

// Only these stand for blanks around the tags; a tab does not.
inline bool IsBlank(char ch) {
    return ch == ' ' || ch == '\r' || ch == '\n';
}

const char* FindByte(const char* p, const char* pEnd, char ch) {
    return static_cast<const char*>(memchr(p, ch, static_cast<size_t>(pEnd - p)));
}

void AddItem(CStringArray& items, const char* p, const char* pEnd) {
    items.Add(CString(std::string(p, static_cast<size_t>(pEnd - p))));
}

int ReportNoTag(CVornTag1& tree) {
    VORN_REPORT(tree, "タグが存在しません。", "ETAG010");
    return 0;
}

int ReportBadTag(CVornTag1& tree) {
    VORN_REPORT(tree, "不正なタグが存在します。", "ETAG020");
    return 0;
}

}  // namespace

int CVornTag1::SetFileItemNames(const char* pszText) {
    if (!pszText || !m_sFileItemNames) return 0;
    return CVornTagReader::CutItems(*this, pszText, *m_sFileItemNames);
}

CString CVornTag1::GetFileItem() {
    if (!m_sFileItemNames || !m_nFileItemIndex) VornThrowInvalidArg();
    unsigned int nIndex = *m_nFileItemIndex;
    if (nIndex >= static_cast<unsigned int>(m_sFileItemNames->GetSize())) VornThrowInvalidArg();
    CString strItem = m_sFileItemNames->GetAt(static_cast<int>(nIndex));
    *m_nFileItemIndex = nIndex + 1;
    return strItem;
}

int CVornTagReader::CutItems(CVornTag1& tree, const char* pszText, CStringArray& items) {
    const char* p = pszText;
    const char* const pEnd = pszText + strlen(pszText);
    if (p == pEnd) return ReportNoTag(tree);
    if (*p != '<') {
        while (p < pEnd && IsBlank(*p)) ++p;
        if (p < pEnd && *p != '<') {
            VORN_REPORT(tree, "タグ開始より前にスペース以外の文字列が存在します。", "ETAG050");
            return 0;
        }
    }
    while (p < pEnd) {
        while (p < pEnd && *p == ' ') ++p;
        // Bytes skipped to reach the next "<" belong to no item.
        const char* pOpen = FindByte(p, pEnd, '<');
        if (!pOpen) break;
        const char* pClose = FindByte(pOpen + 1, pEnd, '>');
        if (!pClose) return ReportBadTag(tree);
        AddItem(items, pOpen, pClose + 1);
        p = pClose + 1;
        // Only the text directly before a closing tag is kept, with the closing tag itself.
        const char* pNext = FindByte(p, pEnd, '<');
        if (pNext && pNext + 1 < pEnd && pNext[1] == '/') {
            AddItem(items, p, pNext);
            pClose = FindByte(pNext + 1, pEnd, '>');
            if (!pClose) return ReportBadTag(tree);
            AddItem(items, pNext, pClose + 1);
            p = pClose + 1;
        }
    }
    if (items.GetSize() == 0) return ReportNoTag(tree);
    while (p < pEnd && IsBlank(*p)) ++p;
    if (p < pEnd) {
        VORN_REPORT(tree, "タグ終了後にスペース以外の文字列が存在します。", "ETAG060");
        return 0;
    }
    return 1;
}
