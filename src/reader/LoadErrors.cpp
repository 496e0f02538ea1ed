// The messages of every failure of loading, in one table, and the place of a fault in the
// input beside them.
#include <string_view>

#include "reader/InputPlace.h"
#include "reader/TagReader.h"
#include "tree/TagTree.h"

namespace {

typedef CVornTagReader::Fault Fault;

struct FaultText {
    Fault eFault;
    const char* pszCode;  // null: none
    const char* pszMessage;
    bool bNamed;  // the tag's name follows the message
};

const FaultText kFaultTexts[] = {
    {Fault::kNoTag, "ETAG010", "タグが存在しません。", false},
    {Fault::kBadTag, "ETAG020", "不正なタグが存在します。", false},
    {Fault::kUnclosed, "ETAG030", "タグが閉じられていません。タグ名 = ", true},
    {Fault::kMismatch, "ETAG040", "対応するタグが見つかりません。タグ名 = ", true},
    {Fault::kBeforeFirst, "ETAG050", "タグ開始より前にスペース以外の文字列が存在します。", false},
    {Fault::kAfterLast, "ETAG060", "タグ終了後にスペース以外の文字列が存在します。", false},
    {Fault::kTooDeep, "ETAG070", "タグの階層が深すぎます。タグ名 = ", true},
    {Fault::kNoNode, nullptr, "タグを生成できません。タグ名 = ", true},
    {Fault::kNoPath, nullptr, "タグファイルがありません。", false},
    {Fault::kNoOpen, nullptr, "タグファイルがオープンできません。", false},
    {Fault::kTooLarge, nullptr, "タグファイルが大きすぎます。", false},
    {Fault::kBadStrType, nullptr, "文字コード種別が不正です。", false},
};

}  // namespace

int CVornTagReader::Report(CVornTag1& tree, Fault eFault, const char* pszName) {
    for (const FaultText& text : kFaultTexts) {
        if (text.eFault != eFault) continue;
        VORN_REPORT_NAME(tree, text.pszMessage, text.pszCode, text.bNamed ? pszName : nullptr);
        break;
    }
    return 0;
}

void CVornTagReader::RecordPlace(CVornTag1& tree, const char* p, size_t nOffset) {
    if (!p || nOffset == std::string_view::npos) return;
    long nLine, nColumn;
    vorn::FindInputPlace(p, nOffset, nLine, nColumn);
    tree.SetVornErrorInputPlace(nLine, nColumn);
}
