// The tree builder through the virtual operations, for trees of derived classes: walks the
// items of one load front to back, one recursion through the virtual CreateTagFromFile per
// open element. The recursive frame holds only pointers; the strings of an item live in
// TakeItem's frame, which is gone before the next level starts. Plain trees take the direct
// way of PlainBuilder.cpp, which gives the same trees and error records.
#include <memory>
#include <string>
#include <string_view>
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
    return CVornTagReader::ReportNest(*this, CVornTagReader::NestFault::kUnclosed,
                                      pParent->m_strName);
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
        ReportNest(tree, NestFault::kMismatch, parent.m_strName);
        return Step::kFailed;
    }
    if (bOutermost && MoreItemsFollow()) {
        ReportNest(tree, NestFault::kTrailing, nullptr);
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
        ReportNest(tree, NestFault::kTooDeep, parent.m_strName);
        return Step::kFailed;
    }
    tree.TagCut(strItem);
    CVornTag1* pChild = parent.AddItem(strItem, eMode);
    if (!pChild) {
        ReportNest(tree, NestFault::kNoNode, strItem);
        return Step::kFailed;
    }
    pChild->SetAttr(names, values);
    if (bOpens) pOpened = pChild;
    return bOpens ? Step::kOpened : Step::kNext;
}

int CVornTagReader::ReportNest(CVornTag1& tree, NestFault eFault, const char* pszName) {
    switch (eFault) {
        case NestFault::kMismatch:
            VORN_REPORT_NAME(tree, "対応するタグが見つかりません。タグ名 = ", "ETAG040", pszName);
            break;
        case NestFault::kUnclosed:
            VORN_REPORT_NAME(tree, "タグが閉じられていません。タグ名 = ", "ETAG030", pszName);
            break;
        case NestFault::kTrailing:
            VORN_REPORT(tree, "タグ終了後にスペース以外の文字列が存在します。", "ETAG060");
            break;
        case NestFault::kTooDeep:
            VORN_REPORT_NAME(tree, "タグの階層が深すぎます。タグ名 = ", "ETAG070", pszName);
            break;
        case NestFault::kNoNode:
            VORN_REPORT_NAME(tree, "タグを生成できません。タグ名 = ", nullptr, pszName);
            break;
        case NestFault::kNone:
            break;
    }
    return 0;
}

namespace {

inline bool IsTrimSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

}  // namespace

std::string_view CVornTagReader::TagNameOf(std::string_view s) {
    const size_t npos = std::string_view::npos;
    size_t nStart = s.find("<?");
    if (nStart != npos) {
        nStart += 2;
    } else {
        nStart = s.find('<');
        nStart = nStart == npos ? 0 : nStart + 1;
    }
    size_t nEnd = s.find("?>", nStart);
    if (nEnd == npos) nEnd = s.find("/>", nStart);
    if (nEnd == npos) nEnd = s.find('>', nStart);
    std::string_view name = s.substr(nStart, nEnd == npos ? npos : nEnd - nStart);
    // The string class's trim, left then right.
    while (!name.empty() && IsTrimSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsTrimSpace(name.back())) name.remove_suffix(1);
    return name;
}

void CVornTagReader::CutTagName(CString& strItem) {
    strItem = CString(std::string(TagNameOf(strItem.Str())));
}
