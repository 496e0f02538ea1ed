// Attributes looked up by name in long lists (past the length where the node keeps a name
// index), checked against a plain model under adds, replacements, removals, list merges,
// copies and case flag changes; names in both cases and double-byte names whose trail byte
// is a letter. The model's key form is its own, not the library's upper-casing.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../fuzz/EditModel.h"
#include "TestTree.h"
#include "tree/AttrIndex.h"
#include "tree/TagTree.h"

namespace {

struct AttrModel {
    int bNoCase = 0;
    bool bLists = false;
    std::vector<std::pair<std::string, std::string>> attrs;

    // The tests run in the default system code page, CP932.
    std::string Key(const std::string& s) const { return fuzz::KeyForm(s, bNoCase, false); }
    int Find(const std::string& name) const {
        for (size_t i = 0; i < attrs.size(); ++i)
            if (Key(attrs[i].first) == Key(name)) return static_cast<int>(i);
        return -1;
    }
    void Add(const std::string& name, const std::string& value) {
        bLists = true;
        int i = Find(name);
        if (i >= 0) {
            attrs[static_cast<size_t>(i)].second = value;
        } else {
            attrs.emplace_back(name, value);
        }
    }
};

void ExpectAgrees(CVornTag1* node, const AttrModel& m, const std::vector<std::string>& names) {
    ASSERT_EQ(m.bLists ? static_cast<int>(m.attrs.size()) : -1, node->GetAttrCount());
    for (size_t i = 0; i < m.attrs.size(); ++i) {
        CString strName, strValue;
        ASSERT_EQ(m.attrs[i].first.empty() ? 0 : 1,
                  node->GetAttr(static_cast<int>(i), strName, strValue));
        ASSERT_EQ(m.attrs[i].first, strName.Str()) << i;
    }
    for (const std::string& name : names) {
        int i = m.Find(name);
        ASSERT_EQ(i, node->GetAttrIndex(name.c_str())) << name;
        CString strValue;
        ASSERT_EQ(i >= 0 ? 1 : 0, node->GetAttr(name.c_str(), strValue)) << name;
        if (i >= 0) {
            ASSERT_EQ(m.attrs[static_cast<size_t>(i)].second, strValue.Str()) << name;
        }
    }
}

std::vector<std::string> Names(size_t n) {
    // Trail bytes 0x61 and 0x41 ("a", "A") stand for two different double-byte characters.
    std::vector<std::string> names = {"",         "a",          "A",         "\x83\x61",
                                      "\x83\x41", "x\x83\x61y", "X\x83\x41Y"};
    for (size_t i = 0; names.size() < n; ++i) {
        names.push_back("attr" + std::to_string(i));
        names.push_back("ATTR" + std::to_string(i));
    }
    names.resize(n);
    return names;
}

void RunRandomModel(unsigned int nSeed, int bNoCase, size_t nNames) {
    TreeRoot root("r", bNoCase);
    CVornTag1* node = root->AddItem("n", VORNTAG_TAGMODE_TAG);
    AttrModel m;
    m.bNoCase = bNoCase;
    std::vector<std::string> names = Names(nNames);
    std::mt19937 rng(nSeed);
    for (int step = 0; step < 6000; ++step) {
        // Grow to a few hundred attributes, then shrink, twice.
        bool bGrowing = (step / 1500) % 2 == 0;
        unsigned int op = rng() % 100;
        const std::string& name = names[rng() % names.size()];
        std::string value = "v" + std::to_string(step);
        if (op < (bGrowing ? 55u : 20u)) {
            ASSERT_EQ(1, node->AddAttr(name.c_str(), value.c_str()));
            m.Add(name, value);
        } else if (op < 80) {
            int i = m.Find(name);
            ASSERT_EQ(i >= 0 ? 1 : 0, node->RemoveAttr(name.c_str())) << name;
            if (i >= 0) m.attrs.erase(m.attrs.begin() + i);
        } else if (op < 96) {
            CString strValue;
            int i = m.Find(name);
            ASSERT_EQ(i >= 0 ? 1 : 0, node->GetAttr(name.c_str(), strValue)) << name;
        } else if (op < 99) {
            // A merge of whole lists, which the index does not follow call by call.
            CStringArray addNames, addValues;
            for (int k = 0; k < 5; ++k) {
                const std::string& n = names[rng() % names.size()];
                addNames.Add(CString(n.c_str()));
                addValues.Add(CString(value.c_str()));
                if (!n.empty()) m.Add(n, value);
            }
            ASSERT_EQ(1, node->SetAttr(addNames, addValues));
        } else {
            m.bNoCase = !m.bNoCase;
            node->Initialize(nullptr, VORNTAG_TAGMODE_TAG, m.bNoCase);
            // Names unique before may now be one attribute twice: the model keeps them as the
            // node does, and lookups find the first.
        }
        if (step % 211 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectAgrees(node, m, names)) << "step " << step;
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectAgrees(node, m, names));
    // A copy with its attributes agrees too, and so does the original after it.
    CVornTag1* copy = root->AddItem("copy", VORNTAG_TAGMODE_TAG);
    copy->TagCopy(node, 1);
    AttrModel mc = m;
    mc.bNoCase = bNoCase;
    mc.attrs.clear();
    // An attribute without a name reads back as nothing, and is copied so.
    for (const auto& a : m.attrs) mc.Add(a.first, a.first.empty() ? "" : a.second);
    ASSERT_NO_FATAL_FAILURE(ExpectAgrees(copy, mc, names));
}

}  // namespace

