// Names that would not come back as the same node are refused by Write and GetTagString, on
// both kinds of tree: exactly those whose tags, as the writer makes them, do not load back as
// one node of that name. The set is checked against the reader itself over every short name.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "TestTree.h"
#include "WriterTestUtil.h"
#include "../../fuzz/NameRoundTrip.h"

using nametrip::AttrNameComesBack;
using nametrip::TagNameComesBack;
using readertest::HasError;
using readertest::Mb;
using testfiles::ReadFile;
using writertest::ETreeKind;
using writertest::KindRoot;

namespace {

// Every name of 1 to 3 bytes over the bytes that mean something to the reader or the writer.
std::vector<std::string> ShortNames(const std::string& strAlphabet) {
    std::vector<std::string> names;
    std::vector<std::string> last{""};
    for (int nLength = 1; nLength <= 3; ++nLength) {
        std::vector<std::string> next;
        for (const std::string& s : last)
            for (char ch : strAlphabet) next.push_back(s + ch);
        names.insert(names.end(), next.begin(), next.end());
        last.swap(next);
    }
    return names;
}

class WriterUnwritableNames : public TempDirTest, public ::testing::WithParamInterface<ETreeKind> {
  protected:
    // 1 when GetTagString takes the tree; with bWrite, checks that Write agrees (a save
    // costs a flush to disk, so not every case makes one).
    int Accepts(KindRoot& root, bool bWrite) {
        CString str("junk");
        const int nString = root->GetTagString(str);
        const std::string strError = root->HasVornError() ? root->GetVornErrorMessage() : "";
        if (!nString) {
            EXPECT_EQ(CString(""), str);
        }
        if (!bWrite) return nString;
        EXPECT_EQ(nString, root->Write(Path("out.xml").c_str()));
        if (!nString) {
            EXPECT_EQ(strError, root->GetVornErrorMessage());
        }
        return nString;
    }
};

WRITER_ON_BOTH_KINDS(WriterUnwritableNames);

TEST_P(WriterUnwritableNames, TagNamesAreRefusedExactlyWhenTheirTagsDoNotLoadBack) {
    size_t nCase = 0;
    for (const std::string& strName : ShortNames("a/?<> =\"\t")) {
        for (VORNTAG_TAGMODE eMode : {VORNTAG_TAGMODE_TAG, VORNTAG_TAGMODE_DECL}) {
            KindRoot root(GetParam());
            CVornTag1* node = root->AddItem(strName.c_str(), eMode);
            node->AddAttr("k", "1");
            if (eMode == VORNTAG_TAGMODE_TAG) node->AddItem("c", VORNTAG_TAGMODE_TAG);
            EXPECT_EQ(TagNameComesBack(strName, eMode) ? 1 : 0, Accepts(root, ++nCase % 23 == 0))
                << "name '" << strName << "' kind " << eMode;
        }
    }
}

TEST_P(WriterUnwritableNames, AttributeNamesAreRefusedExactlyWhenTheyDoNotLoadBack) {
    size_t nCase = 0;
    for (const std::string& strName : ShortNames("a =>\"\t/<")) {
        KindRoot root(GetParam());
        root->AddItem("e", VORNTAG_TAGMODE_TAG)->AddAttr(strName.c_str(), "1");
        EXPECT_EQ(AttrNameComesBack(strName) ? 1 : 0, Accepts(root, ++nCase % 23 == 0))
            << "name '" << strName << "'";
    }
}

// The names the reader itself makes and the writer could not give back, and the messages.
TEST_P(WriterUnwritableNames, RefusalsNameWhatWasRefusedAndTouchNoFile) {
    struct Case {
        const char* pszTag;
        VORNTAG_TAGMODE eMode;
        const char* pszAttr;
        const char* pszMessage;
        const char* pszName;
    };
    const Case kCases[] = {
        {"/x", VORNTAG_TAGMODE_TAG, nullptr, "タグ名に出力できない文字があります。タグ名 = ", "/x"},
        {" a? ", VORNTAG_TAGMODE_TAG, nullptr,
         "タグ名に出力できない文字があります。タグ名 = ", "a?"},
        {"b>c", VORNTAG_TAGMODE_TAG, nullptr,
         "タグ名に出力できない文字があります。タグ名 = ", "b>c"},
        {"a b", VORNTAG_TAGMODE_DECL, nullptr,
         "タグ名に出力できない文字があります。タグ名 = ", "a b"},
        {"a</b", VORNTAG_TAGMODE_DECL, nullptr,
         "タグ名に出力できない文字があります。タグ名 = ", "a</b"},
        {"a", VORNTAG_TAGMODE_TAG, "x>y", "属性名に出力できない文字があります。属性名 = ", "x>y"},
        {"a", VORNTAG_TAGMODE_TAG, "x y", "属性名に出力できない文字があります。属性名 = ", "x y"},
        {"a", VORNTAG_TAGMODE_DECL, " x=y ",
         "属性名に出力できない文字があります。属性名 = ", " x=y "},
    };
    std::ofstream(Path("old.xml")) << "old";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszTag + std::string(" / ") + (c.pszAttr ? c.pszAttr : ""));
        KindRoot root(GetParam());
        root->AddItem("fine", VORNTAG_TAGMODE_TAG);
        CVornTag1* node = root->AddItem(c.pszTag, c.eMode);
        if (c.pszAttr) node->AddAttr(c.pszAttr, "1");
        const std::string strMessage = Mb(c.pszMessage) + c.pszName;
        CString str("junk");
        EXPECT_EQ(0, root->GetTagString(str));
        EXPECT_EQ(CString(""), str);
        EXPECT_TRUE(HasError(root.get(), "", strMessage));
        EXPECT_EQ(0, root->Write(Path("old.xml").c_str()));
        EXPECT_TRUE(HasError(root.get(), "", strMessage));
        EXPECT_EQ(0, root->Write(Path("new.xml").c_str()));
        EXPECT_EQ("old", ReadFile(Path("old.xml")));
        EXPECT_FALSE(std::filesystem::exists(Path("new.xml")));
    }
    // Names the reader makes from text it accepts, written back.
    for (const char* pszText : {"<?/x/>", "<?a?/>", "<?a/ />", "<?a<?b/>"}) {
        KindRoot root(GetParam());
        ASSERT_EQ(1, root->SetTagString(pszText)) << pszText;
        CString str;
        EXPECT_EQ(0, root->GetTagString(str)) << pszText << " as " << str;
        EXPECT_EQ(0u, std::string(root->GetVornErrorMessage())
                          .find(Mb("タグ名に出力できない文字があります。タグ名 = ")));
    }
}

