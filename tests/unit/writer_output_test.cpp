// The markup that Write and GetTagString produce: exact bytes for every line-end kind and
// encoding, and the serializer's rules (levels, trimming, declarations, dispatch, depth).
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ReaderTestUtil.h"
#include "TestTree.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "WriterTestUtil.h"

using readertest::HasError;
using readertest::Mb;

using testfiles::ReadFile;
using writertest::KindRoot;

namespace {

// The sample document: a declaration, then doc with attributes holding title (a value with
// all five special characters) and items with two item leaves, one of double-byte text.
void BuildSample(CVornTag1* root) {
    CVornTag1* decl = root->AddItem("xml", VORNTAG_TAGMODE_DECL);
    decl->AddAttr("version", "1.0");
    CVornTag1* doc = root->AddItem("doc", VORNTAG_TAGMODE_TAG);
    doc->AddAttr("id", "7");
    doc->AddAttr("lang", "ja");
    doc->AddItem("title", VORNTAG_TAGMODE_TAG);
    doc->SetItemValue(0u, "A&B <C> 'D' \"E\"");
    CVornTag1* items = doc->AddItem("items", VORNTAG_TAGMODE_TAG);
    items->AddItem("item", VORNTAG_TAGMODE_TAG)->AddAttr("n", "1");
    items->SetItemValue(0u, "\x95\x5C\x8E\xA6");  // 表示 in CP932; 表 has the trail byte 0x5C
    items->AddItem("item", VORNTAG_TAGMODE_TAG)->AddAttr("n", "2");
}

struct Line {
    int nLevel;
    const char16_t* pszText;
};

const Line kSampleLines[] = {
    {0, u"<?xml version=\"1.0\"?>"},
    {0, u"<doc id=\"7\" lang=\"ja\">"},
    {1, u"<title>A&amp;B &lt;C&gt; &apos;D&apos; &quot;E&quot;</title>"},
    {1, u"<items>"},
    {2, u"<item n=\"1\">表示</item>"},
    {2, u"<item n=\"2\"></item>"},
    {1, u"</items>"},
    {0, u"</doc>"},
};

// What Write gives for a line-end kind: with a line end, four blanks per level; without one
// every line sits at level -1, so each carries four blanks and nothing separates them.
std::u16string WrittenSample(int nCarigType) {
    const char16_t* pszEnd = nCarigType == 1   ? u"\r\n"
                             : nCarigType == 2 ? u"\n"
                             : nCarigType == 3 ? u"\r"
                                               : nullptr;
    std::u16string s;
    for (const Line& line : kSampleLines) {
        s.append(pszEnd ? static_cast<size_t>(line.nLevel * 4) : 4, u' ');
        s += line.pszText;
        if (pszEnd) s += pszEnd;
    }
    return s;
}

// The sample's characters in each encoding, made here without the library's conversions.
std::string Encode(const std::u16string& s, int nType) {
    std::string out;
    for (char16_t u : s) {
        if (nType == 3) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (nType == 2) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u == u'表') {
            out += "\x95\x5C";
        } else if (u == u'示') {
            out += "\x8E\xA6";
        } else {
            ADD_FAILURE() << "no CP932 form for " << static_cast<int>(u);
        }
    }
    return out;
}

class WriterOutput : public TempDirTest,
                     public ::testing::WithParamInterface<writertest::ETreeKind> {};

WRITER_ON_BOTH_KINDS(WriterOutput);

TEST_P(WriterOutput, SampleFileBytesForEveryLineEndAndEncoding) {
    for (int nType = 1; nType <= 3; ++nType) {
        for (int nCarig = 0; nCarig <= 3; ++nCarig) {
            KindRoot root(GetParam());
            BuildSample(root.get());
            root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
            root->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
            const std::string strPath = Path("out.xml");
            ASSERT_EQ(1, root->Write(strPath.c_str())) << root->GetVornErrorMessage();
            EXPECT_EQ(Encode(WrittenSample(nCarig), nType), ReadFile(strPath))
                << "type " << nType << " line end " << nCarig;
            EXPECT_EQ(nCarig, root->GetCarigType());
        }
    }
}

