// The name index through its stages (names of few children looked through, a short key
// table, a hash table), checked against a plain model under adds, deletions, renames and case
// flag changes; the single-name lists of very wide nodes; nodes cleared from the front and
// churned, and the children's orders running out; a loaded tree, whose indexes stand in the
// load's text blocks, edited as a tree built by calls. The model's key form is its own, not the
// library's upper-casing.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/EditModel.h"
#include "TestTree.h"
#include "frame/TextBlock.h"
#include "tree/ItemIndex.h"
#include "tree/TagTree.h"

namespace {

struct Model {
    int bNoCase = 0;
    std::vector<std::pair<std::string, CVornTag1*>> children;

    // The tests run in the default system code page, CP932.
    std::string Key(const std::string& s) const { return fuzz::KeyForm(s, bNoCase, false); }
    std::vector<size_t> Hits(const std::string& strKey) const {
        std::vector<size_t> hits;
        for (size_t i = 0; i < children.size(); ++i)
            if (Key(children[i].first) == strKey) hits.push_back(i);
        return hits;
    }
};

// Every lookup of every name in names, and the counts, agree with the model.
void ExpectAgrees(CVornTag1* root, const Model& m, const std::vector<std::string>& names) {
    ASSERT_EQ(1, CVornTagTree::CheckIndex(*root));
    ASSERT_EQ(m.children.size(), root->GetItemCount());
    std::map<std::string, std::vector<CVornTag1*>> byKey;
    for (size_t i = 0; i < m.children.size(); ++i) {
        ASSERT_EQ(m.children[i].second, root->Item(static_cast<unsigned int>(i))) << i;
        byKey[m.Key(m.children[i].first)].push_back(m.children[i].second);
    }
    ASSERT_EQ(byKey.size(), root->GetItemMapCount());
    for (const std::string& name : names) {
        auto it = byKey.find(m.Key(name));
        size_t n = it == byKey.end() ? 0 : it->second.size();
        ASSERT_EQ(n, root->GetItemMapArrayCount(name.c_str())) << name;
        for (size_t k = 0; k < n; ++k)
            ASSERT_EQ(it->second[k], root->Item(name.c_str(), static_cast<unsigned int>(k)));
        ASSERT_EQ(nullptr, root->Item(name.c_str(), static_cast<unsigned int>(n))) << name;
    }
}

std::vector<std::string> ManyNames(size_t n) {
    std::vector<std::string> names = {"", "a", "A", "\x83\x61", "\x83\x41", "a\x83\x61"};
    for (size_t i = 0; names.size() < n; ++i) {
        names.push_back("name" + std::to_string(i));
        names.push_back("NAME" + std::to_string(i));  // one key with the above when folding
    }
    names.resize(n);
    return names;
}

// Random operations on root's children, checked against the model: adds, deletions by
// position and by name, renames and case flag changes. Growing and shrinking phases of 500
// steps swing the child count up to several hundred and back.
void RunSteps(CVornTag1* root, Model& m, const std::vector<std::string>& names, std::mt19937& rng,
              int nSteps) {
    const int bNoCase = m.bNoCase;
    for (int step = 0; step < nSteps; ++step) {
        bool bGrowing = (step / 500) % 2 == 0;
        unsigned int op = rng() % 100;
        if (m.children.empty() || op < (bGrowing ? 60u : 25u)) {
            const std::string& name = names[rng() % names.size()];
            CVornTag1* c = root->AddItem(name.c_str(), VORNTAG_TAGMODE_TAG);
            ASSERT_NE(nullptr, c);
            m.children.emplace_back(name, c);
        } else if (op < 70) {
            unsigned int pos = rng() % (m.children.size() + 1);
            int r = root->DeleteItem(pos);
            ASSERT_EQ(pos < m.children.size() ? 1 : 0, r);
            if (r) m.children.erase(m.children.begin() + pos);
        } else if (op < 88) {
            std::string k = m.Key(names[rng() % names.size()]);
            std::vector<size_t> hits = m.Hits(k);
            unsigned int occ = rng() % (hits.size() + 1);
            int r = root->DeleteItem(k.c_str(), occ);
            ASSERT_EQ(occ < hits.size() ? 1 : 0, r);
            if (r) m.children.erase(m.children.begin() + hits[occ]);
        } else if (op < 99) {
            size_t i = rng() % m.children.size();
            const std::string& name = names[rng() % names.size()];
            m.children[i].second->Initialize(name.c_str(), VORNTAG_TAGMODE_TAG, bNoCase);
            m.children[i].first = name;
        } else {
            m.bNoCase = !m.bNoCase;
            root->Initialize(nullptr, VORNTAG_TAGMODE_TAG, m.bNoCase);
        }
        ASSERT_EQ(1, CVornTagTree::CheckIndex(*root)) << "step " << step;
        if (step % 97 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root, m, names)) << step;
        }
    }
    ExpectAgrees(root, m, names);
}

