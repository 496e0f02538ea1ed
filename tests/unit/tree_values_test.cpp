// Item values (trimmed reads, trim-then-decode stores, clearing) and entity conversion.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestTree.h"

namespace {

// Reaches what a client cannot: the conversion and a child's value as stored.
class ValueProbe : public CVornTag1 {
  public:
    using CVornTag1::PreEntConv;
    // Naming the protected member through ValueProbe satisfies the access check, yet the pointer
    // to member has the base class type, so it can be applied to a plain CVornTag1 node. The
    // result is the field itself, with no trimming on the way.
    static const CString& Stored(CVornTag1& node) { return node.*(&ValueProbe::m_strValue); }
};

// Records what the value operations ask of the node's own virtual operations.
class RecordingNode : public CVornTag1 {
  public:
    std::vector<int> directions;
    int nTrimCalls = 0;
    // Counts the query and answers with a one-sided mode, so that trailing blanks left in a value
    // show that this override was used.
    VNBP_TRIM_MODE GetTrimMode() override {
        ++nTrimCalls;
        return VNBP_TRIM_LEFT;
    }

  protected:
    // Notes the direction, then hands over to the base conversion, so the text is still really
    // converted.
    int PreEntConv(CString& strText, VORNTAG_ENT eDirection) override {
        directions.push_back(eDirection);
        return CVornTag1::PreEntConv(strText, eDirection);
    }
};

// The direction is a plain int so that the table can also hold values that are neither decode nor
// encode, such as 3 and -1.
struct EntityCase {
    const char* pszIn;
    int nDirection;
    const char* pszOut;
};

class TreeValues : public ::testing::Test {
  protected:
    // The order matters to the tests: positions 0, 1 and 2 hold a, b and a, so occurrence 1 of "a"
    // is position 2.
    void SetUp() override {
        a0 = root->AddItem("a", VORNTAG_TAGMODE_TAG);
        b = root->AddItem("b", VORNTAG_TAGMODE_TAG);
        a1 = root->AddItem("a", VORNTAG_TAGMODE_TAG);
    }
    TreeRoot root;
    CVornTag1* a0 = nullptr;
    CVornTag1* b = nullptr;
    CVornTag1* a1 = nullptr;
};

}  // namespace

TEST(TreeValuesEntities, ConversionTable) {
    // Direction 1 decodes, 2 encodes, and the other values leave the text alone. Decoding goes
    // once from left to right: in "&amp;amp;gt;" the first five characters become "&" and the
    // rest, "amp;gt;", is copied, which gives "&amp;gt;". Numeric, unknown, upper-case and
    // unterminated entities stay as they are.
    const EntityCase cases[] = {
        {"&lt;a &amp; b&gt;", 1, "<a & b>"},
        {"&apos;&quot;", 1, "'\""},
        {"&amp;lt;", 1, "&lt;"},  // never decodes its own output
        {"&amp;amp;gt;", 1, "&amp;gt;"},
        {"&amp;quot;&lt;", 1, "&quot;<"},
        {"&#60;&#x3C;", 1, "&#60;&#x3C;"},
        {"&nbsp;&LT;&lt", 1, "&nbsp;&LT;&lt"},
        {"a & b &", 1, "a & b &"},
        {"&&lt;;&", 1, "&<;&"},
        {"\x83\x41&lt;\x83\x61&gt;", 1, "\x83\x41<\x83\x61>"},
        {"plain", 1, "plain"},
        {"", 1, ""},
        {"<a & b>", 2, "&lt;a &amp; b&gt;"},
        {"'\"", 2, "&apos;&quot;"},
        {"&lt;", 2, "&amp;lt;"},
        {"\x83\x41<\x83\x61", 2, "\x83\x41&lt;\x83\x61"},
        {"plain", 2, "plain"},
        {"", 2, ""},
        {"<&lt;>", 0, "<&lt;>"},
        {"<&lt;>", 3, "<&lt;>"},
        {"<&lt;>", -1, "<&lt;>"},
    };
    ValueProbe node;
    for (const EntityCase& c : cases) {
        CString text(c.pszIn);
        // The result is 1 for every row, including empty text and directions that change nothing.
        EXPECT_EQ(1, node.PreEntConv(text, static_cast<CVornTag1::VORNTAG_ENT>(c.nDirection)));
        EXPECT_EQ(CString(c.pszOut), text) << c.nDirection << " " << c.pszIn;
    }
}

TEST(TreeValuesEntities, DecodeUndoesEncode) {
    ValueProbe node;
    for (const char* psz : {"<a & b>", "&amp;lt;", "'&quot;'", "&#38;&", "\x83\x41<&>", ""}) {
        CString text(psz);
        node.PreEntConv(text, CVornTag1::VORNTAG_ENT_ENCODE);
        // "&" is left out of the set because every entity the encoder writes begins with it.
        EXPECT_EQ(-1, text.FindOneOf("<>'\"")) << psz;
        node.PreEntConv(text, CVornTag1::VORNTAG_ENT_DECODE);
        // Text that already looks encoded must survive too: "&amp;lt;" is encoded to
        // "&amp;amp;lt;" and one decoding brings it back.
        EXPECT_EQ(CString(psz), text);
    }
}