TEST_P(WriterOutput, SampleStringHasNoLineEndsOrIndentation) {
    std::u16string strExpected;
    for (const Line& line : kSampleLines) strExpected += line.pszText;
    for (int nType = 1; nType <= 3; ++nType) {
        for (int nCarig = 0; nCarig <= 3; ++nCarig) {
            KindRoot root(GetParam());
            BuildSample(root.get());
            root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
            root->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
            CString str("junk");
            ASSERT_EQ(1, root->GetTagString(str));
            // Multibyte text whatever the tree's encoding.
            EXPECT_EQ(Encode(strExpected, 1), str.Str()) << nType << " " << nCarig;
            EXPECT_EQ(nCarig, root->GetCarigType());
        }
    }
}

// Renders the children of root with TagOut at a chosen depth, as a derived class may.
class DepthTag : public CVornTag1 {
  public:
    std::string Render(int nDepth) {
        CVornOutString out;
        TagOut(this, out, nDepth);
        CString str;
        out.GetString(str);
        return str.Str();
    }
};

TEST(WriterTagOut, LevelRuleWithAndWithoutLineEnds) {
    DepthTag* root = new DepthTag;
    root->Initialize("r", VORNTAG_TAGMODE_TAG, 0);
    CVornTag1* a = root->AddItem("a", VORNTAG_TAGMODE_TAG);
    a->AddItem("b", VORNTAG_TAGMODE_TAG);
    a->SetItemValue(0u, "v");
    root->SetCarigType(VORNTAG_CARIGTYPE_LF);
    EXPECT_EQ("<a>\n    <b>v</b>\n</a>\n", root->Render(-1));
    EXPECT_EQ("    <a>\n        <b>v</b>\n    </a>\n", root->Render(0));
    // A negative level pads as much as a positive one.
    EXPECT_EQ("    <a>\n<b>v</b>\n    </a>\n", root->Render(-2));
    root->SetCarigType(VORNTAG_CARIGTYPE_NONE);
    EXPECT_EQ("    <a>    <b>v</b>    </a>", root->Render(-1));
    EXPECT_EQ("<a><b>v</b></a>", root->Render(0));
    EXPECT_EQ("        <a>        <b>v</b>        </a>", root->Render(2));
    // A kind outside the list has no line end either.
    root->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(7));
    EXPECT_EQ("<a><b>v</b></a>", root->Render(0));
    root->Release();
}

TEST_P(WriterOutput, NamesValuesAttributesAndDeclarations) {
    KindRoot root(GetParam());
    root->SetCarigType(VORNTAG_CARIGTYPE_LF);
    root->SetTrimMode(VNBP_TRIM_NONE);
    root->AddItem("  spaced\t", VORNTAG_TAGMODE_TAG);
    root->SetItemValue(0u, "  v  ");
    CVornTag1* parent = root->AddItem("p", VORNTAG_TAGMODE_TAG);
    root->SetItemValue(1u, "hidden");  // an element with children writes no value
    CVornTag1* leaf = parent->AddItem("q", VORNTAG_TAGMODE_TAG);
    leaf->AddAttr("x", "<&'");  // attributes go out as stored
    leaf->AddAttr("y", "");
    CVornTag1* decl = root->AddItem("d", VORNTAG_TAGMODE_DECL);
    decl->AddAttr("a", "1");
    decl->AddAttr("b", "2");
    decl->AddItem("under", VORNTAG_TAGMODE_TAG);
    root->AddItem("e", VORNTAG_TAGMODE_DECL);
    root->SetTrimMode(VNBP_TRIM_LEFT);  // values are read through the tree's trim mode

    CString str;
    root->SetCarigType(VORNTAG_CARIGTYPE_NONE);
    ASSERT_EQ(1, root->GetTagString(str));
    EXPECT_EQ(
        "<spaced>v  </spaced><p><q x=\"<&'\" y=\"\"></q></p><?d a=\"1\" b=\"2\"?><under></under>"
        "<?e?>",
        str.Str());
    EXPECT_EQ(0, root->GetCarigType());
}

// Names, attribute values and element values of every length up to past the longest short
// copy go out whole and in place.
TEST_P(WriterOutput, PiecesOfEveryLengthGoOutWhole) {
    KindRoot root(GetParam());
    root->SetTrimMode(VNBP_TRIM_NONE);
    const auto text = [](size_t n, char chFirst, size_t nSeed) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(chFirst + (i * 7 + nSeed) % 26);
        return s;
    };
    std::string strExpected;
    for (size_t n = 1; n <= 160; ++n) {
        const std::string strName = text(n, 'A', n), strAttr = text(n, 'a', n + 3);
        const std::string strValue = text(n, 'a', n + 11);
        CVornTag1* leaf = root->AddItem(strName.c_str(), VORNTAG_TAGMODE_TAG);
        leaf->AddAttr(strAttr.c_str(), strValue.c_str());
        root->SetItemValue(static_cast<unsigned int>(n - 1), strValue.c_str());
        strExpected += "<" + strName + " " + strAttr + "=\"" + strValue + "\">" + strValue + "</" +
                       strName + ">";
    }
    CString str;
    ASSERT_EQ(1, root->GetTagString(str));
    EXPECT_EQ(strExpected, str.Str());
}

