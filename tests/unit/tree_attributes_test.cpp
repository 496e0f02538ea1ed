// Attributes: order, replacement in place, the case rule (also on double-byte names), the
// batch SetAttr, removal and the results on a node without lists.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTree.h"

namespace {

// "name=value;..." in order, or "-" while the node has no lists.
std::string Attrs(CVornTag1* node) {
    // A count of -1 means no lists exist, while 0 means lists that were emptied; the latter gives
    // "" here, so "-" keeps the two states apart.
    int n = node->GetAttrCount();
    if (n < 0) return "-";
    std::string out;
    for (int i = 0; i < n; ++i) {
        CString name;
        CString value;
        // The result is ignored on purpose of format: an attribute with an empty name yields 0 and
        // two empty strings, so it prints as "=;" whatever value it holds.
        node->GetAttr(i, name, value);
        out += name.Str() + "=" + value.Str() + ";";
    }
    return out;
}

CStringArray Array(std::initializer_list<const char*> items) {
    CStringArray a;
    for (const char* p : items) a.Add(CString(p));
    return a;
}

// Counts the pairs that reach the node's own AddAttr.
class CountingNode : public CVornTag1 {
  public:
    // Counts calls, not attributes: a call that only replaces a value, or that is refused, adds
    // one as well.
    int nAddCalls = 0;
    int AddAttr(const char* pszName, const char* pszValue) override {
        ++nAddCalls;
        // The qualified call runs the base version; an unqualified one would call this override
        // again without end.
        return CVornTag1::AddAttr(pszName, pszValue);
    }
};

}  // namespace

TEST(TreeAttributes, NodeWithoutListsFindsNothing) {
    TreeRoot node;
    // Filled beforehand so that the checks below prove a failed read empties its outputs rather
    // than leaving them alone.
    CString name("stale");
    CString value("stale");
    EXPECT_EQ(-1, node->GetAttrCount());
    EXPECT_EQ(-1, node->GetAttrIndex("a"));
    EXPECT_EQ(0, node->GetAttr(0, name, value));
    EXPECT_EQ(CString(""), name);
    EXPECT_EQ(CString(""), value);
    value = "stale";
    EXPECT_EQ(0, node->GetAttr("a", value));
    EXPECT_EQ(CString(""), value);
    EXPECT_EQ(0, node->RemoveAttr("a"));
    // A null name is refused before any lists are made, so the count below is still -1.
    EXPECT_EQ(0, node->AddAttr(nullptr, "v"));
    EXPECT_EQ(-1, node->GetAttrCount());
}

TEST(TreeAttributes, AddKeepsFirstOrderAndReplacesInPlace) {
    TreeRoot node;
    EXPECT_EQ(1, node->AddAttr("a", "1"));
    EXPECT_EQ(1, node->AddAttr("b", "2"));
    EXPECT_EQ(1, node->AddAttr("c", nullptr));
    EXPECT_EQ(1, node->AddAttr("b", "3"));
    EXPECT_EQ(1, node->AddAttr("", "e"));  // an empty name is a name like any other
    // The second "b" changes the value at position 1 and moves nothing. The null value of "c"
    // reads back as empty, and the final "=;" is the empty name, whose value "e" shows only in a
    // lookup by name.
    EXPECT_EQ("a=1;b=3;c=;=;", Attrs(node.get()));
    EXPECT_EQ(1, node->GetAttrIndex("b"));
    EXPECT_EQ(3, node->GetAttrIndex(""));
    // Null does not stand for the empty name, which is present at position 3.
    EXPECT_EQ(-1, node->GetAttrIndex(nullptr));
    CString value;
    EXPECT_EQ(1, node->GetAttr("", value));
    EXPECT_EQ(CString("e"), value);
}