// Every stage is reached, left behind and worked on from a small and a large size.
void RunRandomModel(unsigned int nSeed, int bNoCase, size_t nNames, unsigned int nHashSize) {
    TreeRoot root("r", bNoCase);
    if (nHashSize) root->SetItemHashSize(nHashSize);
    Model m;
    m.bNoCase = bNoCase;
    std::vector<std::string> names = ManyNames(nNames);
    std::mt19937 rng(nSeed);
    RunSteps(root.get(), m, names, rng, 4000);
}

}  // namespace

TEST(TreeChildIndex, RandomOperationsThroughEveryStage) {
    struct Case {
        int bNoCase;
        size_t nNames;
        unsigned int nHashSize;
    } cases[] = {
        {0, 7, 0},      // few keys: the child scan and the short key table
        {1, 7, 0},      // folding keeps keys from the first child
        {0, 60, 0},     // the hash table, grown and shrunk
        {1, 60, 0},     // the hash table with folded keys
        {0, 300, 5},    // many keys, a small hint
        {0, 40, 4096},  // a hint far above the key count
    };
    unsigned int nSeed = 77;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "nocase " << c.bNoCase << " names " << c.nNames << " hint " << c.nHashSize);
        ASSERT_NO_FATAL_FAILURE(RunRandomModel(nSeed++, c.bNoCase, c.nNames, c.nHashSize));
    }
}

// A loaded element takes its children in one step, with their index in one allocation of
// their exact size; edits after the load move them to the heap. Every edit gives what it
// gives on children added one by one, from each size around the stages' limits and a wide
// element.
TEST(TreeChildIndex, ALoadedParentsChildrenTakeEveryEdit) {
    const std::vector<std::string> names = {"c", "C", "d", "e0", "E0", "f", "g", "h", "i", "j"};
    unsigned int nSeed = 5;
    for (int bNoCase : {0, 1}) {
        for (size_t n : {1u, 2u, 8u, 9u, 40u, 1500u}) {
            SCOPED_TRACE(testing::Message() << "nocase " << bNoCase << " children " << n);
            TreeRoot root("", bNoCase);
            Model m;
            m.bNoCase = bNoCase;
            std::string strDoc = "<p>";
            for (size_t i = 0; i < n; ++i) strDoc += "<" + names[(i * 7) % names.size()] + "/>";
            ASSERT_EQ(1, root->SetTagString((strDoc + "</p>").c_str()));
            CVornTag1* p = root->Item(0u);
            for (size_t i = 0; i < n; ++i)
                m.children.emplace_back(names[(i * 7) % names.size()],
                                        p->Item(static_cast<unsigned int>(i)));
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(p, CVornTagTree::Parent(*m.children[i].second));
            ASSERT_NO_FATAL_FAILURE(ExpectAgrees(p, m, names));
            std::mt19937 rng(nSeed++);
            ASSERT_NO_FATAL_FAILURE(RunSteps(p, m, names, rng, 700));
        }
    }
}