// Blanks around a name are trimmed (by the writer, or the reader for attributes) and are no
// reason to refuse; nor is anything else that comes back, a tab inside a name, "<" and "=" in
// one among them.
TEST_P(WriterUnwritableNames, NamesThatComeBackAreWritten) {
    KindRoot root(GetParam());
    CVornTag1* a = root->AddItem(" \t<a=b\"c\tx\r\n", VORNTAG_TAGMODE_TAG);
    a->AddAttr("\tk/<\" ", "v");
    a->AddAttr("", "lost");
    a->AddAttr("  ", "lost too");
    a->AddItem("c", VORNTAG_TAGMODE_TAG);
    CVornTag1* d = root->AddItem("/d?", VORNTAG_TAGMODE_DECL);
    d->AddAttr("a<?b", "1");
    root->AddItem("a<?b", VORNTAG_TAGMODE_DECL);
    CString str;
    ASSERT_EQ(1, root->GetTagString(str)) << root->GetVornErrorMessage();
    TreeRoot back;
    ASSERT_EQ(1, back->SetTagString(str)) << str;
    EXPECT_EQ("<a=b\"c\tx(k/<\"=v){c} /d?\?(a<?b=1) a<?b?", readertest::Dump(back.get()));
}

// The first thing refused in the order of the output is the one reported: at each node its
// own name, then each attribute's name and value in turn; a node before its children and
// its later siblings.
TEST_P(WriterUnwritableNames, TheFirstRefusalInOutputOrderIsReported) {
    struct Case {
        void (*build)(CVornTag1*);
        const char* pszMessage;
        const char* pszName;
    };
    const Case kCases[] = {
        {[](CVornTag1* r) {
             CVornTag1* n = r->AddItem("b c", VORNTAG_TAGMODE_TAG);
             n->AddAttr("x y", "\"");
         },
         "タグ名に出力できない文字があります。タグ名 = ", "b c"},
        {[](CVornTag1* r) {
             CVornTag1* n = r->AddItem("b", VORNTAG_TAGMODE_TAG);
             n->AddAttr("ok", ">");
             n->AddAttr("x y", "1");
         },
         "属性値に出力できない文字があります。属性名 = ", "ok"},
        {[](CVornTag1* r) {
             CVornTag1* n = r->AddItem("b", VORNTAG_TAGMODE_TAG);
             n->AddAttr("x=y", ">");
         },
         "属性名に出力できない文字があります。属性名 = ", "x=y"},
        {[](CVornTag1* r) {
             CVornTag1* n = r->AddItem("b", VORNTAG_TAGMODE_TAG);
             n->AddAttr("v", "\"");
             n->AddItem("c/", VORNTAG_TAGMODE_TAG);
             r->AddItem("d d", VORNTAG_TAGMODE_TAG);
         },
         "属性値に出力できない文字があります。属性名 = ", "v"},
        {[](CVornTag1* r) {
             r->AddItem("b", VORNTAG_TAGMODE_TAG)->AddItem("c/", VORNTAG_TAGMODE_TAG);
             r->AddItem("d d", VORNTAG_TAGMODE_TAG);
         },
         "タグ名に出力できない文字があります。タグ名 = ", "c/"},
    };
    for (const Case& c : kCases) {
        KindRoot root(GetParam());
        c.build(root.get());
        CString str;
        EXPECT_EQ(0, root->GetTagString(str));
        EXPECT_TRUE(HasError(root.get(), "", Mb(c.pszMessage) + c.pszName));
        EXPECT_EQ(0, root->Write(Path("x.xml").c_str()));
        EXPECT_TRUE(HasError(root.get(), "", Mb(c.pszMessage) + c.pszName));
    }
}

}  // namespace
