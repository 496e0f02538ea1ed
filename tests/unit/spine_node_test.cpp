// Factory, reference counts, children, the name index and the shared settings.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "TestTree.h"
#include "frame/ErrorRecords.h"
#include "tree/TagTree.h"

static_assert(sizeof(void*) != 8 || sizeof(CVornTag1) <= 96,
              "a node of a 64-bit build in 96 bytes");

TEST(SpineFactory, UnknownIdsLeaveTheOutputAlone) {
    CVornBaseClass* sentinel = reinterpret_cast<CVornBaseClass*>(0x1234);
    for (int id : {0, 3, -1, 1000}) {
        CVornBaseClass* p = sentinel;
        EXPECT_EQ(0, VornTagCreateInstance(static_cast<CIDTAG>(id), &p)) << id;
        EXPECT_EQ(sentinel, p) << id;
    }
    EXPECT_EQ(0, VornTagCreateInstance(CIDTAG_TAG, nullptr));
}

TEST(SpineFactory, NewObjectsAreEmptyAndIndependent) {
    CVornBaseClass* a = nullptr;
    CVornBaseClass* b = nullptr;
    ASSERT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &a));
    ASSERT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &b));
    ASSERT_NE(a, b);
    CVornTag1* t = static_cast<CVornTag1*>(a);
    EXPECT_EQ(0u, t->GetItemCount());
    EXPECT_EQ(0u, t->GetItemMapCount());
    EXPECT_EQ(nullptr, t->Item(0u));
    EXPECT_EQ(CString(""), t->GetItemName(0));
    EXPECT_EQ(0, t->HasVornError());
    EXPECT_STREQ("", t->GetVornErrorMessage());
    EXPECT_EQ(0, t->GetVornErrorLine());
    EXPECT_EQ(1, t->SetItemHashSize(10));  // no settings yet: accepted, nothing stored
    EXPECT_EQ(0u, t->GetItemHashSize());
    EXPECT_EQ(0ul, a->Release());
    EXPECT_EQ(0u, static_cast<CVornTag1*>(b)->GetItemCount());
    EXPECT_EQ(0ul, b->Release());

    CVornBaseClass* p = nullptr;
    ASSERT_EQ(1, VornTagCreateInstance(CIDTAG_PROPERTY, &p));
    CVornTagProperty1* prop = static_cast<CVornTagProperty1*>(p);
    EXPECT_EQ(VNBP_TRIM_NONE, prop->GetTrimMode());
    EXPECT_EQ(VORNTAG_STRTYPE_MBCS, prop->GetStrType());
    EXPECT_EQ(VORNTAG_CARIGTYPE_CRLF, prop->GetCarigType());
    EXPECT_STREQ("\r\n", prop->GetCarig());
    EXPECT_EQ(0u, prop->GetItemHashSize());
    EXPECT_EQ(2ul, prop->AddRef());
    EXPECT_EQ(1ul, prop->Release());
    EXPECT_EQ(0ul, prop->Release());
}

TEST(SpineProperties, SharedByEveryNodeOfTheTree) {
    TreeRoot root;
    EXPECT_EQ(VNBP_TRIM_BOTH, root->GetTrimMode());
    EXPECT_EQ(VORNTAG_STRTYPE_MBCS, root->GetStrType());
    EXPECT_EQ(VORNTAG_CARIGTYPE_CRLF, root->GetCarigType());
    CVornTag1* a = root->AddItem("a", VORNTAG_TAGMODE_TAG);
    CVornTag1* b = a->AddItem("b", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(1, b->SetTrimMode(VNBP_TRIM_LEFT));
    EXPECT_EQ(1, b->SetStrType(VORNTAG_STRTYPE_UTF16));
    EXPECT_EQ(1, a->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(7)));
    EXPECT_EQ(1, a->SetItemHashSize(4000000000u));
    for (CVornTag1* n : {root.get(), a, b}) {
        EXPECT_EQ(VNBP_TRIM_LEFT, n->GetTrimMode());
        EXPECT_EQ(VORNTAG_STRTYPE_UTF16, n->GetStrType());
        EXPECT_EQ(7, n->GetCarigType());
        EXPECT_EQ(4000000000u, n->GetItemHashSize());
    }
    // A huge hash size is stored but the table reserved for it is capped.
    CVornTag1* c = b->AddItem("c", VORNTAG_TAGMODE_TAG);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(c, b->Item("c", 0));
}