// Decoding as the rule says, one entity at a time from the left, for texts of every length
// around the block size of the decoder, with entities cut by block edges and by the end.
std::string ReferenceDecode(const std::string& s) {
    // Runs parallel to kChars: the entity at an index stands for the character at the same index.
    static const char* const kTexts[] = {"&amp;", "&lt;", "&gt;", "&apos;", "&quot;"};
    static const char kChars[] = {'&', '<', '>', '\'', '"'};
    std::string out;
    // The index moves in the body, by one for a copied character or by the whole entity. Output is
    // never read again, so a decoded "&" cannot start another entity.
    for (size_t i = 0; i < s.size();) {
        int nFound = -1;
        // compare() stops at the end of the text, so an entity cut short there does not match and
        // is copied character by character.
        for (int k = 0; k < 5 && nFound < 0; ++k)
            if (s.compare(i, strlen(kTexts[k]), kTexts[k]) == 0) nFound = k;
        if (nFound < 0) {
            out += s[i++];
        } else {
            out += kChars[nFound];
            i += strlen(kTexts[nFound]);
        }
    }
    return out;
}

TEST(TreeValuesEntities, DecodingMatchesTheRuleAtEveryLengthAndEdge) {
    // Whole entities are mixed with cut ones and near misses such as "&aq;" and "&gt-", which must
    // pass through unchanged.
    static const char* const kPieces[] = {"&amp;", "&lt;", "&gt;", "&apos;", "&quot;",   "&",
                                          "&am",   "&ap",  "&quo", "x",      "\x83\x41", "&#38;",
                                          "&amp",  "&lt",  "&aq;", "&gt-",   "&apo;",    "&l;"};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    unsigned nSeed = 7;
    auto next = [&nSeed] { return (nSeed = nSeed * 1103515245u + 12345u) >> 16; };
    ValueProbe node;
    for (int nRound = 0; nRound < 400; ++nRound) {
        // A run of 0 to 39 plain characters shifts where the first entity begins.
        std::string text(next() % 40, 'a');
        // The target length runs from 20 to 69 with the round. The minimum of 20 also keeps the
        // subtraction of 3 below from wrapping.
        while (text.size() < 20 + static_cast<size_t>(nRound % 50))
            text += kPieces[next() % (sizeof kPieces / sizeof kPieces[0])];
        // Dropping one or three characters cuts a final entity: "&quot;" becomes "&quot" and
        // "&qu".
        for (size_t nCut : {text.size(), text.size() - 1, text.size() - 3}) {
            const std::string in = text.substr(0, nCut);
            CString value(in.c_str());
            node.PreEntConv(value, CVornTag1::VORNTAG_ENT_DECODE);
            ASSERT_EQ(ReferenceDecode(in), value.Str()) << in;
        }
    }
}

TEST_F(TreeValues, MissingChildGivesEmptyOrZeroAndChangesNothing) {
    ASSERT_EQ(1, root->SetItemValue(1u, "kept"));
    // Position 3 is the first one past the three children, and "a" has only occurrences 0 and 1.
    EXPECT_EQ(CString(""), root->GetItemValue(3u));
    EXPECT_EQ(CString(""), root->GetItemValue("zz", 0));
    EXPECT_EQ(CString(""), root->GetItemValue("a", 2));
    EXPECT_EQ(CString(""), root->GetItemValue(nullptr, 0));
    EXPECT_EQ(0, root->SetItemValue(3u, "x"));
    EXPECT_EQ(0, root->SetItemValue("b", 1, "x"));
    EXPECT_EQ(0, root->ClearItemValue(3u));
    EXPECT_EQ(0, root->ClearItemValue("zz", 0));
    EXPECT_EQ(CString("kept"), root->GetItemValue(1u));
    for (CVornTag1* p : {a0, a1}) EXPECT_EQ(CString(""), ValueProbe::Stored(*p));
}

TEST_F(TreeValues, ReadingTrimsACopyByTheTreesModeAndKeepsTheStoredValue) {
    // Storing trims as well, so the mode must be off here or the blanks would be gone before the
    // reads.
    ASSERT_EQ(1, root->SetTrimMode(VNBP_TRIM_NONE));
    ASSERT_EQ(1, root->SetItemValue(0u, " \t x y \r\n"));
    const struct {
        VNBP_TRIM_MODE eMode;
        const char* pszRead;
    } modes[] = {{VNBP_TRIM_NONE, " \t x y \r\n"},
                 {VNBP_TRIM_BOTH, "x y"},
                 {VNBP_TRIM_LEFT, "x y \r\n"},
                 {VNBP_TRIM_RIGHT, " \t x y"}};
    for (const auto& m : modes) {
        ASSERT_EQ(1, root->SetTrimMode(m.eMode));
        EXPECT_EQ(CString(m.pszRead), root->GetItemValue(0u)) << m.eMode;
        EXPECT_EQ(CString(m.pszRead), root->GetItemValue("a", 0)) << m.eMode;
        // Checked in each round, since the later modes need the blanks that an earlier trimming
        // read must not have removed.
        EXPECT_EQ(CString(" \t x y \r\n"), ValueProbe::Stored(*a0));
    }
}

