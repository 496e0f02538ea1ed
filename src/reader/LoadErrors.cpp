// The codes of every failure of loading (their texts are the library's message table), and the
// place of a fault in the input beside them.
#include <string_view>

#include "frame/Messages.h"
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

// Rows are found by their eFault, not by their position, so their order is free. A fault without a
// row is reported nowhere.
const FaultText kFaultTexts[] = {
    {Fault::kNoTag, "ETAG010", vorn::msg::kNoTag, false},
    {Fault::kBadTag, "ETAG020", vorn::msg::kBadTag, false},
    {Fault::kUnclosed, "ETAG030", vorn::msg::kUnclosed, true},
    {Fault::kMismatch, "ETAG040", vorn::msg::kMismatch, true},
    {Fault::kBeforeFirst, "ETAG050", vorn::msg::kBeforeFirst, false},
    {Fault::kAfterLast, "ETAG060", vorn::msg::kAfterLast, false},
    {Fault::kTooDeep, "ETAG070", vorn::msg::kTooDeep, true},
    {Fault::kNoNode, nullptr, vorn::msg::kNoNode, true},
    {Fault::kNoPath, nullptr, vorn::msg::kNoPath, false},
    {Fault::kNoOpen, nullptr, vorn::msg::kNoOpen, false},
    {Fault::kTooLarge, nullptr, vorn::msg::kTooLarge, false},
    {Fault::kBadStrType, nullptr, vorn::msg::kBadStrType, false},
};

}  // namespace

// Gives 0 whether or not a row matched, so a failing load can return this call's result as its
// own, as Read does for kNoPath.
int CVornTagReader::Report(CVornTag1& tree, Fault eFault, const char* pszName) {
    for (const FaultText& text : kFaultTexts) {
        if (text.eFault != eFault) continue;
        // The name goes along only for a bNamed row: kMismatch passes pszName on, while kBadTag
        // passes null even if the caller gave a name.
        VORN_REPORT_NAME(tree, text.pszMessage, text.pszCode, text.bNamed ? pszName : nullptr);
        break;
    }
    return 0;
}

void CVornTagReader::RecordPlace(CVornTag1& tree, const char* p, size_t nOffset) {
    // npos is what the cursor's GetFaultOffset gives where no place applies. It must not reach the
    // search as an offset, and the tree's recorded place stays untouched.
    if (!p || nOffset == std::string_view::npos) return;
    long nLine, nColumn;
    vorn::FindInputPlace(p, nOffset, nLine, nColumn);
    tree.SetVornErrorInputPlace(nLine, nColumn);
}

// For a caller that already knows line and column: both are stored as given, with no check.
void CVornTagReader::RecordPlace(CVornTag1& tree, long nLine, long nColumn) {
    tree.SetVornErrorInputPlace(nLine, nColumn);
}