TEST(TreeAttributes, CaseRuleFollowsTheNodesFlag) {
    const struct {
        int bNoCase;
        const char* pszFirst;
        const char* pszSecond;
        const char* pszResult;
    } cases[] = {
        {1, "ID", "id", "ID=2;"},
        {0, "ID", "id", "ID=1;id=2;"},
        {1, "x\x83\x41y", "X\x83\x41Y", "x\x83\x41y=2;"},
        // A trail byte that is an ASCII letter is not a letter: ア and ヂ stay apart.
        {1, "\x83\x41", "\x83\x61", "\x83\x41=1;\x83\x61=2;"},
        {0, "\x83\x41", "\x83\x61", "\x83\x41=1;\x83\x61=2;"},
        {1, "a\x83\x61", "A\x83\x41", "a\x83\x61=1;A\x83\x41=2;"},
    };
    for (const auto& c : cases) {
        TreeRoot node("r", c.bNoCase);
        node->AddAttr(c.pszFirst, "1");
        node->AddAttr(c.pszSecond, "2");
        // On a replacement the first spelling stays and only the value changes, as in "ID=2;"
        // after adding "ID" and then "id".
        EXPECT_EQ(c.pszResult, Attrs(node.get())) << c.bNoCase << " " << c.pszFirst;
        CString value;
        EXPECT_EQ(1, node->GetAttr(c.pszSecond, value));
        EXPECT_EQ(CString("2"), value);
    }
}

TEST(TreeAttributes, SetAttrRefusesEmptyOrUnequalArrays) {
    TreeRoot node;
    CStringArray three = Array({"a", "b", "c"});
    CStringArray two = Array({"1", "2"});
    CStringArray none;
    EXPECT_EQ(0, node->SetAttr(three, two));
    EXPECT_EQ(0, node->SetAttr(none, none));
    EXPECT_EQ(0, node->SetAttr(none, two));
    EXPECT_EQ(-1, node->GetAttrCount());
}

TEST(TreeAttributes, SetAttrSkipsEmptyNamesAndKeepsTheOthers) {
    TreeRoot node;
    node->AddAttr("keep", "k");
    node->AddAttr("b", "old");
    CStringArray names = Array({"a", "", "b", "a"});
    CStringArray values = Array({"1", "skipped", "2", "3"});
    EXPECT_EQ(1, node->SetAttr(names, values));
    // "a" occurs twice in the batch: its first pair appends it behind "b" with 1, its second
    // replaces that with 3. "b" keeps its place from before the call.
    EXPECT_EQ("keep=k;b=2;a=3;", Attrs(node.get()));

    TreeRoot fresh;
    CStringArray empties = Array({"", ""});
    // The arrays are equal in length and not empty, so the call succeeds, yet with each name
    // skipped no lists are made.
    EXPECT_EQ(1, fresh->SetAttr(empties, empties));
    EXPECT_EQ(-1, fresh->GetAttrCount());
}

// SetAttr of a whole start tag in one pass gives what one AddAttr per pair gives, for small
// and for large attribute counts, with and without the case flag.
TEST(TreeAttributes, SetAttrOfManyMatchesOneAddAttrPerPair) {
    const char* stems[] = {"id", "ID", "Id", "\x83\x41", "\x83\x61", "x\x83\x61", "X\x83\x61", ""};
    for (int bNoCase = 0; bNoCase <= 1; ++bNoCase) {
        for (int nPairs : {6, 400}) {
            CStringArray names;
            CStringArray values;
            for (int i = 0; i < nPairs; ++i) {
                // 8 and 37 share no factor, so names first recur after 296 pairs: i = 296 gives
                // "id0" again, as i = 0 did. Six pairs thus hold no exact repeat, while 400 also
                // exercise replacement within the batch.
                names.Add(CString(stems[i % 8]) + CString(std::to_string(i % 37).c_str()));
                values.Add(CString(std::to_string(i).c_str()));
            }
            // The empty stem still gets a number (i = 7 gives "7"), so an empty name has to be put
            // in by hand.
            names[1] = "";  // skipped
            TreeRoot batch("r", bNoCase);
            TreeRoot single("r", bNoCase);
            for (CVornTag1* n : {batch.get(), single.get()}) {
                // With folding, the batch's "id0" replaces this entry in place; without it, "id0"
                // is appended. "zz" matches no batch name and must survive untouched.
                n->AddAttr("ID0", "pre");
                n->AddAttr("zz", "pre");
            }
            ASSERT_EQ(1, batch->SetAttr(names, values));
            for (int i = 0; i < nPairs; ++i) {
                // AddAttr stores an empty name where SetAttr skips it, so the loop must leave it
                // out for the two nodes to match.
                if (!names[i].IsEmpty()) single->AddAttr(names[i], values[i]);
            }
            EXPECT_EQ(Attrs(single.get()), Attrs(batch.get())) << bNoCase << " " << nPairs;
        }
    }
}