TEST(SpineProperties, LineEndStrings) {
    CVornBaseClass* p = nullptr;
    ASSERT_EQ(1, VornTagCreateInstance(CIDTAG_PROPERTY, &p));
    CVornTagProperty1* prop = static_cast<CVornTagProperty1*>(p);
    struct Case {
        int nType;
        const char* pszCarig;
    } cases[] = {{1, "\r\n"}, {2, "\n"}, {3, "\r"}, {0, nullptr}, {7, nullptr}, {-2, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(1, prop->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(c.nType)));
        EXPECT_EQ(c.nType, prop->GetCarigType());
        if (c.pszCarig) {
            EXPECT_STREQ(c.pszCarig, prop->GetCarig()) << c.nType;
        } else {
            EXPECT_EQ(nullptr, prop->GetCarig()) << c.nType;
        }
    }
    p->Release();
}

TEST(SpineRefCount, ChildOutlivesItsParentWithItsOwnReference) {
    CVornTag1* kept;
    {
        TreeRoot root;
        kept = root->AddItem("kept", VORNTAG_TAGMODE_TAG);
        kept->AddItem("grandchild", VORNTAG_TAGMODE_TAG);
        EXPECT_EQ(2ul, kept->AddRef());
    }
    // The parent is gone; the child keeps its subtree and its settings object.
    EXPECT_EQ(1u, kept->GetItemCount());
    EXPECT_EQ(VNBP_TRIM_BOTH, kept->GetTrimMode());
    EXPECT_EQ(nullptr, CVornTagTree::Parent(*kept));
    EXPECT_EQ(0ul, kept->Release());
}

TEST(SpineRefCount, DeletedChildHeldByClientIsDetached) {
    TreeRoot root;
    CVornTag1* a = root->AddItem("a", VORNTAG_TAGMODE_TAG);
    a->AddRef();
    EXPECT_EQ(1, root->DeleteItem(0u));
    EXPECT_EQ(nullptr, CVornTagTree::Parent(*a));
    a->Initialize("renamed", VORNTAG_TAGMODE_TAG, 0);  // must not touch the old parent
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
    EXPECT_EQ(0ul, a->Release());
}

TEST(SpineProperties, SetPropertyWithTheSameObjectKeepsItAlive) {
    struct Node : CVornTag1 {
        void Reset() { SetProperty(m_pProperty); }
        CVornTagProperty1* Prop() { return m_pProperty; }
    };
    Node* n = new Node;
    n->Initialize("n", VORNTAG_TAGMODE_TAG, 0);
    n->Reset();
    EXPECT_EQ(2ul, n->Prop()->AddRef());  // still one reference held by the node
    n->Prop()->Release();
    EXPECT_EQ(VNBP_TRIM_BOTH, n->GetTrimMode());
    n->Release();
}