// A load gives every element's children their positions as their orders, at every depth and
// behind siblings that had children of their own, so that a child's position is found at once.
TEST(TreeChildIndex, ALoadedTreesChildrenHaveTheirPositionsAsOrders) {
    std::string strDoc = "<r><a><b/><b><c/><c>t</c></b><d/></a><e/>";
    for (int i = 0; i < 12; ++i) strDoc += i % 3 ? "<f/>" : "<f><g/><g/></f>";
    strDoc += "<h>x</h></r>";
    TreeRoot root;
    ASSERT_EQ(1, root->SetTagString(strDoc.c_str()));
    std::vector<CVornTag1*> pending = {root.get()};
    size_t nChecked = 0;
    while (!pending.empty()) {
        CVornTag1* p = pending.back();
        pending.pop_back();
        for (unsigned int i = 0; i < p->GetItemCount(); ++i) {
            CVornTag1* c = p->Item(i);
            ASSERT_EQ(i, CVornTagTree::Order(*c)) << p->GetItemName(i).Str() << " at " << i;
            pending.push_back(c);
            ++nChecked;
        }
    }
    EXPECT_EQ(29u, nChecked);
}

// Each stage begins one child or one key past the last count of the one before it.
TEST(TreeChildIndex, StagesBeginPastTheirLimits) {
    const size_t kChildren = CVornItemIndex::kScanChildren;
    const size_t kKeys = CVornItemKeys::kScanKeys;
    struct Case {
        size_t nChildren;
        size_t nKeys;
    } cases[] = {{kChildren, kChildren}, {kChildren + 1, 1},         {kChildren + 1, kChildren + 1},
                 {2 * kChildren, kKeys}, {2 * kChildren, kKeys + 1}, {200, 150}};
    for (const Case& c : cases) {
        for (bool bFromFront : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.nChildren << " children, " << c.nKeys << " keys, deleting from the "
                         << (bFromFront ? "front" : "back"));
            TreeRoot root;
            Model m;
            std::vector<std::string> names;
            for (size_t k = 0; k < c.nKeys; ++k) names.push_back("k" + std::to_string(k));
            for (size_t i = 0; i < c.nChildren; ++i) {
                const std::string& name = names[i % c.nKeys];
                m.children.emplace_back(name, root->AddItem(name.c_str(), VORNTAG_TAGMODE_TAG));
            }
            ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names));
            while (!m.children.empty()) {
                size_t pos = bFromFront ? 0 : m.children.size() - 1;
                ASSERT_EQ(1, root->DeleteItem(static_cast<unsigned int>(pos)));
                m.children.erase(m.children.begin() + static_cast<std::ptrdiff_t>(pos));
                ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names));
            }
            EXPECT_EQ(0u, root->GetItemMapCount());
        }
    }
}

// Keys removed in random order from a large table: the others stay reachable however the
// table's probe runs were laid out.
TEST(TreeChildIndex, HashTableKeepsKeysReachableAsOthersLeave) {
    TreeRoot root;
    const unsigned int kKeys = 1500;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < kKeys; ++i) names.push_back("key" + std::to_string(i * 7919));
    for (const std::string& name : names) root->AddItem(name.c_str(), VORNTAG_TAGMODE_TAG);
    std::mt19937 rng(5);
    std::vector<std::string> left = names;
    while (!left.empty()) {
        size_t i = rng() % left.size();
        ASSERT_EQ(1, root->DeleteItem(left[i].c_str(), 0)) << left[i];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
        ASSERT_EQ(1, CVornTagTree::CheckIndex(*root.get())) << left.size();
        if (left.size() % 100 == 0) {
            for (const std::string& name : left)
                ASSERT_NE(nullptr, root->Item(name.c_str(), 0)) << name;
        }
    }
    EXPECT_EQ(0u, root->GetItemCount());
}

