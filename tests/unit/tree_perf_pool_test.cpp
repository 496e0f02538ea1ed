// Node memory: every form of new and delete on a node, nodes freed on another thread than the
// one that made them (also after that thread ended), threads ending with slots cached, and
// destruction of large and deep trees.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "TestTree.h"
#include "tree/NodePool.h"
#include "tree/TagTree.h"

namespace {

CVornTag1* NewRoot(const char* pszName = "root") {
    CVornBaseClass* p = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &p) || !p) return nullptr;
    CVornTag1* root = static_cast<CVornTag1*>(p);
    root->Initialize(pszName, VORNTAG_TAGMODE_TAG, 0);
    return root;
}

// A root with nRecords children of six leaves each, the leaves holding their record number.
CVornTag1* BuildRecords(unsigned int nRecords, unsigned int nTag) {
    CVornTag1* root = NewRoot();
    for (unsigned int i = 0; i < nRecords; ++i) {
        CVornTag1* r = root->AddItem("record", VORNTAG_TAGMODE_TAG);
        for (const char* name : {"name", "city", "age", "email", "score", "note"})
            r->AddItem(name, VORNTAG_TAGMODE_TAG);
        r->SetItemValue("note", 0, std::to_string(nTag * 1000000 + i).c_str());
    }
    return root;
}

bool RecordsIntact(CVornTag1* root, unsigned int nRecords, unsigned int nTag) {
    if (root->GetItemCount() != nRecords) return false;
    for (unsigned int i = 0; i < nRecords; ++i) {
        CVornTag1* r = root->Item("record", i);
        if (!r || r->GetItemCount() != 6 || CVornTagTree::CheckIndex(*r) != 1) return false;
        if (r->GetItemValue("note", 0) != std::to_string(nTag * 1000000 + i).c_str()) return false;
    }
    return true;
}

class Bigger : public CVornTag1 {
  public:
    char m_abExtra[40] = {};
};

class SameSize : public CVornTag1 {
  public:
    void Touch() { m_strValue = "touched"; }
};

}  // namespace

TEST(TreePerfPool, EveryFormOfNewAndDeleteIsPaired) {
    static_assert(sizeof(SameSize) == sizeof(CVornTag1), "a derived class without fields");
    std::vector<CVornTag1*> nodes;
    nodes.push_back(NewRoot());
    nodes.push_back(new CVornTag1);
    nodes.push_back(new (std::nothrow) CVornTag1);
    nodes.push_back(new CVornTag1(*nodes[0]));
    nodes.push_back(new Bigger);
    nodes.push_back(new (std::nothrow) Bigger);
    nodes.push_back(new SameSize);
    for (CVornTag1* n : nodes) {
        ASSERT_NE(nullptr, n);
        n->Initialize("n", VORNTAG_TAGMODE_TAG, 0);
        n->AddItem("child", VORNTAG_TAGMODE_TAG)->AddItem("grandchild", VORNTAG_TAGMODE_TAG);
    }
    // Heap or pool, each node is given back where it came from.
    EXPECT_FALSE(vorn::IsNodeSlot(nodes[4]));
    EXPECT_FALSE(vorn::IsNodeSlot(nodes[5]));
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i % 2) {
            EXPECT_EQ(0ul, nodes[i]->Release()) << i;
        } else {
            delete nodes[i];
        }
    }
    // Placement forms stay usable.
    alignas(CVornTag1) unsigned char abBuf[sizeof(CVornTag1)];
    CVornTag1* pPlaced = new (abBuf) CVornTag1;
    pPlaced->Initialize("placed", VORNTAG_TAGMODE_TAG, 0);
    pPlaced->AddItem("child", VORNTAG_TAGMODE_TAG);
    EXPECT_FALSE(vorn::IsNodeSlot(pPlaced));
    pPlaced->~CVornTag1();
    // An array of nodes takes the global heap.
    std::unique_ptr<CVornTag1[]> pArray(new CVornTag1[3]);
    pArray[2].Initialize("in array", VORNTAG_TAGMODE_TAG, 0);
    EXPECT_NE(nullptr, pArray[2].AddItem("child", VORNTAG_TAGMODE_TAG));
}