TEST(TreeAttrIndex, RandomOperationsAgreeWithTheModel) {
    unsigned int nSeed = 3;
    for (int bNoCase : {0, 1}) {
        for (size_t nNames : {size_t{20}, size_t{400}}) {
            SCOPED_TRACE(testing::Message() << "nocase " << bNoCase << " names " << nNames);
            ASSERT_NO_FATAL_FAILURE(RunRandomModel(nSeed++, bNoCase, nNames));
        }
    }
}

// Names that become one attribute when the case flag is set: lookups find the first, and
// after its removal the next.
TEST(TreeAttrIndex, RepeatedNamesFindTheFirst) {
    TreeRoot root;
    CVornTag1* node = root->AddItem("n", VORNTAG_TAGMODE_TAG);
    const int kCount = CVornAttrIndex::kFromCount + 20;
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(1, node->AddAttr(("k" + std::to_string(i)).c_str(), "v"));
    ASSERT_EQ(1, node->AddAttr("K5", "second"));
    EXPECT_EQ(5, node->GetAttrIndex("k5"));
    EXPECT_EQ(kCount, node->GetAttrIndex("K5"));
    node->Initialize(nullptr, VORNTAG_TAGMODE_TAG, 1);
    EXPECT_EQ(5, node->GetAttrIndex("K5"));
    ASSERT_EQ(1, node->RemoveAttr("K5"));
    EXPECT_EQ(kCount - 1, node->GetAttrIndex("k5"));
    CString strValue;
    ASSERT_EQ(1, node->GetAttr("k5", strValue));
    EXPECT_EQ("second", strValue.Str());
    ASSERT_EQ(1, node->RemoveAttr("k5"));
    EXPECT_EQ(-1, node->GetAttrIndex("k5"));
    EXPECT_EQ(kCount - 1, node->GetAttrCount());
}

namespace {

// A derived class that writes its lists directly, as the protected fields allow.
class CDirectLists : public CVornTag1 {
  public:
    void RenameRaw(int i, const char* pszName) { (*m_pAttrNames)[i] = pszName; }
};

}  // namespace

// A derived class may change a name in place: it is then found by its new name only.
TEST(TreeAttrIndex, ListsChangedInPlaceByADerivedClass) {
    CDirectLists node;
    node.Initialize("n", VORNTAG_TAGMODE_TAG, 0);
    const int kCount = CVornAttrIndex::kFromCount + 20;
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(1, node.AddAttr(("k" + std::to_string(i)).c_str(), "v"));
    EXPECT_EQ(kCount - 1, node.GetAttrIndex(("k" + std::to_string(kCount - 1)).c_str()));
    node.RenameRaw(10, "renamed");
    EXPECT_EQ(10, node.GetAttrIndex("renamed"));
    EXPECT_EQ(-1, node.GetAttrIndex("k10"));
    ASSERT_EQ(1, node.AddAttr("k10", "again"));
    EXPECT_EQ(kCount, node.GetAttrIndex("k10"));
}

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