// A wide node whose children share one name, as a document of records: lookups and deletions
// at the ends and in the middle keep positions and occurrences in step.
TEST(TreeChildIndex, WideNodeOfOneName) {
    TreeRoot root;
    const unsigned int kCount = 100000;
    std::vector<CVornTag1*> nodes;
    for (unsigned int i = 0; i < kCount; ++i)
        nodes.push_back(root->AddItem("record", VORNTAG_TAGMODE_TAG));
    root->AddItem("other", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(nodes[kCount - 1], root->Item("record", kCount - 1));
    EXPECT_EQ(nodes[1234], root->Item(1234u));
    EXPECT_EQ(1, root->DeleteItem(kCount));  // "other", the last child
    EXPECT_EQ(1, root->DeleteItem(kCount - 1));
    EXPECT_EQ(1, root->DeleteItem(50000u));
    EXPECT_EQ(1, root->DeleteItem(0u));
    nodes.erase(nodes.begin() + (kCount - 1));
    nodes.erase(nodes.begin() + 50000);
    nodes.erase(nodes.begin());
    ASSERT_EQ(nodes.size(), root->GetItemCount());
    EXPECT_EQ(1u, root->GetItemMapCount());
    for (size_t i = 0; i < nodes.size(); i += 997) {
        EXPECT_EQ(nodes[i], root->Item(static_cast<unsigned int>(i)));
        EXPECT_EQ(nodes[i], root->Item("record", static_cast<unsigned int>(i)));
    }
    // A child renamed in the middle moves to a key of its own and back.
    nodes[777]->Initialize("moved", VORNTAG_TAGMODE_TAG, 0);
    EXPECT_EQ(nodes[777], root->Item("moved", 0));
    EXPECT_EQ(nodes[778], root->Item("record", 777));
    nodes[777]->Initialize("record", VORNTAG_TAGMODE_TAG, 0);
    EXPECT_EQ(nodes[777], root->Item("record", 777));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
    for (unsigned int i = root->GetItemCount(); i-- > 0;) ASSERT_EQ(1, root->DeleteItem(i));
    EXPECT_EQ(0u, root->GetItemMapCount());
}

// Children cleared from the front, by position and by name with occurrence 0, with adds in
// between (the churn of a queue): every lookup agrees with the model throughout, for names
// shared by many children and names of their own, with and without case folding.
TEST(TreeChildIndex, ClearingFromTheFrontAgreesWithTheModel) {
    for (int bNoCase : {0, 1}) {
        for (bool bByName : {false, true}) {
            SCOPED_TRACE(testing::Message() << "nocase " << bNoCase << " by name " << bByName);
            TreeRoot root("r", bNoCase);
            Model m;
            m.bNoCase = bNoCase;
            std::vector<std::string> names = {"row", "ROW", "Row", "x\x83\x61", "x\x83\x41"};
            for (int i = 0; i < 40; ++i) names.push_back("own" + std::to_string(i));
            std::mt19937 rng(11 + bNoCase);
            auto add = [&](size_t n) {
                for (size_t i = 0; i < n; ++i) {
                    const std::string& name = names[rng() % names.size()];
                    m.children.emplace_back(name, root->AddItem(name.c_str(), VORNTAG_TAGMODE_TAG));
                }
            };
            add(3000);
            size_t nStep = 0;
            while (!m.children.empty()) {
                if (bByName) {
                    // The first child's name in another spelling of the same key, when folding.
                    std::string name = m.children.front().first;
                    if (bNoCase) name = m.Key(name);
                    ASSERT_EQ(1, root->DeleteItem(name.c_str(), 0)) << nStep;
                } else {
                    ASSERT_EQ(1, root->DeleteItem(0u)) << nStep;
                }
                m.children.erase(m.children.begin());
                if (++nStep % 7 == 0 && nStep < 4000) add(3);
                if (nStep % 250 == 0) {
                    ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names)) << nStep;
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names));
            EXPECT_EQ(0u, root->GetItemMapCount());
        }
    }
}

// Each child added takes the next order; when the orders run out they start again from the
// positions, and lookups, deletions and renames carry on as before.
TEST(TreeChildIndex, OrdersRunningOutStartAgain) {
    for (size_t nChildren : {size_t{3}, size_t{40}}) {
        TreeRoot root;
        Model m;
        std::vector<std::string> names = {"a", "b", "c"};
        for (size_t i = 0; i < nChildren; ++i)
            m.children.emplace_back(names[i % 3],
                                    root->AddItem(names[i % 3].c_str(), VORNTAG_TAGMODE_TAG));
        ASSERT_EQ(1, root->DeleteItem(0u));
        m.children.erase(m.children.begin());
        // As if very many children had come and gone behind the last one.
        CVornTagTree::SetOrder(*m.children.back().second, CVornItemIndex::kMaxOrder);
        ASSERT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
        m.children.emplace_back("b", root->AddItem("b", VORNTAG_TAGMODE_TAG));
        m.children.emplace_back("a", root->AddItem("a", VORNTAG_TAGMODE_TAG));
        ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names));
        EXPECT_EQ(0u, CVornTagTree::Order(*m.children.front().second));
        m.children[1].second->Initialize("c", VORNTAG_TAGMODE_TAG, 0);
        m.children[1].first = "c";
        ASSERT_EQ(1, root->DeleteItem(static_cast<unsigned int>(m.children.size() - 2)));
        m.children.erase(m.children.end() - 2);
        ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names));
    }
}

