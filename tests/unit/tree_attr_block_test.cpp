// Attributes of loaded elements, whose lists share one allocation with their room: every
// operation on them gives what it gives on lists made by AddAttr, also once the lists outgrow
// their room or are replaced whole. The sanitizer build checks that no buffer is freed twice
// or leaked.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTree.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs AttrsOf(CVornTag1* node) {
    Pairs pairs;
    for (int i = 0; i < node->GetAttrCount(); ++i) {
        CString strName, strValue;
        node->GetAttr(i, strName, strValue);
        pairs.emplace_back(strName.GetString(), strValue.GetString());
    }
    return pairs;
}

// The same element twice: as loaded, and built by AddAttr.
struct Twins {
    TreeRoot loaded;
    TreeRoot built;
    CVornTag1* pLoaded = nullptr;
    CVornTag1* pBuilt = nullptr;

    explicit Twins(int bNoCase = 0) : loaded("", bNoCase), built("", bNoCase) {
        EXPECT_EQ(
            1, loaded->SetTagString("<e a=\"1\" b=\"two\" a=\"3\" c=\"a value past sixteen\"/>"));
        pLoaded = loaded->Item(0u);
        pBuilt = built->AddItem("e", VORNTAG_TAGMODE_TAG);
        for (auto& p : Pairs{{"a", "1"}, {"b", "two"}, {"a", "3"}, {"c", "a value past sixteen"}})
            pBuilt->AddAttr(p.first.c_str(), p.second.c_str());
    }
    void ExpectSame() const { EXPECT_EQ(AttrsOf(pBuilt), AttrsOf(pLoaded)); }
};

TEST(TreeAttrBlock, LoadedListsTakeEveryEditAsListsOfTheirOwn) {
    Twins t;
    t.ExpectSame();
    for (CVornTag1* p : {t.pLoaded, t.pBuilt}) {
        // Past the room the lists were made with, then back.
        for (int i = 0; i < 40; ++i)
            p->AddAttr(("n" + std::to_string(i)).c_str(), std::string(i, 'v').c_str());
        EXPECT_EQ(1, p->RemoveAttr("b"));
        EXPECT_EQ(1, p->AddAttr("a", "replaced"));
        EXPECT_EQ(1, p->RemoveAttr("n0"));
    }
    t.ExpectSame();
    EXPECT_EQ(41, t.pLoaded->GetAttrCount());
}

TEST(TreeAttrBlock, SetAttrAndCopiesMergeIntoLoadedLists) {
    Twins t;
    CStringArray names, values;
    for (const char* psz : {"b", "d", "a"}) {
        names.Add(psz);
        values.Add((std::string(psz) + " set").c_str());
    }
    for (CVornTag1* p : {t.pLoaded, t.pBuilt}) EXPECT_EQ(1, p->SetAttr(names, values));
    t.ExpectSame();

    // A loaded element as the source and as the destination of a copy with attributes.
    TreeRoot other;
    EXPECT_EQ(1, other->SetTagString("<f z=\"26\" a=\"first\"><g y=\"1\"/></f>"));
    CVornTag1* pSource = other->Item(0u);
    for (CVornTag1* p : {t.pLoaded, t.pBuilt}) p->TagCopy(pSource, 1);
    t.ExpectSame();
    EXPECT_EQ((Pairs{{"a", "first"},
                     {"b", "b set"},
                     {"c", "a value past sixteen"},
                     {"d", "d set"},
                     {"z", "26"}}),
              AttrsOf(t.pLoaded));
    EXPECT_EQ((Pairs{{"y", "1"}}), AttrsOf(t.pLoaded->Item("g", 0)));
}

TEST(TreeAttrBlock, CaseFoldedNamesMergeAsAddAttrMergesThem) {
    Twins t(1);
    t.ExpectSame();
    EXPECT_EQ((Pairs{{"a", "3"}, {"b", "two"}, {"c", "a value past sixteen"}}), AttrsOf(t.pLoaded));
    TreeRoot folded("", 1);
    EXPECT_EQ(1, folded->SetTagString("<e Key=\"1\" KEY=\"2\" key=\"3\"/>"));
    EXPECT_EQ((Pairs{{"Key", "3"}}), AttrsOf(folded->Item(0u)));
}