// A value goes out trimmed at the ends that the tree's trim mode names, blanks at one end,
// the other or both, short and past a word.
TEST_P(WriterOutput, ValuesAreTrimmedAtTheEndsTheModeNames) {
    const std::string kValues[] = {"v",
                                   " v",
                                   "v ",
                                   " v ",
                                   "\tv\r\n",
                                   "  ",
                                   "",
                                   "a b",
                                   "value of some length\t",
                                   "\nvalue of some length"};
    const auto isBlank = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
    for (VNBP_TRIM_MODE eTrim : {VNBP_TRIM_NONE, VNBP_TRIM_LEFT, VNBP_TRIM_RIGHT, VNBP_TRIM_BOTH}) {
        KindRoot root(GetParam());
        root->SetTrimMode(VNBP_TRIM_NONE);
        std::string strExpected;
        for (const std::string& v : kValues) {
            root->AddItem("x", VORNTAG_TAGMODE_TAG);
            root->SetItemValue(root->GetItemCount() - 1, v.c_str());
            size_t nBegin = 0, nEnd = v.size();
            if (eTrim == VNBP_TRIM_LEFT || eTrim == VNBP_TRIM_BOTH)
                while (nBegin < nEnd && isBlank(v[nBegin])) ++nBegin;
            if (eTrim == VNBP_TRIM_RIGHT || eTrim == VNBP_TRIM_BOTH)
                while (nEnd > nBegin && isBlank(v[nEnd - 1])) --nEnd;
            strExpected += "<x>" + v.substr(nBegin, nEnd - nBegin) + "</x>";
        }
        root->SetTrimMode(eTrim);
        CString str;
        ASSERT_EQ(1, root->GetTagString(str));
        EXPECT_EQ(strExpected, str.Str()) << "trim " << eTrim;
    }
}

// A sink that adds a sibling after the first line: the serializer sees it, since it reads
// the child count again after every child.
class GrowingSink : public CVornOut {
  public:
    explicit GrowingSink(CVornTag1* root) : m_root(root) {}
    int SetString(const char* psz) override {
        m_strText += psz;
        if (!m_bGrown) {
            m_bGrown = true;
            m_root->AddItem("late", VORNTAG_TAGMODE_TAG);
        }
        return 1;
    }
    std::string m_strText;

  private:
    CVornTag1* m_root;
    bool m_bGrown = false;
};

class SinkTag : public CVornTag1 {
  public:
    void Render(CVornOut& out) { TagOut(this, out, 0); }
};

TEST(WriterTagOut, ChildCountIsReadAfterEveryChild) {
    SinkTag* root = new SinkTag;
    root->Initialize("r", VORNTAG_TAGMODE_TAG, 0);
    root->SetCarigType(VORNTAG_CARIGTYPE_NONE);
    root->AddItem("first", VORNTAG_TAGMODE_TAG);
    GrowingSink sink(root);
    root->Render(sink);
    EXPECT_EQ("<first></first><late></late>", sink.m_strText);
    root->Release();
}

// A root class that replaces TagOut: it is called once for every node whose children are
// written, through the slot, and the output is that of the library's own class.
class CountingTag : public CVornTag1 {
  public:
    int m_nCalls = 0;

  protected:
    void TagOut(CVornTag1* pTag, CVornOut& out, int nDepth) override {
        ++m_nCalls;
        CVornTag1::TagOut(pTag, out, nDepth);
    }
};

void BuildWide(CVornTag1* node, int nDepth, int& nNodes) {
    for (int i = 0; i < 3 && nDepth > 0; ++i) {
        CVornTag1* child = node->AddItem(i == 1 ? "m" : "n", VORNTAG_TAGMODE_TAG);
        child->AddAttr("k", std::to_string(nNodes).c_str());
        ++nNodes;
        if (i == 2) node->SetItemValue(static_cast<unsigned int>(i), "v&");
        BuildWide(child, nDepth - 1, nNodes);
    }
}