// Nodes of every size around the stages emptied from the front, by position and by the first
// child's name with occurrence 0, with a child added between some deletions: after every step
// every lookup, name and count agrees with the model.
TEST(TreeChildIndex, EmptiedFromTheFrontAgreesAfterEachStep) {
    const size_t kScan = CVornItemIndex::kScanChildren;
    for (int bNoCase : {0, 1}) {
        for (size_t nCount : {size_t{1}, size_t{5}, kScan, kScan + 1, size_t{40}, size_t{300}}) {
            for (bool bByName : {false, true}) {
                SCOPED_TRACE(testing::Message() << "nocase " << bNoCase << " count " << nCount
                                                << " by name " << bByName);
                TreeRoot root("r", bNoCase);
                Model m;
                m.bNoCase = bNoCase;
                std::vector<std::string> names = {"row", "ROW", "x\x83\x61", "x\x83\x41", "y"};
                for (int i = 0; i < 12; ++i) names.push_back("own" + std::to_string(i));
                std::mt19937 rng(static_cast<unsigned int>(nCount) + bNoCase);
                auto add = [&] {
                    const std::string& name = names[rng() % names.size()];
                    m.children.emplace_back(name, root->AddItem(name.c_str(), VORNTAG_TAGMODE_TAG));
                };
                // A node below the scan limit stays there: its children's names serve as keys.
                const bool bStaysSmall = nCount < kScan;
                for (size_t i = 0; i < nCount; ++i) add();
                for (size_t nStep = 0; !m.children.empty(); ++nStep) {
                    if (bByName) {
                        ASSERT_EQ(1, root->DeleteItem(m.children.front().first.c_str(), 0));
                    } else {
                        ASSERT_EQ(1, root->DeleteItem(0u));
                    }
                    m.children.erase(m.children.begin());
                    if (!bStaysSmall && nStep % 5 == 2 && nStep < nCount) add();
                    ASSERT_NO_FATAL_FAILURE(ExpectAgrees(root.get(), m, names)) << nStep;
                    for (size_t i = 0; i < m.children.size(); ++i) {
                        ASSERT_EQ(m.children[i].first,
                                  root->GetItemName(static_cast<unsigned int>(i)).Str());
                    }
                    ASSERT_TRUE(
                        root->GetItemName(static_cast<unsigned int>(m.children.size())).IsEmpty());
                }
                EXPECT_EQ(0u, root->GetItemCount());
                EXPECT_EQ(0, root->DeleteItem(0u));
            }
        }
    }
}

