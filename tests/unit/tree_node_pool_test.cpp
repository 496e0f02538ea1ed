// Node memory: every form of new and delete on a node, nodes freed on another thread than the
// one that made them (also after that thread ended), threads ending with slots cached,
// destruction of large and deep trees, memory that follows the nodes alive under churn, and a
// released node that AddressSanitizer reports when it is used.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "TestTree.h"
#include "frame/AsanPoison.h"
#include "frame/TextBlock.h"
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

TEST(TreeNodePool, EveryFormOfNewAndDeleteIsPaired) {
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

TEST(TreeNodePool, TreesFreedOnAnotherThreadAfterTheirMakerEnded) {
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

TEST(TreeNodePool, ThreadsTradingTreesWhileOthersBuild) {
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

TEST(TreeNodePool, NodesMadeWhileTheThreadEnds) {
    bool bOk = false;
    std::thread th([&bOk] {
        t_pLate.reset(new LateTree{&bOk});
        CVornTag1* root = BuildRecords(500, 1);
        root->Release();
    });
    th.join();
    EXPECT_TRUE(bOk);
}

TEST(TreeNodePool, DeepAndWideTreesGoWithoutRecursion) {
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

// A load that fails holds the children of the elements still open until their end tags:
// they go with the failed load, wherever it stops, and so do their texts.
TEST(TreeNodePool, AFailedLoadFreesTheChildrenItHeld) {
    std::string strDeep, strWide = "<r><a>";
    for (int i = 0; i < 1200; ++i) strDeep += "<d v=\"x\"><e>t</e><f/>";
    for (int i = 0; i < 1500; ++i) strWide += "<b k=\"v\">t</b>";
    const std::string docs[] = {
        "<a><b><c/><d>x</d></b><e k=\"v\"/><g><h/></wrong>",  // a mismatch two levels down
        "<a><b><c/><d k=\"v\">x</d><e/></b><f/>",             // unclosed
        "<a><b/><c/></a></b>",                                // a closing tag past the end
        "<a><b/><c>x</c></a",                                 // a shape fault at the end
        strDeep,                                              // too deep
        strWide + "</wrong>",  // a wide element still open at the fault
    };
    const size_t nBlocks = vorn::LiveTextBlocks();
    TreeRoot tree;
    ASSERT_EQ(1, tree->SetTagString("<keep><k/></keep>"));
    const size_t nSlots = vorn::NodePoolUsageNow().nSlots;
    for (const std::string& strDoc : docs) {
        SCOPED_TRACE(strDoc.substr(0, 60));
        EXPECT_EQ(0, tree->SetTagString(strDoc.c_str()));
        EXPECT_EQ(0u, tree->GetItemCount());
        // The tree's own child and its text went with the failure.
        EXPECT_EQ(nSlots - 2, vorn::NodePoolUsageNow().nSlots);
        EXPECT_EQ(nBlocks, vorn::LiveTextBlocks());
        ASSERT_EQ(1, tree->SetTagString("<keep><k/></keep>"));
        EXPECT_EQ(nSlots, vorn::NodePoolUsageNow().nSlots);
    }
}

// A wide node losing and regaining a tenth of its children per cycle: the freed slots serve
// the new children, so the pool's slabs do not grow with the cycles.
TEST(TreeNodePool, ChurnReusesFreedSlots) {
    const unsigned int kChildren = 20000;
    TreeRoot root;
    for (unsigned int i = 0; i < kChildren; ++i) root->AddItem("c", VORNTAG_TAGMODE_TAG);
    const vorn::NodePoolUsage first = vorn::NodePoolUsageNow();
    uint64_t x = 88172645463325252ull;
    for (int cycle = 0; cycle < 30; ++cycle) {
        for (unsigned int k = 0; k < kChildren / 10; ++k) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            ASSERT_EQ(1, root->DeleteItem(static_cast<unsigned int>(x % root->GetItemCount())));
        }
        for (unsigned int k = 0; k < kChildren / 10; ++k) root->AddItem("n", VORNTAG_TAGMODE_TAG);
    }
    const vorn::NodePoolUsage last = vorn::NodePoolUsageNow();
    EXPECT_EQ(first.nSlots, last.nSlots);
    // One slab of slack for the batches that move between a thread and the slabs.
    EXPECT_LE(last.nSlabs, first.nSlabs + 1) << first.nSlabs;
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
}

// Repeated builds that each keep one node in 400: each build fills the free slots that the
// survivors' slabs offer, so the slabs follow one build, not the number of builds.
TEST(TreeNodePool, SparseSurvivorsDoNotHoldWholeSlabs) {
    std::vector<CVornTag1*> kept;
    size_t nAfterFirst = 0;
    for (int b = 0; b < 6; ++b) {
        CVornTag1* root = NewRoot();
        for (int i = 0; i < 100000; ++i) {
            CVornTag1* c = root->AddItem("row", VORNTAG_TAGMODE_TAG);
            if (i % 400 == 0) {
                c->AddRef();
                kept.push_back(c);
            }
        }
        root->Release();
        if (b == 0) nAfterFirst = vorn::NodePoolUsageNow().nSlabs;
    }
    // The survivors add 1,250 nodes over the builds; slabs that each held one would come to
    // six builds' worth.
    vorn::NodePoolUsage usage = vorn::NodePoolUsageNow();
    EXPECT_LE(usage.nSlabs, nAfterFirst * 11 / 10);
    for (CVornTag1* c : kept) {
        EXPECT_EQ(nullptr, CVornTagTree::Parent(*c));
        EXPECT_EQ(0ul, c->Release());
    }
    // The slots of a tree all come back.
    EXPECT_LT(vorn::NodePoolUsageNow().nSlots, usage.nSlots);
}

TEST(TreeNodePool, SlotsInUseFollowTheNodes) {
    const vorn::NodePoolUsage before = vorn::NodePoolUsageNow();
    CVornTag1* root = BuildRecords(1000, 1);
    const vorn::NodePoolUsage during = vorn::NodePoolUsageNow();
    if (vorn::IsNodeSlot(root)) {
        EXPECT_EQ(before.nSlots + 7001, during.nSlots);
    }
    root->Release();
    EXPECT_EQ(before.nSlots, vorn::NodePoolUsageNow().nSlots);
}

// The memory of destroyed nodes given back in groups, as a tree's release gives it: heap
// blocks among slots (alone, in runs, first and last in a group) go back to the heap and the
// slots to the pool, whether the thread's cache takes them or their slabs do. A block given
// to the wrong side shows under the sanitizers and valgrind, a slot lost or counted twice in
// the figures.
TEST(TreeNodePool, NodeMemoryGoesBackWhereItCameFrom) {
    const vorn::NodePoolUsage before = vorn::NodePoolUsageNow();
    const size_t nSlot = vorn::NodeSlotSize();
    std::vector<void*> all;
    size_t nSlots = 0;
    for (int i = 0; i < 1000; ++i) {
        // Heap blocks at every 7th place, in a run of five every 100th.
        if (i % 7 == 3 || i % 100 < 5) {
            all.push_back(::operator new(nSlot));
            continue;
        }
        bool bRefused = false;
        void* p = vorn::AllocNodeSlot(bRefused);
        ASSERT_FALSE(bRefused);
        // A build without the pool gives the heap.
        all.push_back(p ? p : ::operator new(nSlot));
        nSlots += p != nullptr;
    }
    if (vorn::IsNodeSlot(all[0]) || vorn::IsNodeSlot(all[5])) {
        EXPECT_EQ(before.nSlots + nSlots, vorn::NodePoolUsageNow().nSlots);
    }
    vorn::NodeSlotCache* pCache = vorn::ThisThreadNodeSlots();
    for (size_t nAt = 0, nGroup = 1; nAt < all.size(); nAt += nGroup, nGroup = nGroup * 2 % 67) {
        nGroup = std::min(nGroup, all.size() - nAt);
        vorn::FreeNodeMemory(pCache, all.data() + nAt, nGroup);
    }
    EXPECT_EQ(before.nSlots, vorn::NodePoolUsageNow().nSlots);
}

#ifdef VORN_ASAN
namespace {

// Reads a byte of a node's fields, as a client holding a stale pointer would. (A virtual call
// would meet UndefinedBehaviorSanitizer's type check first, which reads past the poison.)
char ReadField(const CVornTag1* p) {
    return static_cast<const volatile char*>(static_cast<const void*>(p))[sizeof(void*)];
}

}  // namespace
#endif

// A node is released back into the pool; reading it afterwards must be reported, not read
// silently from a free slot, both for a slot kept by the thread and one given back to its slab.
TEST(TreeNodePool, UseAfterReleaseIsReportedUnderAddressSanitizer) {
#ifndef VORN_ASAN
    GTEST_SKIP() << "only an AddressSanitizer build checks this";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CVornTag1* root = NewRoot();
            CVornTag1* child = root->AddItem("child", VORNTAG_TAGMODE_TAG);
            ASSERT_TRUE(vorn::IsNodeSlot(child));
            root->DeleteItem(0u);
            ReadField(child);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            CVornTag1* root = BuildRecords(200, 1);
            CVornTag1* early = root->Item(0u);
            ASSERT_TRUE(vorn::IsNodeSlot(early));
            root->Release();  // far more slots than the thread keeps: most go back to slabs
            vorn::NodePoolUsageNow();
            ReadField(early);
        },
        "use-after-poison");
#endif
}
