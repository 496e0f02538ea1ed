// What is written reads back: Write then Read, and GetTagString then SetTagString, give the
// same tree again, over a table of documents and over generated trees.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "ReaderTestUtil.h"
#include "TestTree.h"
#include "TempDirTest.h"
#include "WriterTestUtil.h"

using readertest::Mb;
using writertest::KindRoot;

namespace {

// A negative count becomes 0, so a node that reports one compares equal to a node with no
// attributes, and the loop over attributes doesn't run for it.
int AttrCount(CVornTag1* node) {
    return std::max(0, node->GetAttrCount());
}

// Same children, names, values, kinds and attributes, all the way down.
::testing::AssertionResult SameTree(CVornTag1* a, CVornTag1* b, const std::string& strAt) {
    // The counts must agree before the loop starts, because the loop uses a's positions to index b
    // as well.
    if (a->GetItemCount() != b->GetItemCount())
        return ::testing::AssertionFailure()
               << strAt << ": " << a->GetItemCount() << " children against " << b->GetItemCount();
    for (unsigned int i = 0; i < a->GetItemCount(); ++i) {
        // The path grows by one name per level, so a difference deep in the tree is reported as,
        // for example, "seed 3/a/b".
        const std::string strHere = strAt + "/" + a->GetItemName(i).Str();
        CVornTag1* ca = a->Item(i);
        CVornTag1* cb = b->Item(i);
        if (a->GetItemName(i) != b->GetItemName(i))
            return ::testing::AssertionFailure() << strHere << ": name " << b->GetItemName(i);
        if (a->GetItemValue(i) != b->GetItemValue(i))
            return ::testing::AssertionFailure() << strHere << ": value '" << a->GetItemValue(i)
                                                 << "' against '" << b->GetItemValue(i) << "'";
        if (ca->GetTagMode() != cb->GetTagMode())
            return ::testing::AssertionFailure() << strHere << ": kind";
        if (AttrCount(ca) != AttrCount(cb))
            return ::testing::AssertionFailure() << strHere << ": attribute count";
        // Attributes are matched by position, not looked up by name: the same pairs in another
        // order count as a difference.
        for (int j = 0; j < AttrCount(ca); ++j) {
            CString na, va, nb, vb;
            ca->GetAttr(j, na, va);
            cb->GetAttr(j, nb, vb);
            if (na != nb || va != vb)
                return ::testing::AssertionFailure() << strHere << ": attribute " << na << "=" << va
                                                     << " against " << nb << "=" << vb;
        }
        ::testing::AssertionResult inner = SameTree(ca, cb, strHere);
        // The first difference ends the whole walk. The inner result already carries the full
        // path, so it goes up unchanged.
        if (!inner) return inner;
    }
    return ::testing::AssertionSuccess();
}

class WriterRoundTrip : public TempDirTest,
                        public ::testing::WithParamInterface<writertest::ETreeKind> {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        m_strPath = Path("doc.xml");
    }

    // Writes tree in every encoding and line-end kind and reads it back; renders it and loads
    // the text back in the types that take multibyte text.
    void CheckRoundTrips(CVornTag1* tree, const std::string& strWhat) {
        // Three encodings times four line-end kinds make 12 files for each tree. The settings are
        // made on the tree itself, so it leaves the loops with type 3 and line-end kind 3, and
        // GetTagString below runs with those.
        for (int nType = 1; nType <= 3; ++nType) {
            for (int nCarig = 0; nCarig <= 3; ++nCarig) {
                tree->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
                tree->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
                // A new file each time: replacing one costs a flush to disk.
                unlink(m_strPath.c_str());
                // A failed ASSERT returns from this helper only; the calling test goes on with its
                // next tree.
                ASSERT_EQ(1, tree->Write(m_strPath.c_str())) << tree->GetVornErrorMessage();
                TreeRoot back;
                // The fresh root is told the type the file was written in. It is not told the
                // line-end kind, so reading has to give the same tree whichever of the four was
                // used.
                back->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
                ASSERT_EQ(1, back->Read(m_strPath.c_str()))
                    << strWhat << " type " << nType << " line end " << nCarig << ": "
                    << back->GetVornErrorMessage();
                EXPECT_TRUE(SameTree(tree, back.get(), strWhat))
                    << "type " << nType << " line end " << nCarig;
            }
        }
        CString strText;
        ASSERT_EQ(1, tree->GetTagString(strText));
        // One rendered text is loaded twice, each time into a new root, so nothing from the first
        // load can hide a loss in the second.
        for (int nType : {1, 3}) {
            TreeRoot back;
            back->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
            ASSERT_EQ(1, back->SetTagString(strText))
                << strWhat << ": " << back->GetVornErrorMessage();
            EXPECT_TRUE(SameTree(tree, back.get(), strWhat)) << "string, type " << nType;
        }
    }

    std::string m_strPath;
};

WRITER_ON_BOTH_KINDS(WriterRoundTrip);

// The reference is the tree parsed from the document, not the document's text. A change of
// spelling, such as <b/> coming back as <b></b>, is no failure as long as the trees agree.
TEST_P(WriterRoundTrip, TableOfDocuments) {
    const std::string kDocuments[] = {
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><root><a x=\"1\" y=\"\">text</a><b/>"
        "<c><d>&lt;&amp;&gt;&apos;&quot;</d></c></root>",
        "<a>  spaced value  </a>",
        Mb("<設定 名前=\"値\"><項目>表示</項目><項目 種類=\"ソ\">日本{語}</項目></設定>"),
        "<?a?><?b c=\"d\" e=\"f\"?><x/><y></y>",
        "<a v=\"<&' =/?\" w='q'>t</a><b>line1\r\nline2\ttab</b>",
        "<c>&amp;lt; stays &amp;</c><e>&amp;&amp;amp;</e>",
        "<m><n><o><p><q><r><s><t>deep</t></s></r></q></p></o></n></m>",
    };
    for (const std::string& strDoc : kDocuments) {
        KindRoot tree(GetParam());
        ASSERT_EQ(1, tree->SetTagString(strDoc.c_str())) << strDoc;
        CheckRoundTrips(tree.get(), strDoc);
    }
}

