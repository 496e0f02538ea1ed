// Subtree copy: structure, kinds, values and attributes at every level, the destination's
// name index, copies that overlap their source, per-level dispatch and very deep trees.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "TestTree.h"
#include "tree/TagTree.h"

namespace {

// A node's name and value as stored, which a client cannot read off the node itself.
class CopyProbe : public CVornTag1 {
  public:
    // Naming the member through CopyProbe satisfies the protected-access check, yet the pointer
    // has type CString CVornTag1::*, so it applies to any node and no cast to CopyProbe is needed.
    static const CString& Name(CVornTag1& n) { return n.*(&CopyProbe::m_strName); }
    static const CString& Value(CVornTag1& n) { return n.*(&CopyProbe::m_strValue); }
};

// name (with "?" for a declaration), "=value", "[k=v,...]" when the node has attribute lists,
// "{children}".
std::string Dump(CVornTag1* n) {
    // Recurses once per level, so it suits only shallow trees; the deep tests walk with
    // ExpectChain instead.
    std::string out =
        (n->GetTagMode() == VORNTAG_TAGMODE_DECL ? "?" : "") + CopyProbe::Name(*n).Str();
    // An empty value prints nothing, so a cleared value and one that was never set look the same
    // in a dump.
    if (!CopyProbe::Value(*n).IsEmpty()) out += "=" + CopyProbe::Value(*n).Str();
    // The count is negative for a node without attribute lists, so lists that exist but are empty
    // would show as "[]" and differ from no lists at all.
    if (n->GetAttrCount() >= 0) {
        out += "[";
        for (int i = 0; i < n->GetAttrCount(); ++i) {
            CString name;
            CString value;
            n->GetAttr(i, name, value);
            out += (i ? "," : "") + name.Str() + "=" + value.Str();
        }
        out += "]";
    }
    if (n->GetItemCount() > 0) {
        out += "{";
        for (unsigned int i = 0; i < n->GetItemCount(); ++i) {
            out += (i ? " " : "") + Dump(n->Item(i));
        }
        out += "}";
    }
    return out;
}

// Checks this node's name index first, then goes down into the children and stops at the first
// level that disagrees.
bool IndexesAgree(CVornTag1* n) {
    if (!CVornTagTree::CheckIndex(*n)) return false;
    for (unsigned int i = 0; i < n->GetItemCount(); ++i) {
        if (!IndexesAgree(n->Item(i))) return false;
    }
    return true;
}

CVornTag1* Add(CVornTag1* parent, const char* pszName, const char* pszValue = nullptr,
               VORNTAG_TAGMODE eMode = VORNTAG_TAGMODE_TAG) {
    CVornTag1* c = parent->AddItem(pszName, eMode);
    // The value goes in by position, which relies on AddItem having appended the new child last.
    if (pszValue) parent->SetItemValue(parent->GetItemCount() - 1, pszValue);
    return c;
}

// Three levels below the top, with a declaration, values and attributes.
const char kSourceDump[] =
    "top=T[s=1]{?xml[version=1.0] a=1[k=a] b[k=b]{c=3[k=c,j=2]{e=5[k=e]} d}}";

// The order of the calls here fixes the order in kSourceDump, so a change to one needs the same
// change to the other.
CVornTag1* BuildSource(CVornTag1* holder) {
    CVornTag1* top = Add(holder, "top", "T");
    top->AddAttr("s", "1");
    Add(top, "xml", nullptr, VORNTAG_TAGMODE_DECL)->AddAttr("version", "1.0");
    Add(top, "a", "1")->AddAttr("k", "a");
    CVornTag1* b = Add(top, "b");
    b->AddAttr("k", "b");
    CVornTag1* c = Add(b, "c", "3");
    c->AddAttr("k", "c");
    c->AddAttr("j", "2");
    Add(c, "e", "5")->AddAttr("k", "e");
    Add(b, "d");
    return top;
}

class TreeCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        src = BuildSource(srcHolder.get());
        // Checked before any copy, so a mistake in the tree or its dump ends the test here and is
        // not taken for a copy error.
        ASSERT_EQ(kSourceDump, Dump(src));
        // dest gets a parent of its own so that tests can see whether a rename by the copy also
        // reaches the parent's index.
        dest = Add(destHolder.get(), "dest", "D");
    }
    TreeRoot srcHolder{"sh"};
    TreeRoot destHolder{"dh"};
    CVornTag1* src = nullptr;
    CVornTag1* dest = nullptr;
};