// Every position and every name of names read back as the model has them.
void ExpectEveryResult(CVornTag1* node, const Pairs& m, const std::vector<std::string>& names,
                       int bNoCase) {
    ASSERT_EQ(static_cast<int>(m.size()), node->GetAttrCount());
    CString strName, strValue;
    for (size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(1, node->GetAttr(static_cast<int>(i), strName, strValue)) << i;
        ASSERT_EQ(m[i].first, strName.Str()) << i;
        ASSERT_EQ(m[i].second, strValue.Str()) << i;
    }
    ASSERT_EQ(0, node->GetAttr(static_cast<int>(m.size()), strName, strValue));
    for (const std::string& name : names) {
        int nAt = -1;
        for (size_t i = 0; i < m.size() && nAt < 0; ++i) {
            if (m[i].first == name) nAt = static_cast<int>(i);
        }
        // Without case the name is asked for in capitals too.
        std::string strAsked = name;
        if (bNoCase) strAsked[0] = 'A';
        ASSERT_EQ(nAt, node->GetAttrIndex(strAsked.c_str())) << strAsked;
        ASSERT_EQ(nAt >= 0 ? 1 : 0, node->GetAttr(strAsked.c_str(), strValue)) << strAsked;
        if (nAt >= 0) {
            ASSERT_EQ(m[static_cast<size_t>(nAt)].second, strValue.Str()) << strAsked;
        }
    }
}

}  // namespace

// Attributes removed by name from the front, from the back and in a shuffled order, with an
// attribute added between some removals, on lists that stay short enough to be looked through
// and lists past the index length, made by AddAttr and by a load: after every step every
// result by position and by name agrees with the model.
TEST(TreeAttrIndex, RemovalsInEveryOrderAgreeAfterEachStep) {
    enum Order { kFront, kBack, kShuffled };
    std::mt19937 rng(5);
    for (int bLoaded : {0, 1}) {
        for (int bNoCase : {0, 1}) {
            for (int nCount :
                 {5, CVornAttrIndex::kFromCount, CVornAttrIndex::kFromCount + 1, 150}) {
                for (Order order : {kFront, kBack, kShuffled}) {
                    SCOPED_TRACE(testing::Message() << "loaded " << bLoaded << " nocase " << bNoCase
                                                    << " count " << nCount << " order " << order);
                    TreeRoot root("r", bNoCase);
                    Pairs m;
                    std::vector<std::string> names;
                    std::string strText = "<n";
                    for (int i = 0; i < nCount; ++i) {
                        names.push_back("a" + std::to_string(i));
                        m.emplace_back(names.back(), "v" + std::to_string(i));
                        strText += " " + m.back().first + "=\"" + m.back().second + "\"";
                    }
                    strText += "/>";
                    CVornTag1* node;
                    if (bLoaded) {
                        ASSERT_EQ(1, root->SetTagString(strText.c_str()));
                        node = root->Item(0u);
                    } else {
                        node = root->AddItem("n", VORNTAG_TAGMODE_TAG);
                        for (const auto& a : m) node->AddAttr(a.first.c_str(), a.second.c_str());
                    }
                    ASSERT_NE(nullptr, node);
                    std::vector<std::string> removals = names;
                    if (order == kBack) std::reverse(removals.begin(), removals.end());
                    if (order == kShuffled) std::shuffle(removals.begin(), removals.end(), rng);
                    names.push_back("absent");
                    ASSERT_NO_FATAL_FAILURE(ExpectEveryResult(node, m, names, bNoCase));
                    for (size_t k = 0; k < removals.size(); ++k) {
                        std::string strAsked = removals[k];
                        if (bNoCase && k % 2) strAsked[0] = 'A';
                        ASSERT_EQ(1, node->RemoveAttr(strAsked.c_str())) << strAsked;
                        ASSERT_EQ(0, node->RemoveAttr(strAsked.c_str())) << strAsked;
                        for (size_t i = 0; i < m.size(); ++i) {
                            if (m[i].first == removals[k]) {
                                m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
                                break;
                            }
                        }
                        if (k % 9 == 4) {
                            // Appended behind the rest; removed later with the others.
                            std::string strNew = "a" + std::to_string(nCount + k);
                            ASSERT_EQ(1, node->AddAttr(strNew.c_str(), "added"));
                            m.emplace_back(strNew, "added");
                            names.push_back(strNew);
                            removals.push_back(strNew);
                        }
                        ASSERT_NO_FATAL_FAILURE(ExpectEveryResult(node, m, names, bNoCase))
                            << "after removing " << strAsked;
                    }
                    EXPECT_EQ(0, node->GetAttrCount());
                }
            }
        }
    }
}