TEST(WriterTagOut, ReplacedTagOutIsCalledThroughItsSlot) {
    for (int nCarig = 0; nCarig <= 3; ++nCarig) {
        TreeRoot plain;
        CountingTag* counted = new CountingTag;
        counted->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
        int nNodes = 0;
        BuildWide(plain.get(), 4, nNodes);
        nNodes = 0;
        BuildWide(counted, 4, nNodes);
        plain->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
        counted->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
        CString strPlain, strCounted;
        ASSERT_EQ(1, plain->GetTagString(strPlain));
        ASSERT_EQ(1, counted->GetTagString(strCounted));
        EXPECT_EQ(strPlain, strCounted);
        EXPECT_EQ(nNodes + 1, counted->m_nCalls);
        counted->Release();
    }
}

// Nothing deeper than the reader takes (1,000 levels below the root) is written: both kinds of
// tree refuse it with the name of the node at the last level, before the file is touched,
// also when the text would be far too large to make.
TEST_P(WriterOutput, TreesDeeperThanTheReaderTakesAreRefused) {
    KindRoot root(GetParam());
    CVornTag1* node = root.get();
    for (int i = 1; i <= 1000; ++i)
        node = node->AddItem(("n" + std::to_string(i)).c_str(), VORNTAG_TAGMODE_TAG);
    node->AddAttr("k", "v");
    CString str;
    EXPECT_EQ(1, root->GetTagString(str));
    const std::string strText = str.Str();
    EXPECT_EQ(2000, std::count(strText.begin(), strText.end(), '<'));
    ASSERT_EQ(1, root->Write(Path("ok.xml").c_str()));
    CVornTag1* over = node->AddItem("over", VORNTAG_TAGMODE_TAG);
    const std::string strMessage = Mb("タグの階層が深すぎます。タグ名 = ") + "n1000";
    str = "junk";
    EXPECT_EQ(0, root->GetTagString(str));
    EXPECT_EQ(CString(""), str);
    EXPECT_TRUE(HasError(root.get(), "", strMessage));
    std::ofstream(Path("old.xml")) << "old";
    EXPECT_EQ(0, root->Write(Path("old.xml").c_str()));
    EXPECT_TRUE(HasError(root.get(), "", strMessage));
    EXPECT_EQ("old", ReadFile(Path("old.xml")));
    EXPECT_EQ(0, root->Write("/nonexistent-dir/x"));
    EXPECT_TRUE(HasError(root.get(), "", strMessage));

    // A chain of 100,000 with line ends would make a file of 40 GB.
    for (int i = 0; i < 99000; ++i) over = over->AddItem("d", VORNTAG_TAGMODE_TAG);
    root->SetCarigType(VORNTAG_CARIGTYPE_CRLF);
    EXPECT_EQ(0, root->Write(Path("old.xml").c_str()));
    EXPECT_TRUE(HasError(root.get(), "", strMessage));
    EXPECT_EQ("old", ReadFile(Path("old.xml")));
    EXPECT_EQ(0, root->GetTagString(str));
    EXPECT_TRUE(HasError(root.get(), "", strMessage));
}

// The same limit on a root that replaces TagOut, which recurses through the slot: the check
// walks with its own stack and calls no TagOut.
TEST(WriterTagOut, DerivedRootRefusesTreesDeeperThanTheReaderTakes) {
    CountingTag* root = new CountingTag;
    root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    CVornTag1* node = root;
    for (int i = 1; i <= 1000; ++i)
        node = node->AddItem(("n" + std::to_string(i)).c_str(), VORNTAG_TAGMODE_TAG);
    CString str;
    EXPECT_EQ(1, root->GetTagString(str));
    EXPECT_EQ(1001, root->m_nCalls);
    node->AddItem("over", VORNTAG_TAGMODE_TAG);
    str = "junk";
    root->m_nCalls = 0;
    EXPECT_EQ(0, root->GetTagString(str));
    EXPECT_EQ(CString(""), str);
    EXPECT_TRUE(HasError(root, "", Mb("タグの階層が深すぎます。タグ名 = ") + "n1000"));
    EXPECT_EQ(0, root->Write("/nonexistent-dir/x"));
    EXPECT_TRUE(HasError(root, "", Mb("タグの階層が深すぎます。タグ名 = ") + "n1000"));
    EXPECT_EQ(0, root->m_nCalls);
    root->Release();
}

}  // namespace