TEST(TreeAttributes, SetAttrGoesThroughTheNodesOwnAddAttr) {
    CountingNode* node = new CountingNode;
    node->Initialize("r", VORNTAG_TAGMODE_TAG, 0);
    CStringArray names;
    CStringArray values;
    for (int i = 0; i < 40; ++i) {
        names.Add(i == 3 ? CString("") : CString(std::to_string(i).c_str()));
        values.Add(CString("v"));
    }
    EXPECT_EQ(1, node->SetAttr(names, values));
    // 40 pairs less the empty name at i = 3; the other names are distinct, so calls and attributes
    // both come to 39.
    EXPECT_EQ(39, node->nAddCalls);
    EXPECT_EQ(39, node->GetAttrCount());
    // No TreeRoot holds this node, so the test gives it up itself; the checks above are EXPECTs,
    // which let a failing run get here too.
    node->Release();
}

TEST(TreeAttributes, RemoveShiftsLaterOnesAndEmptiedListsStay) {
    TreeRoot node("r", 1);
    node->AddAttr("a", "1");
    node->AddAttr("b", "2");
    node->AddAttr("c", "3");
    EXPECT_EQ(0, node->RemoveAttr("d"));
    EXPECT_EQ(1, node->RemoveAttr("B"));
    EXPECT_EQ("a=1;c=3;", Attrs(node.get()));
    // "c" moved from position 2 to 1 when "b" left, so positions read before a removal may be
    // stale after it.
    EXPECT_EQ(1, node->GetAttrIndex("c"));
    EXPECT_EQ(1, node->RemoveAttr("a"));
    EXPECT_EQ(1, node->RemoveAttr("c"));
    EXPECT_EQ(0, node->GetAttrCount());
    CString name;
    CString value;
    EXPECT_EQ(0, node->GetAttr(0, name, value));
    EXPECT_EQ(-1, node->GetAttrIndex("a"));
}

TEST(TreeAttributes, GetAttrByPositionRefusesOutOfRangeAndEmptyNames) {
    TreeRoot node;
    node->AddAttr("a", "1");
    node->AddAttr("", "hidden");
    CString name;
    CString value;
    EXPECT_EQ(1, node->GetAttr(0, name, value));
    EXPECT_EQ(CString("a"), name);
    EXPECT_EQ(CString("1"), value);
    // The nameless attribute occupies position 1 and is counted, but a read by position reports it
    // like a missing one.
    EXPECT_EQ(0, node->GetAttr(1, name, value));
    EXPECT_EQ(CString(""), name);
    EXPECT_EQ(CString(""), value);
    // Below the first position, exactly the count, and far past the end.
    for (int nIndex : {-1, 2, 1000}) {
        name = "stale";
        value = "stale";
        EXPECT_EQ(0, node->GetAttr(nIndex, name, value)) << nIndex;
        EXPECT_EQ(CString(""), name);
        EXPECT_EQ(CString(""), value);
    }
}

TEST(TreeAttributes, LookupNameMayBeTheOutputString) {
    TreeRoot node;
    node->AddAttr("key", "found");
    CString value("key");
    // The name points into the string that receives the value, so the lookup has to be finished
    // before the output is cleared or written; otherwise "key" would be gone before it was
    // compared.
    EXPECT_EQ(1, node->GetAttr(value.GetString(), value));
    EXPECT_EQ(CString("found"), value);
}
