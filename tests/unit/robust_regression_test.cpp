// Inputs found by fuzzing, kept as tests. Each names the property it once broke.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

#include "TestTree.h"

namespace {

// What GetTagString gives must load back to the same names and kinds, or GetTagString must
// refuse the tree.
void ExpectNamesComeBack(CVornTag1* pTree) {
    CString strText;
    if (pTree->GetTagString(strText) == 0) return;
    TreeRoot back;
    ASSERT_EQ(1, back->SetTagString(strText)) << strText.GetString();
    ASSERT_EQ(pTree->GetItemCount(), back->GetItemCount()) << strText.GetString();
    for (unsigned int i = 0; i < pTree->GetItemCount(); ++i) {
        EXPECT_EQ(pTree->GetItemName(i), back->GetItemName(i)) << strText.GetString();
        EXPECT_EQ(pTree->Item(i)->GetTagMode(), back->Item(i)->GetTagMode()) << strText.GetString();
    }
}

}  // namespace

// The reader takes «<?/x/>» as an empty element named "/x" and «<?a?/>» as one named "a?";
// written as «</x></x>» and «<a?></a?>», they would read back as a closing tag and as "a", so
// the writer refuses them.
TEST(RobustRegression, ElementNamesTheReaderMakesComeBackFromTheWriter) {
    for (const char* pszText : {"<?/x/>", "<?a?/>", "<?a/ />", "<?a<?b/>"}) {
        TreeRoot tree;
        ASSERT_EQ(1, tree->SetTagString(pszText)) << pszText;
        ExpectNamesComeBack(tree.get());
    }
}
