// The tree builder: walks the items of one load front to back, one recursion through the
// virtual CreateTagFromFile per open element. The recursive frame holds only pointers; the
// strings of an item live in TakeItem's frame, which is gone before the next level starts.
#include <memory>
#include <string>
#include <utility>

#include "reader/TagReader.h"
#include "tree/TagTree.h"

namespace {

// Depth of the node whose children the load on this thread is building (the loaded node: 0).
thread_local unsigned int t_nDepth = 0;

bool Contains(const CString& str, const char* pszNeedle) {
    return str.Str().find(pszNeedle) != std::string::npos;
}

}  // namespace

bool CVornTagReader::MoreItemsFollow() {
    return *CVornTag1::m_nFileItemIndex <
           static_cast<unsigned int>(CVornTag1::m_sFileItemNames->GetSize());
}

unsigned int& CVornTagReader::Depth() {
    return t_nDepth;
}

CVornTagReader::ParseState CVornTagReader::BeginParse() {
    std::unique_ptr<CStringArray> pItems(new CStringArray);
    std::unique_ptr<unsigned int> pIndex(new unsigned int(0));
    ParseState outer = {CVornTag1::m_sFileItemNames, CVornTag1::m_nFileItemIndex, t_nDepth};
    CVornTag1::m_sFileItemNames = pItems.release();
    CVornTag1::m_nFileItemIndex = pIndex.release();
    t_nDepth = 0;
    return outer;
}

void CVornTagReader::EndParse(const ParseState& outer) noexcept {
    delete CVornTag1::m_sFileItemNames;
    delete CVornTag1::m_nFileItemIndex;
    CVornTag1::m_sFileItemNames = outer.pItems;
    CVornTag1::m_nFileItemIndex = outer.pIndex;
    t_nDepth = outer.nDepth;
}

void CVornTagReader::DeleteAllChildren(CVornTag1& tree) {
    // Last first: each deletion then moves no other child.
    for (unsigned int i = tree.GetItemCount(); i > 0; --i) tree.DeleteItem(i - 1);
}

int CVornTag1::CreateTag(CVornCodeStr& text) {
    CVornTagReader::ParseState outer = CVornTagReader::BeginParse();
    int bOk = 0;
    try {
        bOk = SetFileItemNames(text.GetString(VORNTAG_STRTYPE_MBCS)) && CreateTagFromFile(this);
    } catch (...) {
        CVornTagReader::EndParse(outer);
        CVornTagReader::DeleteAllChildren(*this);
        throw;
    }
    CVornTagReader::EndParse(outer);
    if (!bOk) CVornTagReader::DeleteAllChildren(*this);
    return bOk;
}

int CVornTag1::CreateTagFromFile(CVornTag1* pParent) {
    if (!pParent || !m_sFileItemNames || !m_nFileItemIndex) return 0;
    // Only the outermost call may run out of items.
    const bool bOutermost = *m_nFileItemIndex == 0;
    while (CVornTagReader::MoreItemsFollow()) {
        CVornTag1* pOpened = nullptr;
        switch (CVornTagReader::TakeItem(*this, *pParent, bOutermost, pOpened)) {
            case CVornTagReader::Step::kNext:
                break;
            case CVornTagReader::Step::kClosed:
                return 1;
            case CVornTagReader::Step::kFailed:
                return 0;
            case CVornTagReader::Step::kOpened: {
                ++CVornTagReader::Depth();
                int bOk = CreateTagFromFile(pOpened);
                --CVornTagReader::Depth();
                if (!bOk) return 0;
                break;
            }
        }
    }
    if (bOutermost) return 1;
    VORN_REPORT_NAME(*this, "タグが閉じられていません。タグ名 = ", "ETAG030", pParent->m_strName);
    return 0;
}

void CVornTag1::CommentCut(CString&) {}

void CVornTag1::TagCut(CString& strText) {
    CVornTagReader::CutTagName(strText);
}