TEST_F(TreeValues, StoringTrimsThenDecodesAndReadingDoesNotEncode) {
    ASSERT_EQ(1, root->SetItemValue("b", 0, "  a &lt; b &amp;lt; &quot;c&apos;  "));
    // Only one level is decoded: "&amp;lt;" is stored as "&lt;", and the read below returns it in
    // that form.
    EXPECT_EQ(CString("a < b &lt; \"c'"), ValueProbe::Stored(*b));
    EXPECT_EQ(CString("a < b &lt; \"c'"), root->GetItemValue("b", 0));
    ASSERT_EQ(1, root->SetItemValue(2u, "\t&gt;\n"));
    EXPECT_EQ(CString(">"), ValueProbe::Stored(*a1));
    EXPECT_EQ(CString(""), ValueProbe::Stored(*a0));
}

TEST_F(TreeValues, OccurrenceSelectsAmongChildrenOfOneName) {
    ASSERT_EQ(1, root->SetItemValue("a", 1, "second"));
    // The other child "b" lies between the two, so the second "a" is found at position 2.
    EXPECT_EQ(CString("second"), root->GetItemValue(2u));
    EXPECT_EQ(CString(""), root->GetItemValue("a", 0));

    // In this tree "ITEM" and "item" both find the child added as "Item".
    TreeRoot folded("r", 1);
    folded->AddItem("Item", VORNTAG_TAGMODE_TAG);
    ASSERT_EQ(1, folded->SetItemValue("ITEM", 0, "v"));
    EXPECT_EQ(CString("v"), folded->GetItemValue("item", 0));
}

TEST_F(TreeValues, EmptyOrNullValueEmptiesTheChild) {
    // The cast gives both list elements one type; a bare nullptr would keep the list type from
    // being deduced.
    for (const char* pszEmpty : {"", static_cast<const char*>(nullptr)}) {
        // A value is stored first so that the emptying can be seen.
        ASSERT_EQ(1, root->SetItemValue(0u, "x"));
        EXPECT_EQ(1, root->SetItemValue(0u, pszEmpty));
        EXPECT_EQ(CString(""), ValueProbe::Stored(*a0));
        ASSERT_EQ(1, root->SetItemValue("b", 0, "x"));
        EXPECT_EQ(1, root->SetItemValue("b", 0, pszEmpty));
        EXPECT_EQ(CString(""), ValueProbe::Stored(*b));
    }
    // Blanks alone trim to nothing.
    EXPECT_EQ(1, root->SetItemValue(0u, " \r\n "));
    EXPECT_EQ(CString(""), ValueProbe::Stored(*a0));
}

TEST_F(TreeValues, ClearEmptiesOnlyTheValue) {
    b->AddItem("inner", VORNTAG_TAGMODE_TAG);
    b->AddAttr("k", "v");
    ASSERT_EQ(1, root->SetItemValue(1u, "text"));
    EXPECT_EQ(1, root->ClearItemValue(1u));
    EXPECT_EQ(CString(""), ValueProbe::Stored(*b));
    // The child keeps its own children, attributes and name; only its text goes.
    EXPECT_EQ(1u, b->GetItemCount());
    EXPECT_EQ(1, b->GetAttrCount());
    EXPECT_EQ(CString("b"), root->GetItemName(1));

    ASSERT_EQ(1, root->SetItemValue(2u, "text"));
    EXPECT_EQ(1, root->ClearItemValue("a", 1));
    EXPECT_EQ(CString(""), ValueProbe::Stored(*a1));
    EXPECT_EQ(1, root->ClearItemValue("a", 1));  // already empty: still found
}

TEST(TreeValuesDispatch, UseTheNodesOwnTrimModeAndConversion) {
    RecordingNode* node = new RecordingNode;
    node->Initialize("r", VORNTAG_TAGMODE_TAG, 0);
    CVornTag1* child = node->AddItem("c", VORNTAG_TAGMODE_TAG);
    // Starts the count afresh, so that only the value operations below are counted.
    node->nTrimCalls = 0;
    ASSERT_EQ(1, node->SetItemValue(0u, "  &lt;x  "));
    // The parent converts the text for its child, once and in the decode direction.
    EXPECT_EQ(std::vector<int>{CVornTag1::VORNTAG_ENT_DECODE}, node->directions);
    EXPECT_EQ(CString("<x  "), ValueProbe::Stored(*child));  // the node's mode: left only
    EXPECT_EQ(CString("<x  "), node->GetItemValue("c", 0));
    // One query came from the store and one from the read by name.
    EXPECT_EQ(2, node->nTrimCalls);

    // An empty value is neither trimmed nor converted.
    ASSERT_EQ(1, node->SetItemValue(0u, ""));
    EXPECT_EQ(CString(""), node->GetItemValue(0u));
    EXPECT_EQ(2, node->nTrimCalls);
    EXPECT_EQ(1u, node->directions.size());
    node->Release();
}