namespace {

// Two trees of one shape, one loaded and one built by calls: parents of each size around the
// stages' limits and the widest index a text block takes, some children with children of
// their own, every leaf with a value.
const std::vector<std::string> kTwinNames = {"c", "C", "d", "e0", "E0", "f", "g", "h"};
const size_t kTwinSizes[] = {
    1, 2, 7, 8, 9, 40, CVornItemIndex::kLentChildren, CVornItemIndex::kLentChildren + 1, 300};

struct TwinTrees {
    TreeRoot loaded;
    TreeRoot built;
    TwinTrees(int bNoCase) : loaded("", bNoCase), built("", bNoCase) {
        std::string strDoc = "<doc>";
        CVornTag1* pDoc = built->AddItem("doc", VORNTAG_TAGMODE_TAG);
        for (size_t k = 0; k < std::size(kTwinSizes); ++k) {
            const std::string strParent = "p" + std::to_string(k);
            strDoc += "<" + strParent + ">";
            CVornTag1* pParent = pDoc->AddItem(strParent.c_str(), VORNTAG_TAGMODE_TAG);
            for (size_t i = 0; i < kTwinSizes[k]; ++i) {
                const std::string& strName = kTwinNames[(i * 5 + k) % kTwinNames.size()];
                CVornTag1* pChild = pParent->AddItem(strName.c_str(), VORNTAG_TAGMODE_TAG);
                if (i % 5 == 4) {
                    strDoc += "<" + strName + "><g>x</g><G>y</G><h/></" + strName + ">";
                    pChild->AddItem("g", VORNTAG_TAGMODE_TAG);
                    pChild->SetItemValue(0u, "x");
                    pChild->AddItem("G", VORNTAG_TAGMODE_TAG);
                    pChild->SetItemValue(1u, "y");
                    pChild->AddItem("h", VORNTAG_TAGMODE_TAG);
                } else {
                    const std::string strValue = "v" + std::to_string(i);
                    strDoc += "<" + strName + ">" + strValue + "</" + strName + ">";
                    pParent->SetItemValue(static_cast<unsigned int>(i), strValue.c_str());
                }
            }
            strDoc += "</" + strParent + ">";
        }
        EXPECT_EQ(1, loaded->SetTagString((strDoc + "</doc>").c_str()));
    }
};

void Preorder(CVornTag1* p, std::vector<CVornTag1*>& nodes) {
    nodes.push_back(p);
    for (unsigned int i = 0; i < p->GetItemCount(); ++i) Preorder(p->Item(i), nodes);
}

size_t PositionIn(CVornTag1* pParent, CVornTag1* pChild) {
    for (unsigned int i = 0; i < pParent->GetItemCount(); ++i)
        if (pParent->Item(i) == pChild) return i;
    return ~size_t{0};
}

// The subtrees at a and b agree in every node's name, value, children and index, and in every
// lookup by name.
void ExpectTwins(CVornTag1* a, CVornTag1* b) {
    std::vector<CVornTag1*> as, bs;
    Preorder(a, as);
    Preorder(b, bs);
    ASSERT_EQ(bs.size(), as.size());
    for (size_t k = 0; k < as.size(); ++k) {
        CVornTag1* pa = as[k];
        CVornTag1* pb = bs[k];
        ASSERT_EQ(1, CVornTagTree::CheckIndex(*pa)) << k;
        ASSERT_EQ(pb->GetItemCount(), pa->GetItemCount()) << k;
        ASSERT_EQ(pb->GetItemMapCount(), pa->GetItemMapCount()) << k;
        for (unsigned int i = 0; i < pa->GetItemCount(); ++i) {
            ASSERT_EQ(pb->GetItemName(i).Str(), pa->GetItemName(i).Str()) << k;
            ASSERT_EQ(pb->GetItemValue(i).Str(), pa->GetItemValue(i).Str()) << k;
        }
        for (const std::string& strName : kTwinNames) {
            const unsigned int n = pa->GetItemMapArrayCount(strName.c_str());
            ASSERT_EQ(pb->GetItemMapArrayCount(strName.c_str()), n) << k << " " << strName;
            for (unsigned int j = 0; j <= n; ++j) {
                ASSERT_EQ(PositionIn(pb, pb->Item(strName.c_str(), j)),
                          PositionIn(pa, pa->Item(strName.c_str(), j)))
                    << k << " " << strName << " " << j;
            }
        }
    }
}

}  // namespace

