// Large loads from a text of the load's own give the used-up part of it back to the system as
// they go; the tree must be the one that the caller's own text (never given back) makes, also
// for the loaded node's own text, which comes only at the very end.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TestTree.h"

namespace {

// Several times the step at which text is given back, with items of every kind across those
// steps; then the loaded node's own text, long enough that the step after it would take it.
const std::string& RootText() {
    static const std::string s_str = [] {
        std::string s;
        while (s.size() < (5u << 20)) s += "tail of the root ";
        return s + "end";
    }();
    return s_str;
}

std::string LargeDocument() {
    std::string doc = "<?xml version=\"1.0\"?>\r\n";
    for (int i = 0; doc.size() < (9u << 20); ++i) {
        const std::string n = std::to_string(i);
        doc += "<rec id=\"" + n + "\" 名=\"値" + n + "\"><v>テキスト &amp; " +
               std::string(static_cast<size_t>(i % 97), 'x') + "</v><empty a=\"" + n +
               "\"/><?p q=\"1\"?></rec>\r\n";
    }
    // Text comes out only directly behind a start or empty tag.
    return doc + "<last/>" + RootText() + "</root>";
}

// Reaches a node's own value, which no operation of the node itself reads.
struct ValueProbe : CVornTag1 {
    static const CString& Value(CVornTag1* node) { return node->*(&ValueProbe::m_strValue); }
};

std::string Rendered(CVornTag1* tree) {
    CString text;
    EXPECT_EQ(1, tree->GetTagString(text));
    return text.Str();
}

class LoadRelease : public TempDirTest {};

TEST_F(LoadRelease, LargeTextsOfTheLoadsOwnGiveTheTreeOfTheCallersText) {
    const std::string doc = LargeDocument();
    TreeRoot reference("root");
    ASSERT_EQ(1, reference->SetTagString(readertest::Mb(doc.c_str()).c_str()));
    const std::string strExpected = Rendered(reference.get());

    // Converted from UTF-8: the converted text is the load's own.
    TreeRoot converted("root");
    converted->SetStrType(VORNTAG_STRTYPE_UTF8);
    ASSERT_EQ(1, converted->SetTagString(doc.c_str()));
    EXPECT_EQ(strExpected, Rendered(converted.get()));

    // Read in every string type: the file's buffer or its conversion is the load's own.
    for (VORNTAG_STRTYPE eType :
         {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8, VORNTAG_STRTYPE_UTF16}) {
        SCOPED_TRACE(eType);
        const std::string strPath = Path("large" + std::to_string(eType) + ".tag");
        reference->SetStrType(eType);
        ASSERT_EQ(1, reference->Write(strPath.c_str()));
        TreeRoot read("root");
        read->SetStrType(eType);
        ASSERT_EQ(1, read->Read(strPath.c_str()));
        EXPECT_EQ(strExpected, Rendered(read.get()));
    }
}

TEST_F(LoadRelease, TheLoadedNodesOwnTextSurvivesTheTextBeforeIt) {
    const std::string doc = LargeDocument();
    for (VORNTAG_STRTYPE eType : {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8}) {
        SCOPED_TRACE(eType);
        TreeRoot tree("root");
        tree->SetStrType(eType);
        if (eType == VORNTAG_STRTYPE_MBCS) {
            ASSERT_EQ(1, tree->SetTagString(readertest::Mb(doc.c_str()).c_str()));
        } else {
            ASSERT_EQ(1, tree->SetTagString(doc.c_str()));
        }
        EXPECT_EQ(RootText(), ValueProbe::Value(tree.get()).Str());
    }
}

}  // namespace