__attribute__((noinline)) CVornTagReader::Step CVornTagReader::TakeItem(CVornTag1& tree,
                                                                        CVornTag1& parent,
                                                                        bool bOutermost,
                                                                        CVornTag1*& pOpened) {
    CString strItem = tree.GetFileItem();
    if (!Contains(strItem, "<") || !Contains(strItem, ">")) return TakeText(tree, parent, strItem);
    CStringArray names, values;
    tree.GetStrToAttrStr(strItem, names, values);
    if (Contains(strItem, "</")) return TakeClosingTag(tree, parent, bOutermost, strItem);
    return TakeElement(tree, parent, strItem, names, values, pOpened);
}

CVornTagReader::Step CVornTagReader::TakeText(CVornTag1& tree, CVornTag1& parent,
                                              CString& strItem) {
    if (!strItem.IsEmpty()) {
        strItem = VornBpTrimString(strItem, tree.GetTrimMode());
        tree.PreEntConv(strItem, CVornTag1::VORNTAG_ENT_DECODE);
    }
    parent.m_strValue = std::move(strItem);
    return Step::kNext;
}

CVornTagReader::Step CVornTagReader::TakeClosingTag(CVornTag1& tree, CVornTag1& parent,
                                                    bool bOutermost, CString& strItem) {
    tree.TagCut(strItem);
    std::string& strName = strItem.Str();
    if (!strName.empty()) strName.erase(0, 1);  // the "/"
    // Closing tags match case-sensitively, whatever the case flag says.
    if (strItem != parent.m_strName) {
        VORN_REPORT_NAME(tree, "対応するタグが見つかりません。タグ名 = ", "ETAG040",
                         parent.m_strName);
        return Step::kFailed;
    }
    if (bOutermost && MoreItemsFollow()) {
        VORN_REPORT(tree, "タグ終了後にスペース以外の文字列が存在します。", "ETAG060");
        return Step::kFailed;
    }
    return Step::kClosed;
}

CVornTagReader::Step CVornTagReader::TakeElement(CVornTag1& tree, CVornTag1& parent,
                                                 CString& strItem, CStringArray& names,
                                                 CStringArray& values, CVornTag1*& pOpened) {
    VORNTAG_TAGMODE eMode = VORNTAG_TAGMODE_TAG;
    bool bOpens = false;
    if (Contains(strItem, "/>")) {
        // an empty element
    } else if (Contains(strItem, "<?")) {
        eMode = VORNTAG_TAGMODE_DECL;
    } else {
        bOpens = true;
    }
    if (t_nDepth >= kMaxDepth) {
        VORN_REPORT_NAME(tree, "タグの階層が深すぎます。タグ名 = ", "ETAG070", parent.m_strName);
        return Step::kFailed;
    }
    tree.TagCut(strItem);
    CVornTag1* pChild = parent.AddItem(strItem, eMode);
    if (!pChild) {
        VORN_REPORT_NAME(tree, "タグを生成できません。タグ名 = ", nullptr, strItem);
        return Step::kFailed;
    }
    pChild->SetAttr(names, values);
    if (bOpens) pOpened = pChild;
    return bOpens ? Step::kOpened : Step::kNext;
}

void CVornTagReader::CutTagName(CString& strItem) {
    const std::string& s = strItem.Str();
    size_t nStart = s.find("<?");
    if (nStart != std::string::npos) {
        nStart += 2;
    } else {
        nStart = s.find('<');
        nStart = nStart == std::string::npos ? 0 : nStart + 1;
    }
    size_t nEnd = s.find("?>", nStart);
    if (nEnd == std::string::npos) nEnd = s.find("/>", nStart);
    if (nEnd == std::string::npos) nEnd = s.find('>', nStart);
    size_t nCount = nEnd == std::string::npos ? std::string::npos : nEnd - nStart;
    strItem = CString(s.substr(nStart, nCount));
    strItem.TrimLeft();
    strItem.TrimRight();
}