// Logs each level that reaches the dispatcher's TagCopy and copies none below "skip".
class DispatchingNode : public CVornTag1 {
  public:
    std::vector<std::string> log;

  protected:
    void TagCopy(CVornTag1* pDest, CVornTag1* pSrc, int bWithAttributes) override {
        // Logged before the check for "skip", so the skipped level itself appears in the log while
        // its children do not.
        log.push_back(CopyProbe::Name(*pSrc).Str());
        if (CopyProbe::Name(*pSrc) == "skip") return;
        CVornTag1::TagCopy(pDest, pSrc, bWithAttributes);
    }
};

// Runs out of memory once its own AddItem or AddAttr has been called the allowed times.
class FailingNode : public CVornTag1 {
  public:
    int nItemsAllowed = 1000;
    int nAttrsAllowed = 1000;
    CVornTag1* AddItem(const char* pszName, VORNTAG_TAGMODE eMode) override {
        // The old count is tested, so an allowance of 2 lets two calls through and the third
        // throws; 0 makes the first call throw.
        if (nItemsAllowed-- <= 0) throw std::bad_alloc();
        return CVornTag1::AddItem(pszName, eMode);
    }
    int AddAttr(const char* pszName, const char* pszValue) override {
        if (nAttrsAllowed-- <= 0) throw std::bad_alloc();
        return CVornTag1::AddAttr(pszName, pszValue);
    }
};

}  // namespace

TEST_F(TreeCopy, ThreeLevelTreeIntoAFreshNode) {
    TreeRoot fresh("fresh");
    fresh->TagCopy(src, 1);
    EXPECT_EQ(kSourceDump, Dump(fresh.get()));
    EXPECT_TRUE(IndexesAgree(fresh.get()));
    EXPECT_EQ(kSourceDump, Dump(src));
    // The copies are nodes of the destination's tree.
    ASSERT_EQ(1, fresh->SetTrimMode(VNBP_TRIM_NONE));
    CVornTag1* c = fresh->Item("b", 0)->Item("c", 0);
    ASSERT_NE(nullptr, c);
    // This node is "e", three levels down. It shows the mode set on the new root after the copy,
    // while the source still has its own, so the two trees share no settings.
    EXPECT_EQ(VNBP_TRIM_NONE, c->Item(0u)->GetTrimMode());
    EXPECT_EQ(VNBP_TRIM_BOTH, src->GetTrimMode());
}

TEST_F(TreeCopy, WithoutAttributesNoneIsCopiedAndTheDestinationsStay) {
    dest->AddAttr("own", "o");
    dest->TagCopy(src, 0);
    // The copied children show no brackets, so they got no attribute lists, not even empty ones.
    EXPECT_EQ("top=T[own=o]{?xml a=1 b{c=3{e=5} d}}", Dump(dest));
}

TEST_F(TreeCopy, IntoANodeWithChildrenAppendsAfterThem) {
    Add(dest, "x", "X");
    Add(dest, "b", "own");
    dest->AddAttr("k", "mine");
    dest->AddAttr("s", "old");
    dest->TagCopy(src, 1);
    // "s" is already there, so it takes the new value in its old place after "k" and is not added
    // a second time.
    EXPECT_EQ(
        "top=T[k=mine,s=1]{x=X b=own ?xml[version=1.0] a=1[k=a] b[k=b]{c=3[k=c,j=2]{e=5[k=e]} "
        "d}}",
        Dump(dest));
    EXPECT_EQ(2u, dest->GetItemMapArrayCount("b"));
    // The copies follow x and the existing b: ?xml is at 2, a at 3 and the copied b at 4, which
    // makes it the second match for the name.
    EXPECT_EQ(dest->Item(4u), dest->Item("b", 1));
    EXPECT_TRUE(IndexesAgree(destHolder.get()));
}