TEST(SpineItems, CaseInsensitiveIndexSharesKeys) {
    TreeRoot root("r", 1);
    CVornTag1* lower = root->AddItem("item", VORNTAG_TAGMODE_TAG);
    CVornTag1* upper = root->AddItem("ITEM", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(1u, root->GetItemMapCount());
    EXPECT_EQ(2u, root->GetItemMapArrayCount("Item"));
    EXPECT_EQ(upper, root->Item("iTeM", 1));
    EXPECT_EQ(lower, root->Item("iTeM", 0));
    EXPECT_EQ(CString("item"), root->GetItemName(0));
    EXPECT_EQ(CString("ITEM"), root->GetItemName(1));
    // Children inherit the flag.
    CVornTag1* x = lower->AddItem("x", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(x, lower->Item("X", 0));
}

TEST(SpineItems, CaseInsensitiveIndexKeepsDoubleByteNamesApart) {
    TreeRoot root("r", 1);
    root->AddItem("\x83\x61", VORNTAG_TAGMODE_TAG);  // ヂ
    root->AddItem("\x83\x41", VORNTAG_TAGMODE_TAG);  // ア
    root->AddItem("a\x83\x61", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(3u, root->GetItemMapCount());
    EXPECT_EQ(1u, root->GetItemMapArrayCount("\x83\x61"));
    EXPECT_EQ(1u, root->GetItemMapArrayCount("A\x83\x61"));
    EXPECT_NE(root->Item("\x83\x61", 0), root->Item("\x83\x41", 0));
    EXPECT_EQ(root->Item(2u), root->Item("A\x83\x61", 0));
}

TEST(SpineItems, CaseSensitiveIndexKeepsCase) {
    TreeRoot root;
    root->AddItem("item", VORNTAG_TAGMODE_TAG);
    root->AddItem("ITEM", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(2u, root->GetItemMapCount());
    EXPECT_EQ(nullptr, root->Item("Item", 0));
}

TEST(SpineItems, DeleteByPositionRenumbers) {
    TreeRoot root;
    CVornTag1* n[4];
    const char* names[] = {"a", "b", "a", "b"};
    for (int i = 0; i < 4; ++i) n[i] = root->AddItem(names[i], VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(1, root->DeleteItem(1u));
    EXPECT_EQ(n[0], root->Item(0u));
    EXPECT_EQ(n[2], root->Item(1u));
    EXPECT_EQ(n[3], root->Item(2u));
    EXPECT_EQ(n[2], root->Item("a", 1));
    EXPECT_EQ(n[3], root->Item("b", 0));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
    // Out of range and unknown names change nothing.
    EXPECT_EQ(0, root->DeleteItem(3u));
    EXPECT_EQ(0, root->DeleteItem(100u));
    EXPECT_EQ(0, root->DeleteItem("zz", 0));
    EXPECT_EQ(0, root->DeleteItem("a", 2));
    EXPECT_EQ(3u, root->GetItemCount());
    EXPECT_EQ(1, root->DeleteItem("b", 0));
    EXPECT_EQ(1u, root->GetItemMapCount());
    EXPECT_EQ(0u, root->GetItemMapArrayCount("b"));
}

TEST(SpineItems, EmptyNamedChildDeletesByPositionAndByName) {
    TreeRoot root;
    root->AddItem("", VORNTAG_TAGMODE_TAG);
    root->AddItem(nullptr, VORNTAG_TAGMODE_TAG);
    root->AddItem("x", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(2u, root->GetItemMapArrayCount(""));
    EXPECT_EQ(1, root->DeleteItem(1u));  // deletable by position whatever its name
    EXPECT_EQ(1, root->DeleteItem("", 0));
    EXPECT_EQ(1u, root->GetItemCount());
    EXPECT_EQ(CString("x"), root->GetItemName(0));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
}

TEST(SpineItems, DeclarationChildKeepsItsKind) {
    TreeRoot root;
    CVornTag1* d = root->AddItem("xml", VORNTAG_TAGMODE_DECL);
    EXPECT_EQ(VORNTAG_TAGMODE_DECL, d->GetTagMode());
    EXPECT_EQ(d, root->Item("xml", 0));
    EXPECT_EQ(VORNTAG_TAGMODE_TAG, root->AddItem("e", VORNTAG_TAGMODE_TAG)->GetTagMode());
    // Any stored kind is kept as it is.
    EXPECT_EQ(9, root->AddItem("odd", static_cast<VORNTAG_TAGMODE>(9))->GetTagMode());
}

TEST(SpineItems, MoreThan65536Children) {
    TreeRoot root;
    const unsigned int kCount = 70000;
    for (unsigned int i = 0; i < kCount; ++i)
        root->AddItem(i % 2 ? "odd" : "even", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(kCount, root->GetItemCount());
    EXPECT_EQ(kCount / 2, root->GetItemMapArrayCount("odd"));
    CVornTag1* last = root->Item(kCount - 1);
    EXPECT_EQ(last, root->Item("odd", kCount / 2 - 1));
    CVornTag1* beyond = root->Item(66000u);
    EXPECT_EQ(beyond, root->Item("even", 33000));
    EXPECT_EQ(1, root->DeleteItem(65536u));
    EXPECT_EQ(kCount - 1, root->GetItemCount());
    EXPECT_EQ(1, root->DeleteItem(kCount - 2));
    EXPECT_EQ(nullptr, root->Item(kCount - 2));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
    // Clearing from the back, as a failed load does.
    for (unsigned int i = root->GetItemCount(); i-- > 0;) ASSERT_EQ(1, root->DeleteItem(i));
    EXPECT_EQ(0u, root->GetItemCount());
    EXPECT_EQ(0u, root->GetItemMapCount());
}

TEST(SpineItems, RenameKeepsTheParentIndexRight) {
    TreeRoot root;
    CVornTag1* a = root->AddItem("a", VORNTAG_TAGMODE_TAG);
    root->AddItem("b", VORNTAG_TAGMODE_TAG);
    a->Initialize("b", VORNTAG_TAGMODE_TAG, 0);
    EXPECT_EQ(nullptr, root->Item("a", 0));
    EXPECT_EQ(a, root->Item("b", 0));  // the renamed child is first by position
    EXPECT_EQ(2u, root->GetItemMapArrayCount("b"));
    EXPECT_EQ(1u, root->GetItemMapCount());
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
    a->Initialize(nullptr, VORNTAG_TAGMODE_TAG, 0);  // a null name keeps the name
    EXPECT_EQ(CString("b"), root->GetItemName(0));
    EXPECT_EQ(1, root->DeleteItem(0u));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
}

TEST(SpineItems, CaseFlagChangeReKeysTheIndex) {
    TreeRoot root;
    CVornTag1* lower = root->AddItem("item", VORNTAG_TAGMODE_TAG);
    CVornTag1* upper = root->AddItem("ITEM", VORNTAG_TAGMODE_TAG);
    root->Initialize(nullptr, VORNTAG_TAGMODE_TAG, 1);
    EXPECT_EQ(1u, root->GetItemMapCount());
    EXPECT_EQ(upper, root->Item("Item", 1));
    root->Initialize(nullptr, VORNTAG_TAGMODE_TAG, 0);
    EXPECT_EQ(2u, root->GetItemMapCount());
    EXPECT_EQ(lower, root->Item("item", 0));
    EXPECT_EQ(nullptr, root->Item("Item", 0));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
}

TEST(SpineItems, CopyAndAssignmentNeverShareContainers) {
    TreeRoot root;
    CVornTag1* a = root->AddItem("a", VORNTAG_TAGMODE_TAG);
    a->AddItem("kid", VORNTAG_TAGMODE_TAG);
    CVornTag1* copy = new CVornTag1(*a);
    EXPECT_EQ(0u, copy->GetItemCount());
    EXPECT_EQ(VNBP_TRIM_BOTH, copy->GetTrimMode());
    CVornTag1* b = root->AddItem("b", VORNTAG_TAGMODE_TAG);
    *b = *copy;  // b takes a's name: the parent index follows
    EXPECT_EQ(2u, root->GetItemMapArrayCount("a"));
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*root.get()));
    copy->Release();
}

// A failed object's record is kept apart from it: copies get records of their own, and every
// way an object ends or forgets its record gives the record back.
TEST(SpineErrorRecord, CopiesHaveTheirOwnAndEveryRecordGoesWithItsObject) {
    const size_t nBefore = vorn::LiveErrorRecords();
    {
        TreeRoot a, b;
        ASSERT_EQ(0, a->SetTagString("<a>\n<b></a>"));
        const char* pszCode = a->GetVornErrorCode();
        EXPECT_STREQ("ETAG040", pszCode);
        EXPECT_EQ(2, a->GetVornErrorInputLine());
        EXPECT_EQ(nBefore + 1, vorn::LiveErrorRecords());

        CVornTag1* pCopy = new CVornTag1(*a.get());
        EXPECT_STREQ("ETAG040", pCopy->GetVornErrorCode());
        EXPECT_EQ(2, pCopy->GetVornErrorInputLine());
        EXPECT_EQ(0, pCopy->SetTagString("x<a/>"));
        EXPECT_STREQ("ETAG050", pCopy->GetVornErrorCode());
        EXPECT_STREQ("ETAG040", a->GetVornErrorCode());
        EXPECT_EQ(pszCode, a->GetVornErrorCode()) << "a record stays where it is";
        EXPECT_EQ(nBefore + 2, vorn::LiveErrorRecords());

        *b.get() = *pCopy;  // b takes the copy's record, as a copy of its own
        EXPECT_STREQ("ETAG050", b->GetVornErrorCode());
        EXPECT_EQ(nBefore + 3, vorn::LiveErrorRecords());
        *b.get() = *a.get();  // and gives it back for one of a's
        EXPECT_STREQ("ETAG040", b->GetVornErrorCode());
        EXPECT_EQ(nBefore + 3, vorn::LiveErrorRecords());
        pCopy->Release();
        EXPECT_EQ(nBefore + 2, vorn::LiveErrorRecords());

        TreeRoot c;
        *c.get() = *b.get();
        *c.get() = *c.get();
        EXPECT_STREQ("ETAG040", c->GetVornErrorCode());
        *b.get() = *c.get();
        EXPECT_EQ(nBefore + 3, vorn::LiveErrorRecords());
        TreeRoot clean;
        *c.get() = *clean.get();  // a copy of an object that never failed has no record
        EXPECT_EQ(0, c->HasVornError());
        EXPECT_STREQ("", c->GetVornErrorCode());
        EXPECT_EQ(nBefore + 2, vorn::LiveErrorRecords());
    }
    EXPECT_EQ(nBefore, vorn::LiveErrorRecords());
}

// The nodes of a tree that failed keep their records apart too: each goes with its node when
// the tree goes, at any depth and beside nodes that never failed.
TEST(SpineErrorRecord, RecordsOfTheNodesOfATreeGoWithTheTree) {
    const size_t nBefore = vorn::LiveErrorRecords();
    {
        TreeRoot root("r");
        CVornTag1* n = root.get();
        for (int i = 0; i < 100; ++i) {
            CVornTag1* child = n->AddItem("c", VORNTAG_TAGMODE_TAG);
            if (i % 3 == 0) {
                ASSERT_EQ(0, child->SetTagString("<a>"));
            }
            child->AddItem("clean", VORNTAG_TAGMODE_TAG);
            ASSERT_EQ(0, child->AddItem("leaf", VORNTAG_TAGMODE_TAG)->SetTagString("<b>"));
            n = child;
        }
        EXPECT_EQ(nBefore + 134, vorn::LiveErrorRecords());
    }
    EXPECT_EQ(nBefore, vorn::LiveErrorRecords());
}

// Random adds and deletes checked against a plain model of (name, node) in position order.
TEST(SpineItems, IndexMatchesAModelUnderRandomOperations) {
    for (int bNoCase = 0; bNoCase <= 1; ++bNoCase) {
        TreeRoot root("r", bNoCase);
        std::mt19937 rng(1234 + bNoCase);
        const char* names[] = {"a", "A", "b", "", "\x83\x61", "\x83\x41", "long_name"};
        std::vector<std::pair<std::string, CVornTag1*>> model;
        auto key = [&](const std::string& s) {
            CString k(s.c_str());
            if (bNoCase) k.MakeUpper();
            return k.Str();
        };
        for (int step = 0; step < 3000; ++step) {
            unsigned int op = rng() % 10;
            if (op < 5 || model.empty()) {
                const char* name = names[rng() % 7];
                model.emplace_back(name, root->AddItem(name, VORNTAG_TAGMODE_TAG));
            } else if (op < 7) {
                unsigned int pos = rng() % (model.size() + 1);
                int r = root->DeleteItem(pos);
                ASSERT_EQ(pos < model.size() ? 1 : 0, r);
                if (r) model.erase(model.begin() + pos);
            } else if (op < 9) {
                std::string k = key(names[rng() % 7]);
                std::vector<size_t> hits;
                for (size_t i = 0; i < model.size(); ++i)
                    if (key(model[i].first) == k) hits.push_back(i);
                unsigned int occ = rng() % (hits.size() + 1);
                int r = root->DeleteItem(k.c_str(), occ);
                ASSERT_EQ(occ < hits.size() ? 1 : 0, r);
                if (r) model.erase(model.begin() + hits[occ]);
            } else {
                size_t i = rng() % model.size();
                const char* name = names[rng() % 7];
                model[i].second->Initialize(name, VORNTAG_TAGMODE_TAG, bNoCase);
                model[i].first = name;
            }
            ASSERT_EQ(model.size(), root->GetItemCount());
            ASSERT_EQ(1, CVornTagTree::CheckIndex(*root.get())) << step;
        }
        std::map<std::string, std::vector<CVornTag1*>> byKey;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(model[i].second, root->Item(static_cast<unsigned int>(i)));
            byKey[key(model[i].first)].push_back(model[i].second);
        }
        EXPECT_EQ(byKey.size(), root->GetItemMapCount());
        for (const auto& e : byKey) {
            EXPECT_EQ(e.second.size(), root->GetItemMapArrayCount(e.first.c_str()));
            for (size_t k = 0; k < e.second.size(); ++k)
                EXPECT_EQ(e.second[k], root->Item(e.first.c_str(), static_cast<unsigned int>(k)));
        }
    }
}

TEST(SpineItems, VeryDeepTreeIsReleasedWithoutRecursion) {
    CVornBaseClass* p = nullptr;
    ASSERT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &p));
    CVornTag1* root = static_cast<CVornTag1*>(p);
    root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    CVornTag1* n = root;
    for (int i = 0; i < 100000; ++i) n = n->AddItem("d", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(0ul, root->Release());
}