// Generated trees of what the format carries: names of letters, digits and double-byte
// characters; values with every special character and inner blanks; attribute values without
// a double quote, ">", "</" or "<?".
class TreeMaker {
  public:
    // The seed fixes the sequence of draws, so within one build a reported seed gives the failing
    // tree again.
    explicit TreeMaker(unsigned int nSeed) : m_rng(nSeed) {}

    void Fill(CVornTag1* node, int nDepth) {
        // The top level gets 1 to 4 children. Below it, three nodes in five get 1 to 3, which is
        // 0.6 * 2 = 1.2 on average; seven in eight of those are tags that may branch again, so
        // growth is about 1.05 per level. It need not die out by itself, hence the limits on nodes
        // and depth.
        const int nChildren = nDepth == 0 ? 1 + Pick(4) : (Pick(5) < 3 ? 1 + Pick(3) : 0);
        for (int i = 0; i < nChildren && m_nNodes < 400; ++i) {
            ++m_nNodes;
            const bool bDecl = Pick(8) == 0;
            CVornTag1* child =
                node->AddItem(Name().c_str(), bDecl ? VORNTAG_TAGMODE_DECL : VORNTAG_TAGMODE_TAG);
            // With at most two attributes, the appended index 0 or 1 keeps their names apart even
            // when Name() gives the same text twice.
            const int nAttrs = Pick(3);
            for (int j = 0; j < nAttrs; ++j)
                child->AddAttr((Name() + std::to_string(j)).c_str(), AttrValue().c_str());
            // Declarations get attributes but neither children nor a value.
            if (bDecl) continue;
            // The last call runs at depth 19, so a tree has at most 20 levels below the root.
            if (nDepth < 19) Fill(child, nDepth + 1);
            // A value goes only to a node that stayed without children, three times in four. It is
            // set by position because siblings can share a name; the recursion adds to child
            // alone, so child is still the last item of node.
            if (child->GetItemCount() == 0 && Pick(4) != 0)
                node->SetItemValue(node->GetItemCount() - 1, Value().c_str());
        }
    }

  private:
    // Gives 0 to n - 1. n must be above 0, since it is the divisor.
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned int>(n)); }

    std::string Piece(const std::vector<std::string>& pool) {
        return pool[static_cast<size_t>(Pick(static_cast<int>(pool.size())))];
    }

    // The first piece is never a digit, "-" or "."; up to five more follow. Some double-byte
    // characters end in an ASCII byte, such as 0x5C (the backslash) or 0x41 (A), which a scan by
    // single bytes would take for a character of its own.
    std::string Name() {
        static const std::vector<std::string> kStart = {"a",        "Z",        "_",   "\x82\xA0",
                                                        "\x95\x5C", "\x83\x5C", "\xB1"};
        static const std::vector<std::string> kMore = {
            "b", "9", "-", ".", "_", "\x93\xFA", "\x96\x7B", "\x83\x41", "\x83\x61"};
        std::string s = Piece(kStart);
        for (int n = Pick(6); n > 0; --n) s += Piece(kMore);
        return s;
    }

    // A value is never empty and never starts with a blank. The closing piece is added half of the
    // time; without it an inner piece, also a blank or a line end, can come last.
    std::string Value() {
        static const std::vector<std::string> kEnds = {"v",  "&", "<",        ">",     "'",
                                                       "\"", "9", "\x82\xA0", "&amp;", "]"};
        static const std::vector<std::string> kInner = {" ",  "\r\n", "\t", "x",  "</",
                                                        "<?", "&lt;", "=",  "/>", "\x95\x5C"};
        std::string s = Piece(kEnds);
        for (int n = Pick(5); n > 0; --n) s += Piece(kInner);
        if (Pick(2)) s += Piece(kEnds);
        return s;
    }

    // May be empty, either from no draws or from drawing only the empty piece.
    std::string AttrValue() {
        static const std::vector<std::string> kPool = {
            "", " ", "1", "<", "&", "'", "=", "/", "?", "&amp;", "\x82\xA0", "\x95\x5C"};
        std::string s;
        for (int n = Pick(5); n > 0; --n) s += Piece(kPool);
        // The reader takes a tag holding "</" for an end tag and one holding "<?" for a
        // declaration.
        for (size_t i;
             (i = s.find("</")) != std::string::npos || (i = s.find("<?")) != std::string::npos;)
            s.erase(i, 1);
        // Neither pair is left here. Each pass dropped one "<" and searched again from the start,
        // because a removal can form a new pair: "<</" becomes "</" and then "/".
        return s;
    }

    std::mt19937 m_rng;
    // Counts over the whole recursion and is not reset, so one TreeMaker serves one tree.
    int m_nNodes = 0;
};

TEST_P(WriterRoundTrip, GeneratedTrees) {
    // Each seed gets its own root and maker, and goes through 12 files and 2 string loads.
    for (unsigned int nSeed = 1; nSeed <= 30; ++nSeed) {
        KindRoot tree(GetParam());
        TreeMaker(nSeed).Fill(tree.get(), 0);
        CheckRoundTrips(tree.get(), "seed " + std::to_string(nSeed));
    }
}

}  // namespace