TEST_F(TreeCopy, RenamedDestinationIsFoundByItsNewNameInItsParent) {
    Add(destHolder.get(), "dest2");
    dest->TagCopy(src, 1);
    EXPECT_EQ(dest, destHolder->Item("top", 0));
    EXPECT_EQ(nullptr, destHolder->Item("dest", 0));
    EXPECT_EQ(CString("top"), destHolder->GetItemName(0));
    EXPECT_TRUE(IndexesAgree(destHolder.get()));
    EXPECT_EQ(1, destHolder->DeleteItem(0u));
    EXPECT_EQ(0u, destHolder->GetItemMapArrayCount("top"));
    // Only dest2 is left. dest pointed at the deleted child and must not be used from here on.
    EXPECT_EQ(1u, destHolder->GetItemCount());
}

TEST_F(TreeCopy, EmptySourceChangesOnlyNameAndValue) {
    CVornTag1* empty = Add(srcHolder.get(), "empty", "E");
    Add(dest, "x");
    dest->AddAttr("k", "v");
    dest->TagCopy(empty, 1);
    EXPECT_EQ("empty=E[k=v]{x}", Dump(dest));
    dest->TagCopy(nullptr, 1);
    // A null source leaves everything alone, including the name and value.
    EXPECT_EQ("empty=E[k=v]{x}", Dump(dest));
}

TEST_F(TreeCopy, DestinationsCaseFlagRulesTheCopies) {
    // A case-insensitive source into a case-sensitive tree: names keep their case and
    // lookups in the copy are exact.
    TreeRoot folded("F", 1);
    Add(folded.get(), "Item", "1");
    Add(folded.get(), "ITEM", "2");
    TreeRoot exact("e", 0);
    exact->TagCopy(folded.get(), 1);
    EXPECT_EQ("F{Item=1 ITEM=2}", Dump(exact.get()));
    EXPECT_EQ(nullptr, exact->Item("item", 0));
    // Only the exact spelling is counted; an index carried over from the source would have put
    // both children under one key.
    EXPECT_EQ(1u, exact->GetItemMapArrayCount("ITEM"));

    // The other way: attribute names that differ by case become one; double-byte names
    // whose trail bytes differ by case stay two.
    TreeRoot sensitive("s", 0);
    CVornTag1* child = Add(sensitive.get(), "c");
    child->AddAttr("id", "1");
    child->AddAttr("ID", "2");
    // The trail bytes 0x41 and 0x61 are also the codes of "A" and "a", so folding byte by byte
    // would wrongly merge these two names.
    child->AddAttr("\x83\x41", "3");
    child->AddAttr("\x83\x61", "4");
    TreeRoot insensitive("i", 1);
    insensitive->TagCopy(sensitive.get(), 1);
    // The first spelling and position stay and the last value wins: "id" with 1, then "ID" with 2,
    // gives id=2.
    EXPECT_EQ("s{c[id=2,\x83\x41=3,\x83\x61=4]}", Dump(insensitive.get()));
    EXPECT_EQ(insensitive->Item(0u), insensitive->Item("C", 0));
}

TEST_F(TreeCopy, CopyIntoItselfEndsWithTheSourceAsItStood) {
    src->TagCopy(src, 1);
    // Three children become six. The children being appended must not count as source, or the copy
    // would feed on its own output.
    EXPECT_EQ(
        "top=T[s=1]{?xml[version=1.0] a=1[k=a] b[k=b]{c=3[k=c,j=2]{e=5[k=e]} d} "
        "?xml[version=1.0] a=1[k=a] b[k=b]{c=3[k=c,j=2]{e=5[k=e]} d}}",
        Dump(src));
    EXPECT_TRUE(IndexesAgree(srcHolder.get()));
}