// A copy with many attributes, the copy of a child and a node that had attributes before,
// ends with its lists in one allocation, where lookups by name go through the index.
TEST(TreeAttrIndex, CopiedListsKeepAnIndex) {
    TreeRoot root;
    CVornTag1* holder = root->AddItem("holder", VORNTAG_TAGMODE_TAG);
    CVornTag1* src = holder->AddItem("src", VORNTAG_TAGMODE_TAG);
    const int kCount = CVornAttrIndex::kFromCount + 40;
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(1, src->AddAttr(("k" + std::to_string(i)).c_str(), "v"));
    CVornTag1* copy = root->AddItem("copy", VORNTAG_TAGMODE_TAG);
    copy->TagCopy(holder, 1);
    CVornTag1* used = root->AddItem("used", VORNTAG_TAGMODE_TAG);
    ASSERT_EQ(1, used->AddAttr("own", "1"));
    used->TagCopy(src, 1);
    for (CVornTag1* dest : {copy->Item("src", 0), used}) {
        SCOPED_TRACE(dest == used ? "used" : "child of a copy");
        ASSERT_NE(nullptr, dest);
        const int nOwn = dest == used ? 1 : 0;
        ASSERT_EQ(kCount + nOwn, dest->GetAttrCount());
        EXPECT_EQ(nOwn + 7, dest->GetAttrIndex("k7"));
        CVornAttrIndex** ppIndex = CVornTagTree::AttrIndexSlot(*dest);
        ASSERT_NE(nullptr, ppIndex);
        EXPECT_NE(nullptr, *ppIndex);
        ASSERT_EQ(1, dest->RemoveAttr("k0"));
        EXPECT_EQ(nOwn + 6, dest->GetAttrIndex("k7"));
    }
}

// A loaded list keeps no index where it was loaded: the first lookup in a long one moves it
// to lists of one allocation on the heap, which keep one, and every string stays as it was.
TEST(TreeAttrIndex, ALoadedLongListMovesToWhereItKeepsAnIndex) {
    for (int nCount : {CVornAttrIndex::kFromCount, CVornAttrIndex::kFromCount + 9}) {
        SCOPED_TRACE(nCount);
        TreeRoot root;
        std::string strText = "<n";
        for (int i = 0; i < nCount; ++i)
            strText += " k" + std::to_string(i) + "=\"value " + std::to_string(i) + "\"";
        ASSERT_EQ(1, root->SetTagString((strText + "/>").c_str()));
        CVornTag1* node = root->Item(0u);
        CString strKept;
        ASSERT_EQ(1, node->GetAttr(3, strKept, strKept));
        EXPECT_EQ(nullptr, CVornTagTree::AttrIndexSlot(*node));
        EXPECT_EQ(7, node->GetAttrIndex("k7"));
        CVornAttrIndex** ppIndex = CVornTagTree::AttrIndexSlot(*node);
        const bool bLong = nCount > CVornAttrIndex::kFromCount;
        EXPECT_EQ(bLong, ppIndex != nullptr && *ppIndex != nullptr);
        ASSERT_EQ(nCount, node->GetAttrCount());
        for (int i = 0; i < nCount; ++i) {
            CString strValue;
            ASSERT_EQ(1, node->GetAttr(("k" + std::to_string(i)).c_str(), strValue));
            EXPECT_EQ(CString(("value " + std::to_string(i)).c_str()), strValue);
        }
        EXPECT_EQ(CString("value 3"), strKept);
        ASSERT_EQ(1, node->RemoveAttr("k0"));
        ASSERT_EQ(1, node->AddAttr("k0", "again"));
        EXPECT_EQ(nCount - 1, node->GetAttrIndex("k0"));
        EXPECT_EQ(6, node->GetAttrIndex("k7"));
    }
}