TEST(TreePerfPool, TreesFreedOnAnotherThreadAfterTheirMakerEnded) {
    const unsigned int kRecords = 3000;  // many slabs
    CVornTag1* trees[4] = {};
    std::vector<std::thread> makers;
    for (unsigned int t = 0; t < 4; ++t)
        makers.emplace_back([&trees, t] { trees[t] = BuildRecords(kRecords, t); });
    for (std::thread& th : makers) th.join();
    // Half go on this thread, half on another one, each after checking what it frees.
    for (unsigned int t = 0; t < 4; t += 2) {
        ASSERT_TRUE(RecordsIntact(trees[t], kRecords, t));
        EXPECT_EQ(0ul, trees[t]->Release());
    }
    std::thread freer([&trees] {
        for (unsigned int t = 1; t < 4; t += 2) {
            EXPECT_TRUE(RecordsIntact(trees[t], kRecords, t));
            EXPECT_EQ(0ul, trees[t]->Release());
        }
    });
    freer.join();
    // The slots come back into use: a new tree is whole.
    CVornTag1* again = BuildRecords(kRecords, 9);
    EXPECT_TRUE(RecordsIntact(again, kRecords, 9));
    again->Release();
}

TEST(TreePerfPool, ThreadsTradingTreesWhileOthersBuild) {
    const int kThreads = 4;
    const int kRounds = 30;
    std::atomic<CVornTag1*> mailbox[kThreads];
    for (auto& m : mailbox) m.store(nullptr);
    std::atomic<int> nBad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                unsigned int nTag = static_cast<unsigned int>(t * 100 + round);
                CVornTag1* mine = BuildRecords(50 + static_cast<unsigned int>(round), nTag);
                // Hand it to the next thread's mailbox; free whatever was left in ours.
                CVornTag1* old = mailbox[(t + 1) % kThreads].exchange(mine);
                if (old) old->Release();
                CVornTag1* got = mailbox[t].exchange(nullptr);
                if (got && got->GetItemCount() < 50) ++nBad;
                if (got) got->Release();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (auto& m : mailbox) {
        if (CVornTag1* p = m.exchange(nullptr)) p->Release();
    }
    EXPECT_EQ(0, nBad.load());
}

namespace {

// Made on a thread before its first node, so destroyed after the pool's per-thread state has
// been flushed; the nodes it makes and frees from there must still work.
struct LateTree {
    bool* pbOk;
    ~LateTree() {
        CVornTag1* root = BuildRecords(20, 3);
        *pbOk = RecordsIntact(root, 20, 3);
        root->Release();
    }
};
thread_local std::unique_ptr<LateTree> t_pLate;

}  // namespace

TEST(TreePerfPool, NodesMadeWhileTheThreadEnds) {
    bool bOk = false;
    std::thread th([&bOk] {
        t_pLate.reset(new LateTree{&bOk});
        CVornTag1* root = BuildRecords(500, 1);
        root->Release();
    });
    th.join();
    EXPECT_TRUE(bOk);
}

TEST(TreePerfPool, DeepAndWideTreesGoWithoutRecursion) {
    // Deep chains hung under a wide node, one kept alive by a client reference.
    CVornTag1* root = NewRoot();
    CVornTag1* kept = nullptr;
    for (int c = 0; c < 3; ++c) {
        CVornTag1* n = root->AddItem("chain", VORNTAG_TAGMODE_TAG);
        for (int i = 0; i < 60000; ++i) {
            n = n->AddItem("d", VORNTAG_TAGMODE_TAG);
            if (c == 1 && i == 30000) kept = n;
        }
    }
    kept->AddRef();
    EXPECT_EQ(0ul, root->Release());
    EXPECT_EQ(nullptr, CVornTagTree::Parent(*kept));
    unsigned int nDepth = 0;
    for (CVornTag1* n = kept; n->GetItemCount() > 0; n = n->Item(0u)) ++nDepth;
    EXPECT_EQ(60000u - 30001u, nDepth);
    EXPECT_EQ(0ul, kept->Release());
}