TEST_F(TreeCopy, CopyIntoADescendantEndsWithTheSourceAsItStood) {
    CVornTag1* e = src->Item("b", 0)->Item("c", 0)->Item("e", 0);
    ASSERT_NE(nullptr, e);
    e->TagCopy(src, 0);
    // The copy inside e still holds the old e=5 without children, although e itself has become
    // "top" by then. Its k=e stays because attributes were not asked for.
    EXPECT_EQ(
        "top=T[s=1]{?xml[version=1.0] a=1[k=a] b[k=b]{c=3[k=c,j=2]{"
        "top=T[k=e]{?xml a=1 b{c=3{e=5} d}}"
        "} d}}",
        Dump(src));
    CVornTag1* c = src->Item("b", 0)->Item("c", 0);
    EXPECT_EQ(e, c->Item("top", 0));
    EXPECT_EQ(nullptr, c->Item("e", 0));
    EXPECT_TRUE(IndexesAgree(srcHolder.get()));
}

TEST_F(TreeCopy, CopyIntoAnAncestorTakesTheSubtreeOnce) {
    CVornTag1* b = src->Item("b", 0);
    src->TagCopy(b, 1);
    // b has no value, so the old "T" is cleared. b remains in place as a child, and only its
    // children c and d are appended.
    EXPECT_EQ(
        "b[s=1,k=b]{?xml[version=1.0] a=1[k=a] b[k=b]{c=3[k=c,j=2]{e=5[k=e]} d} "
        "c=3[k=c,j=2]{e=5[k=e]} d}",
        Dump(src));
    EXPECT_TRUE(IndexesAgree(srcHolder.get()));
}

TEST_F(TreeCopy, EachLevelGoesThroughTheDispatchersTagCopy) {
    CVornTag1* skip = Add(src->Item("a", 0), "skip", "S");
    Add(skip, "hidden");
    DispatchingNode* node = new DispatchingNode;
    node->Initialize("n", VORNTAG_TAGMODE_TAG, 0);
    // DispatchingNode declares the three-argument TagCopy, which hides the two-argument one, so
    // the call has to go through the base type.
    CVornTag1* base = node;
    base->TagCopy(src, 1);
    // The order is depth first, a node before its children. "hidden" is absent because nothing
    // below "skip" is visited.
    EXPECT_EQ((std::vector<std::string>{"top", "xml", "a", "skip", "b", "c", "e", "d"}), node->log);
    // The skipped level was added but not filled.
    EXPECT_EQ("top=T[s=1]{?xml[version=1.0] a=1[k=a]{skip} b[k=b]{c=3[k=c,j=2]{e=5[k=e]} d}}",
              Dump(node));
    node->Release();
}

TEST_F(TreeCopy, ManyAttributesGiveWhatOneAddAttrEachGives) {
    CVornTag1* many = Add(srcHolder.get(), "many");
    for (int i = 0; i < 300; ++i) {
        // 121 is odd, so names come back in the other case and then exactly: 7 gives n7, 128 gives
        // N7 and 249 gives n7 again.
        std::string name = (i % 2 ? "n" : "N") + std::to_string(i % 121);
        many->AddAttr(name.c_str(), std::to_string(i).c_str());
    }
    many->AddAttr("", "lost");
    for (int bNoCase = 0; bNoCase <= 1; ++bNoCase) {
        TreeRoot copied("r", bNoCase);
        // Already named "many" because the copy renames its destination, and the dumps compare
        // names too.
        TreeRoot expected("many", bNoCase);
        for (CVornTag1* n : {copied.get(), expected.get()}) {
            // "n7" collides with a copied name and "other" does not, so both overwriting and
            // keeping are covered.
            n->AddAttr("n7", "pre");
            n->AddAttr("other", "pre");
        }
        for (int j = 0; j < many->GetAttrCount(); ++j) {
            CString name;
            CString value;
            many->GetAttr(j, name, value);
            expected->AddAttr(name, value);
        }
        copied->TagCopy(many, 1);
        EXPECT_EQ(Dump(expected.get()), Dump(copied.get())) << bNoCase;
    }
}