// A loaded parent's index stands in the load's text blocks up to the widest they take; every
// edit after the load (adds, deletions by position and by name, renames, case flag changes,
// copies of subtrees over nodes, clearing, nodes kept past their parent's deletion) gives what
// it gives on the same tree built by calls, and the blocks go with the last node that holds
// one.
TEST(TreeChildIndex, ALoadedTreeTakesEveryEditAsATreeBuiltByCalls) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    unsigned int nSeed = 11;
    for (int bNoCase : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "nocase " << bNoCase);
        std::vector<std::pair<CVornTag1*, CVornTag1*>> kept;
        {
            TwinTrees twins(bNoCase);
            std::vector<CVornTag1*> as, bs;
            Preorder(twins.loaded.get(), as);
            Preorder(twins.built.get(), bs);
            // The root's children came one by one, the rest with their parent's end tag.
            for (size_t k = 1; k < as.size(); ++k) {
                const CVornItemIndex* pIndex = CVornTagTree::ItemIndex(*as[k]);
                if (!pIndex) continue;
                EXPECT_EQ(as[k]->GetItemCount() <= CVornItemIndex::kLentChildren,
                          pIndex->TextBlock() != nullptr)
                    << k << " of " << as[k]->GetItemCount();
                EXPECT_EQ(nullptr, CVornTagTree::ItemIndex(*bs[k])->TextBlock());
            }
            ASSERT_NO_FATAL_FAILURE(ExpectTwins(twins.loaded.get(), twins.built.get()));

            std::mt19937 rng(nSeed++);
            for (int step = 0; step < 600; ++step) {
                as.clear();
                bs.clear();
                Preorder(twins.loaded.get(), as);
                Preorder(twins.built.get(), bs);
                ASSERT_EQ(bs.size(), as.size());
                // Not the roots: a copy over one would take the tree's settings apart.
                const size_t k = 1 + rng() % (as.size() - 1);
                CVornTag1* pa = as[k];
                CVornTag1* pb = bs[k];
                const unsigned int nCount = pa->GetItemCount();
                const std::string& strName = kTwinNames[rng() % kTwinNames.size()];
                const unsigned int op = rng() % 100;
                if (op < 30) {
                    ASSERT_NE(nullptr, pa->AddItem(strName.c_str(), VORNTAG_TAGMODE_TAG));
                    ASSERT_NE(nullptr, pb->AddItem(strName.c_str(), VORNTAG_TAGMODE_TAG));
                } else if (op < 50) {
                    const unsigned int nPos = rng() % (nCount + 1);
                    ASSERT_EQ(pb->DeleteItem(nPos), pa->DeleteItem(nPos));
                } else if (op < 65) {
                    const unsigned int nOcc = rng() % 3;
                    ASSERT_EQ(pb->DeleteItem(strName.c_str(), nOcc),
                              pa->DeleteItem(strName.c_str(), nOcc));
                } else if (op < 78) {
                    const int bFold = static_cast<int>(rng() % 2);
                    pa->Initialize(strName.c_str(), VORNTAG_TAGMODE_TAG, bFold);
                    pb->Initialize(strName.c_str(), VORNTAG_TAGMODE_TAG, bFold);
                } else if (op < 86) {
                    const size_t j = 1 + rng() % (as.size() - 1);
                    pa->TagCopy(as[j], 1);
                    pb->TagCopy(bs[j], 1);
                } else if (op < 92) {
                    // Cleared from the back or from the front.
                    const bool bBack = rng() % 2 != 0;
                    while (pa->GetItemCount() != 0) {
                        const unsigned int nPos = bBack ? pa->GetItemCount() - 1 : 0;
                        ASSERT_EQ(1, pa->DeleteItem(nPos));
                        ASSERT_EQ(1, pb->DeleteItem(nPos));
                    }
                    ASSERT_EQ(0u, pb->GetItemCount());
                } else if (kept.size() < 8) {
                    pa->AddRef();
                    pb->AddRef();
                    kept.emplace_back(pa, pb);
                }
                ASSERT_EQ(1, CVornTagTree::CheckIndex(*pa)) << "step " << step;
                if (step % 50 == 49) {
                    ASSERT_NO_FATAL_FAILURE(ExpectTwins(twins.loaded.get(), twins.built.get()))
                        << "step " << step;
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectTwins(twins.loaded.get(), twins.built.get()));
            // Kept nodes and their subtrees outlive the trees.
            std::vector<CVornTag1*> loaded;
            Preorder(twins.loaded.get(), loaded);
            for (size_t k = 2; k < loaded.size() && kept.size() < 10; ++k) {
                const CVornItemIndex* pIndex = CVornTagTree::ItemIndex(*loaded[k]);
                if (pIndex && pIndex->TextBlock()) {
                    loaded[k]->AddRef();
                    bs.clear();
                    Preorder(twins.built.get(), bs);
                    bs[k]->AddRef();
                    kept.emplace_back(loaded[k], bs[k]);
                }
            }
        }
        for (const auto& twin : kept) ASSERT_NO_FATAL_FAILURE(ExpectTwins(twin.first, twin.second));
        for (const auto& twin : kept) {
            twin.first->Release();
            twin.second->Release();
        }
        EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    }
}