// The lists of a load's elements stand one behind the other in its text blocks: a list that
// outgrows its room moves to the heap and leaves its neighbours' lists and texts as they are.
TEST(TreeAttrBlock, LoadedListsGrowWithoutTouchingTheirNeighbours) {
    TreeRoot tree;
    std::string strDoc = "<r>";
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        strDoc += "<e a=\"" + n + "\" b=\"value " + n + "\">text " + n + "</e>";
    }
    ASSERT_EQ(1, tree->SetTagString((strDoc + "</r>").c_str()));
    CVornTag1* r = tree->Item(0u);
    for (int i = 0; i < 30; i += 2) {
        CVornTag1* e = r->Item(static_cast<unsigned int>(i));
        for (int k = 0; k < 12; ++k)
            ASSERT_EQ(1, e->AddAttr(("x" + std::to_string(k)).c_str(), "added"));
        ASSERT_EQ(1, e->RemoveAttr("a"));
    }
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        Pairs expected;
        if (i % 2) expected.emplace_back("a", n);
        expected.emplace_back("b", "value " + n);
        if (i % 2 == 0) {
            for (int k = 0; k < 12; ++k) expected.emplace_back("x" + std::to_string(k), "added");
        }
        EXPECT_EQ(expected, AttrsOf(r->Item(static_cast<unsigned int>(i)))) << i;
        EXPECT_EQ(CString(("text " + n).c_str()), r->GetItemValue(static_cast<unsigned int>(i)));
    }
}

TEST(TreeAttrBlock, ADetachedChildKeepsItsAttributes) {
    CVornTag1* pKept = nullptr;
    {
        TreeRoot tree;
        EXPECT_EQ(1, tree->SetTagString("<e a=\"1\" b=\"2\"/>"));
        pKept = tree->Item(0u);
        pKept->AddRef();
    }
    EXPECT_EQ((Pairs{{"a", "1"}, {"b", "2"}}), AttrsOf(pKept));
    pKept->AddAttr("c", "3");
    EXPECT_EQ(3, pKept->GetAttrCount());
    pKept->Release();
}

// A tag's repeated names, loaded, give what AddAttr gives pair by pair: the first place, the
// last value. Tags of a few attributes and of many, with repeats near and far, and once the
// load holds more distinct names than it shares (a repeated name is then not one string);
// each tag with names of its own, and all tags with the same names in other orders, so that a
// name's place in one tag says nothing of the next.
TEST(TreeAttrBlock, RepeatedNamesOfALoadedTagMergeAsAddAttrMergesThem) {
    // Each case: the names of one tag by number; the value of an attribute is its position.
    const std::vector<std::vector<int>> cases = {
        {0, 0},
        {0, 1, 0},
        {0, 1, 2, 1, 2, 0, 3},
        {5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5},
        // 40 attributes, each name twice, the repeats in the second half.
        [] {
            std::vector<int> v;
            for (int k = 0; k < 40; ++k) v.push_back(k % 20);
            return v;
        }(),
        // 70 attributes, the names of the first ten again at the end.
        [] {
            std::vector<int> v;
            for (int k = 0; k < 60; ++k) v.push_back(k);
            for (int k = 0; k < 10; ++k) v.push_back(9 - k);
            return v;
        }(),
        // 31, 32 and 33 distinct names with the first repeated last.
        [] {
            std::vector<int> v;
            for (int k = 0; k < 30; ++k) v.push_back(k);
            v.push_back(0);
            return v;
        }(),
        [] {
            std::vector<int> v;
            for (int k = 0; k < 31; ++k) v.push_back(k);
            v.push_back(0);
            return v;
        }(),
        [] {
            std::vector<int> v;
            for (int k = 0; k < 32; ++k) v.push_back(k);
            v.push_back(31);
            return v;
        }(),
    };
    for (int nForm = 0; nForm < 4; ++nForm) {
        const bool bPastShared = (nForm & 1) != 0;
        const bool bCommonNames = (nForm & 2) != 0;
        const auto NameOf = [bCommonNames](size_t c, int k) {
            return "n" + (bCommonNames ? std::string() : std::to_string(c)) + "_" +
                   std::to_string(k);
        };
        std::string strDoc = "<r>";
        // More distinct names than a load shares: the names of the cases come after them.
        if (bPastShared) {
            for (int i = 0; i < 4200; ++i) strDoc += "<f" + std::to_string(i) + "/>";
        }
        for (size_t c = 0; c < cases.size(); ++c) {
            strDoc += "<e";
            for (size_t k = 0; k < cases[c].size(); ++k) {
                strDoc += " " + NameOf(c, cases[c][k]) + "=\"" + std::to_string(k) + "\"";
            }
            strDoc += "/>";
        }
        TreeRoot tree;
        ASSERT_EQ(1, tree->SetTagString((strDoc + "</r>").c_str()));
        CVornTag1* r = tree->Item(0u);
        TreeRoot built;
        for (size_t c = 0; c < cases.size(); ++c) {
            CVornTag1* pBuilt = built->AddItem("e", VORNTAG_TAGMODE_TAG);
            for (size_t k = 0; k < cases[c].size(); ++k) {
                const std::string strName = NameOf(c, cases[c][k]);
                pBuilt->AddAttr(strName.c_str(), std::to_string(k).c_str());
            }
            CVornTag1* pLoaded = r->Item("e", c);
            ASSERT_NE(nullptr, pLoaded);
            EXPECT_EQ(AttrsOf(pBuilt), AttrsOf(pLoaded)) << "case " << c << " form " << nForm;
        }
    }
}

}  // namespace