TEST_F(TreeCopy, RunningOutOfMemoryLeavesTheDestinationAsItWas) {
    // With "s" and "t" the source has two attributes and three children. Allowances of 0 to 2
    // items thus stop at the first, second or third child, and 0 or 1 attributes at the first or
    // second; 9 never runs out.
    src->AddAttr("t", "2");
    const struct {
        int nItems;
        int nAttrs;
        bool bOwnAttrs;
    } cases[] = {{0, 9, true}, {1, 9, true}, {2, 9, true},
                 {9, 0, true}, {9, 1, true}, {9, 1, false}};
    for (const auto& c : cases) {
        FailingNode* node = new FailingNode;
        node->Initialize("n", VORNTAG_TAGMODE_TAG, 0);
        Add(node, "x", "X")->AddAttr("k", "v");
        // With an own "s", the copy may have overwritten "old" before "t" throws, and that must be
        // undone. Without it, the node must end with no attribute lists again.
        if (c.bOwnAttrs) node->AddAttr("s", "old");
        const std::string before = Dump(node);
        // Set only after the node is built, since building it also uses up the allowances.
        node->nItemsAllowed = c.nItems;
        node->nAttrsAllowed = c.nAttrs;
        CVornTag1* base = node;
        EXPECT_THROW(base->TagCopy(src, 1), std::bad_alloc);
        EXPECT_EQ(before, Dump(node)) << c.nItems << " " << c.nAttrs;
        EXPECT_EQ(1, CVornTagTree::CheckIndex(*node));
        node->Release();
    }
}

namespace {

const int kDeepTree = 100000;

// A chain d0 (the root) to d99999, with an attribute on every thousandth node.
void BuildChain(CVornTag1* root) {
    // Continues from the node just added, so building the chain takes one step per level.
    CVornTag1* n = root;
    for (int i = 1; i < kDeepTree; ++i) {
        n = n->AddItem(("d" + std::to_string(i)).c_str(), VORNTAG_TAGMODE_TAG);
        if (i % 1000 == 0) n->AddAttr("at", std::to_string(i).c_str());
    }
}

// The chain from dn down to the last level.
void ExpectChain(CVornTag1* p, int n) {
    // A loop, because a call per level could exhaust the stack at this depth.
    for (;; ++n) {
        ASSERT_EQ("d" + std::to_string(n), CopyProbe::Name(*p).Str());
        // n > 0 is needed because 0 % 1000 is also 0, yet the root d0 gets no attribute.
        ASSERT_EQ(n > 0 && n % 1000 == 0 ? 1 : -1, p->GetAttrCount()) << n;
        if (p->GetItemCount() == 0) break;
        p = p->Item(0u);
    }
    // The loop ends at the first childless node, so a chain cut short or grown too long shows up
    // here.
    EXPECT_EQ(kDeepTree - 1, n);
}

}  // namespace

TEST(TreeCopyDeep, VeryDeepTreeCopiesWithoutRecursion) {
    TreeRoot src("d0");
    BuildChain(src.get());
    TreeRoot dest("x");
    dest->TagCopy(src.get(), 1);
    // Starts at 0 because the copy has renamed the root from "x" to "d0".
    ExpectChain(dest.get(), 0);
}

TEST(TreeCopyDeep, VeryDeepTreeCopiesIntoItself) {
    TreeRoot src("d0");
    BuildChain(src.get());
    src->TagCopy(src.get(), 1);
    // The root had one child, d1, and gains one copy of it. Both chains must end at d99999, so the
    // copy did not take in its own output.
    ASSERT_EQ(2u, src->GetItemCount());
    ExpectChain(src->Item(0u), 1);
    ExpectChain(src->Item(1u), 1);
}
