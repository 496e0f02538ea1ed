// The text of a load in shared blocks: strings taken from a tree outlive it, a load's blocks go
// with its last string, names of a load share one buffer, and changes never reach other copies.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestTree.h"
#include "frame/RawMemory.h"
#include "frame/StringAccess.h"
#include "frame/TextBlock.h"

namespace {

// A root released by hand, so that a test can end the tree before its strings.
CVornTag1* NewRoot() {
    CVornBaseClass* p = nullptr;
    EXPECT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &p));
    CVornTag1* pRoot = static_cast<CVornTag1*>(p);
    pRoot->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    return pRoot;
}

// About nBytes of markup: records with distinct values and attributes, names that repeat.
std::string BigDocument(size_t nBytes) {
    std::string s = "<records>";
    for (int i = 0; s.size() < nBytes; ++i) {
        s += "<rec id=\"r" + std::to_string(i) + "\" kind=\"k" + std::to_string(i % 7) +
             "\"><name>record number " + std::to_string(i) +
             " with some text</name><v>value &amp; " + std::to_string(i * 31) + "</v></rec>";
    }
    return s + "</records>";
}

const vorn::CStringData* DataOf(const CString& s) {
    return vorn::CStringAccess::Data(s);
}

// n bytes that differ from string to string, so that a text written over another shows.
std::string TextOf(size_t n, int nSeed) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + (i * 7 + n + nSeed * 13) % 90);
    return s;
}

}  // namespace

TEST(TreeTextBlocks, StringsTakenFromATreeOutliveIt) {
    CVornTag1* pRoot = NewRoot();
    ASSERT_EQ(1, pRoot->SetTagString("<cfg mode=\"fast\" level=\"3\"><item k=\"a b\">first value"
                                     "</item><item>second &lt;x&gt;</item><\x95\x5c>\x83\x5c"
                                     "</\x95\x5c></cfg>"));
    CVornTag1* pCfg = pRoot->Item(0u);
    ASSERT_NE(nullptr, pCfg);
    std::vector<std::pair<CString, std::string>> kept;
    kept.emplace_back(pRoot->GetItemName(0u), "cfg");
    kept.emplace_back(pCfg->GetItemName(0u), "item");
    kept.emplace_back(pCfg->GetItemName(2u), "\x95\x5c");
    kept.emplace_back(pCfg->GetItemValue(0u), "first value");
    kept.emplace_back(pCfg->GetItemValue("item", 1), "second <x>");
    kept.emplace_back(pCfg->GetItemValue("\x95\x5c", 0), "\x83\x5c");
    CString strName, strValue, strByName, strInner;
    ASSERT_EQ(1, pCfg->GetAttr(1, strName, strValue));
    kept.emplace_back(strName, "level");
    kept.emplace_back(strValue, "3");
    ASSERT_EQ(1, pCfg->GetAttr("mode", strByName));
    kept.emplace_back(strByName, "fast");
    ASSERT_EQ(1, pCfg->Item(0u)->GetAttr("k", strInner));
    kept.emplace_back(strInner, "a b");
    // Each of them is the tree's own text, not a copy.
    EXPECT_EQ(0, vorn::CStringAccess::Data(kept[3].first)->AllocLength());
    EXPECT_NE(nullptr, vorn::CStringAccess::Data(kept[3].first)->Block());
    pRoot->Release();
    for (const auto& k : kept) EXPECT_EQ(k.second, k.first.Str());
    // Still usable as strings: changed, they get buffers of their own.
    kept[3].first += "!";
    kept[1].first.MakeUpper();
    EXPECT_EQ(CString("first value!"), kept[3].first);
    EXPECT_EQ(CString("ITEM"), kept[1].first);
}

TEST(TreeTextBlocks, BlocksGoWithTheLastStringOfTheLoad) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    const std::string strDoc = BigDocument(3u << 20);
    CVornTag1* pRoot = NewRoot();
    ASSERT_EQ(1, pRoot->SetTagString(strDoc.c_str()));
    EXPECT_GE(vorn::LiveTextBlocks(), nBaseline + 2) << "a load of a few MB takes several blocks";
    CVornTag1* pRecords = pRoot->Item(0u);
    ASSERT_NE(nullptr, pRecords);
    const unsigned int nLast = pRecords->GetItemCount() - 1;
    CString strKept = pRecords->Item(nLast)->GetItemValue("name", 0);
    const std::string strText = "record number " + std::to_string(nLast) + " with some text";
    EXPECT_EQ(strText, strKept.Str());
    pRoot->Release();
    EXPECT_GT(vorn::LiveTextBlocks(), nBaseline) << "the kept string's block went with the tree";
    EXPECT_EQ(strText, strKept.Str());
    CString strCopy = strKept;
    strKept.Empty();
    EXPECT_GT(vorn::LiveTextBlocks(), nBaseline);
    strCopy = "other";
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

TEST(TreeTextBlocks, FailedAndRepeatedLoadsLeaveNoBlockBehind) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    const std::string strDoc = BigDocument(1u << 20);
    {
        // The mismatch comes only at the very end, after every value was made.
        TreeRoot tree;
        const std::string strBad = strDoc.substr(0, strDoc.size() - 10) + "</wrong>";
        EXPECT_EQ(0, tree->SetTagString(strBad.c_str()));
        EXPECT_STREQ("ETAG040", tree->GetVornErrorCode());
        EXPECT_EQ(0u, tree->GetItemCount());
        EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    }
    {
        // A failed load into a tree that has children takes them and leaves no block.
        TreeRoot tree;
        ASSERT_EQ(1, tree->SetTagString("<keep>v</keep>"));
        EXPECT_EQ(0, tree->SetTagString("<a><b>x</b></c>"));
        EXPECT_EQ(0u, tree->GetItemCount());
        EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    }
    CString strFirst, strSecond, strAdded;
    {
        // Loads that append to a tree with children, and SetTagString twice into one tree.
        TreeRoot tree;
        tree->AddItem("added", VORNTAG_TAGMODE_TAG);
        ASSERT_EQ(1, tree->SetItemValue("added", 0, "by hand"));
        ASSERT_EQ(1, tree->SetTagString(strDoc.c_str()));
        const size_t nAfterOne = vorn::LiveTextBlocks();
        EXPECT_GT(nAfterOne, nBaseline);
        ASSERT_EQ(1, tree->SetTagString("<second>two</second>"));
        EXPECT_GT(vorn::LiveTextBlocks(), nAfterOne);
        ASSERT_EQ(3u, tree->GetItemCount());
        strAdded = tree->GetItemValue(0u);
        strFirst = tree->Item(1u)->Item(0u)->GetItemValue("v", 0);
        strSecond = tree->GetItemValue("second", 0);
        EXPECT_EQ(CString("by hand"), strAdded);
        EXPECT_EQ(CString("value & 0"), strFirst);
        EXPECT_EQ(CString("two"), strSecond);
    }
    EXPECT_EQ(CString("value & 0"), strFirst);
    EXPECT_EQ(CString("two"), strSecond);
    EXPECT_GT(vorn::LiveTextBlocks(), nBaseline);
    strFirst.Empty();
    strSecond.Empty();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

TEST(TreeTextBlocks, NamesOfALoadShareOneBuffer) {
    TreeRoot tree;
    ASSERT_EQ(1, tree->SetTagString("<r><e id=\"1\" x=\"a\">one</e><f id=\"2\">two</f>"
                                    "<e id=\"3\">three</e></r>"));
    CVornTag1* pR = tree->Item(0u);
    ASSERT_NE(nullptr, pR);
    CString strE0 = pR->GetItemName(0u);
    CString strE2 = pR->GetItemName(2u);
    EXPECT_EQ(CString("e"), strE0);
    EXPECT_EQ(strE0.GetString(), strE2.GetString());
    CString strId[3], strValue[3];
    for (unsigned int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, pR->Item(i)->GetAttr(0, strId[i], strValue[i]));
    }
    EXPECT_EQ(CString("id"), strId[1]);
    EXPECT_EQ(strId[0].GetString(), strId[1].GetString());
    EXPECT_EQ(strId[0].GetString(), strId[2].GetString());

    // A client's change to a name gives it a buffer of its own.
    strE0 += "x";
    strId[0].MakeUpper();
    EXPECT_EQ(CString("ex"), strE0);
    EXPECT_EQ(CString("ID"), strId[0]);
    EXPECT_EQ(CString("e"), strE2);
    EXPECT_EQ(CString("e"), pR->GetItemName(0u));
    EXPECT_EQ(CString("id"), strId[2]);
    EXPECT_EQ(2u, pR->GetItemMapArrayCount("e"));
    CString strAttr;
    ASSERT_EQ(1, pR->Item(2u)->GetAttr("id", strAttr));
    EXPECT_EQ(CString("3"), strAttr);

    // SetItemValue replaces the tree's value only; copies taken before keep theirs.
    CString strOne = pR->GetItemValue(0u);
    CString strOneAgain = strOne;
    ASSERT_EQ(1, pR->SetItemValue(0u, "uno"));
    EXPECT_EQ(CString("one"), strOne);
    EXPECT_EQ(CString("one"), strOneAgain);
    EXPECT_EQ(CString("uno"), pR->GetItemValue(0u));
    CString strThree = pR->GetItemValue("e", 1);
    strThree += " more";
    EXPECT_EQ(CString("three"), pR->GetItemValue("e", 1));
    CString strText;
    ASSERT_EQ(1, tree->GetTagString(strText));
    EXPECT_NE(-1, strText.Find(">three<"));
    EXPECT_EQ(-1, strText.Find("more"));
}

TEST(TreeTextBlocks, ALoadedValueIsSharedUnlessTheTrimChangesIt) {
    TreeRoot tree;
    ASSERT_EQ(1, tree->SetTrimMode(VNBP_TRIM_NONE));
    ASSERT_EQ(1, tree->SetTagString("<a>plain</a><b> \t spaced\r\n </b>"));
    CString strPlain = tree->GetItemValue(0u);
    EXPECT_EQ(strPlain.GetString(), tree->GetItemValue("a", 0).GetString());
    CString strSpaced = tree->GetItemValue(1u);
    EXPECT_EQ(CString(" \t spaced\r\n "), strSpaced);
    EXPECT_EQ(strSpaced.GetString(), tree->GetItemValue(1u).GetString());
    for (VNBP_TRIM_MODE eMode : {VNBP_TRIM_LEFT, VNBP_TRIM_RIGHT, VNBP_TRIM_BOTH}) {
        ASSERT_EQ(1, tree->SetTrimMode(eMode));
        CString strTrimmed = tree->GetItemValue(1u);
        EXPECT_EQ(VornBpTrimString(" \t spaced\r\n ", eMode), strTrimmed) << eMode;
        EXPECT_NE(strSpaced.GetString(), strTrimmed.GetString());
        // A value the trim leaves as it is stays shared.
        EXPECT_EQ(strPlain.GetString(), tree->GetItemValue(0u).GetString());
    }
    EXPECT_EQ(CString(" \t spaced\r\n "), strSpaced);
}

TEST(TreeTextBlocks, LongValuesAndManyDistinctNames) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    // Values far larger than a block, one of them blank only (trimmed to nothing), and more
    // distinct names than a load shares.
    const std::string strLong(300000, 'L');
    std::string strDoc =
        "<big>" + strLong + "</big><blank>" + std::string(400000, ' ') + "</blank><many>";
    for (int i = 0; i < 6000; ++i) {
        const std::string n = std::to_string(i);
        strDoc += "<n" + n + " a" + n + "=\"" + n + "\">v" + n + "</n" + n + ">";
    }
    strDoc += "</many>";
    CVornTag1* pRoot = NewRoot();
    ASSERT_EQ(1, pRoot->SetTagString(strDoc.c_str()));
    CString strBig = pRoot->GetItemValue("big", 0);
    EXPECT_TRUE(pRoot->GetItemValue("blank", 0).IsEmpty());
    CVornTag1* pMany = pRoot->Item("many", 0);
    ASSERT_NE(nullptr, pMany);
    ASSERT_EQ(6000u, pMany->GetItemCount());
    std::vector<CString> names, attrNames, values;
    for (unsigned int i = 0; i < 6000; i += 7) {
        CString strName, strValue;
        ASSERT_EQ(1, pMany->Item(i)->GetAttr(0, strName, strValue));
        names.push_back(pMany->GetItemName(i));
        attrNames.push_back(strName);
        values.push_back(pMany->GetItemValue(i));
    }
    pRoot->Release();
    EXPECT_EQ(strLong, strBig.Str());
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string n = std::to_string(k * 7);
        ASSERT_EQ("n" + n, names[k].Str());
        ASSERT_EQ("a" + n, attrNames[k].Str());
        ASSERT_EQ("v" + n, values[k].Str());
    }
    names.clear();
    attrNames.clear();
    values.clear();
    EXPECT_GT(vorn::LiveTextBlocks(), nBaseline) << "the long value's block went early";
    strBig.Empty();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

// A tree's release counts the copies of a buffer down together, the names of a document
// meeting in a small table; however many names share it, each buffer's count comes out
// exact: a copy a client kept is its buffer's only holder once the tree is gone.
TEST(TreeTextBlocks, CopiesKeptFromATreeAreTheOnlyHoldersOnceItGoes) {
    struct Case {
        int nNames;    // distinct element names, each with an attribute name of its own
        int nRepeats;  // elements of each name, in turns
    };
    for (const Case& c : {Case{1, 1}, Case{3, 5}, Case{40, 3}, Case{64, 2}, Case{200, 4},
                          Case{2000, 2}, Case{9000, 1}}) {
        std::string strDoc = "<r>";
        for (int k = 0; k < c.nRepeats; ++k) {
            for (int i = 0; i < c.nNames; ++i) {
                const std::string n = std::to_string(i);
                strDoc +=
                    "<e" + n + " a" + n + "=\"" + std::to_string(k) + "\">v" + n + "</e" + n + ">";
            }
        }
        strDoc += "</r>";
        CVornTag1* pRoot = NewRoot();
        ASSERT_EQ(1, pRoot->SetTagString(strDoc.c_str()));
        CVornTag1* pR = pRoot->Item(0u);
        ASSERT_NE(nullptr, pR);
        // From the last elements of each name: one copy of its name, two of its attribute's
        // name and its value.
        std::vector<CString> kept;
        const unsigned int nLast = static_cast<unsigned int>(c.nNames * (c.nRepeats - 1));
        for (unsigned int i = nLast; i < pR->GetItemCount(); ++i) {
            CString strName, strValue;
            ASSERT_EQ(1, pR->Item(i)->GetAttr(0, strName, strValue));
            kept.push_back(pR->GetItemName(i));
            kept.push_back(strName);
            kept.push_back(strName);
            kept.push_back(pR->GetItemValue(i));
        }
        pRoot->Release();
        for (size_t k = 0; k < kept.size(); k += 4) {
            const std::string n = std::to_string(k / 4);
            ASSERT_EQ("e" + n, kept[k].Str()) << c.nNames;
            ASSERT_EQ(1, DataOf(kept[k])->nRefs.load()) << c.nNames << " e" << n;
            ASSERT_EQ("a" + n, kept[k + 1].Str()) << c.nNames;
            ASSERT_EQ(2, DataOf(kept[k + 1])->nRefs.load()) << c.nNames << " a" << n;
            ASSERT_EQ("v" + n, kept[k + 3].Str()) << c.nNames;
            ASSERT_EQ(1, DataOf(kept[k + 3])->nRefs.load()) << c.nNames << " v" << n;
        }
    }
}

TEST(TreeTextBlocks, ConvertedLoadsOutliveTheTreeToo) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    CString strName, strValue, strAttr;
    {
        TreeRoot tree;
        tree->SetStrType(VORNTAG_STRTYPE_UTF8);
        ASSERT_EQ(1, tree->SetTagString(
                         "<\xe5\x80\xa4 k=\"\xe8\xa1\xa8\">\xe3\x82\xbd x</\xe5\x80\xa4>"));
        strName = tree->GetItemName(0u);
        strValue = tree->GetItemValue(0u);
        ASSERT_EQ(1, tree->Item(0u)->GetAttr("k", strAttr));
    }
    EXPECT_EQ(std::string("\x92\x6c"), strName.Str());     // 値
    EXPECT_EQ(std::string("\x83\x5c x"), strValue.Str());  // ソ x
    EXPECT_EQ(std::string("\x95\x5c"), strAttr.Str());     // 表
    strName.Empty();
    strValue.Empty();
    strAttr.Empty();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

TEST(TreeTextBlocks, ACopiedSubtreeKeepsTheLoadedTextOfItsSource) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    const char* const kDoc = "<cfg a=\"1\"><item k=\"v\">first</item><item>second</item></cfg>";
    TreeRoot copy;
    CString strBefore;
    {
        CVornTag1* pSource = NewRoot();
        ASSERT_EQ(1, pSource->SetTagString(kDoc));
        CVornTag1* pCfg = copy->AddItem("cfg", VORNTAG_TAGMODE_TAG);
        ASSERT_NE(nullptr, pCfg);
        pCfg->TagCopy(pSource->Item(0u), 1);
        ASSERT_EQ(1, pSource->GetTagString(strBefore));
        // The copy's change never reaches the source.
        ASSERT_EQ(1, pCfg->SetItemValue(0u, "changed"));
        ASSERT_EQ(1, pCfg->Item(1u)->AddAttr("new", "x"));
        CString strSource;
        ASSERT_EQ(1, pSource->GetTagString(strSource));
        EXPECT_EQ(strBefore, strSource);
        pSource->Release();
    }
    // The source is gone; the copy still holds the texts it shares with it.
    CVornTag1* pCfg = copy->Item(0u);
    ASSERT_NE(nullptr, pCfg);
    EXPECT_EQ(CString("changed"), pCfg->GetItemValue(0u));
    EXPECT_EQ(CString("second"), pCfg->GetItemValue("item", 1));
    EXPECT_EQ(CString("item"), pCfg->GetItemName(1u));
    CString strK, strA;
    ASSERT_EQ(1, pCfg->Item(0u)->GetAttr("k", strK));
    ASSERT_EQ(1, pCfg->GetAttr("a", strA));
    EXPECT_EQ(CString("v"), strK);
    EXPECT_EQ(CString("1"), strA);
    EXPECT_GT(vorn::LiveTextBlocks(), nBaseline);
    ASSERT_EQ(1, pCfg->DeleteItem(1u));
    ASSERT_EQ(1, pCfg->DeleteItem(0u));
    ASSERT_EQ(1, copy->DeleteItem(0u));
    strK.Empty();
    strA.Empty();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

TEST(TreeTextBlocks, StringsOfEveryLengthPackInABlockBesideRawMemory) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    struct Raw {
        unsigned char* p;
        size_t n;
        char* pBlock;
    };
    std::vector<std::pair<CString, std::string>> strings;
    std::vector<Raw> raws;
    {
        vorn::CTextArena arena;
        // Lengths 0..40 by Assign, then by a Reserve larger than the text, then made in raw
        // room; raw memory of odd sizes between them.
        for (int nPass = 0; nPass < 3; ++nPass) {
            for (size_t n = 0; n <= 40; ++n) {
                const std::string text = TextOf(n, nPass);
                CString str;
                if (nPass == 0) {
                    arena.Assign(str, text.data(), n);
                } else if (nPass == 1) {
                    std::memcpy(arena.Reserve(n + 7), text.data(), n);
                    arena.Commit(str, n);
                } else {
                    alignas(CString) unsigned char room[sizeof(CString)];
                    CString& made = arena.MakeAt(room, text.data(), n);
                    str = made;
                    made.~CString();
                }
                strings.emplace_back(str, text);
                if (n % 3 == 0) {
                    Raw raw{nullptr, 1 + n % 17, nullptr};
                    raw.p = static_cast<unsigned char*>(arena.TakeRaw(raw.n, raw.pBlock));
                    ASSERT_NE(nullptr, raw.p);
                    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(raw.p) % 8) << "raw of " << raw.n;
                    std::memset(raw.p, static_cast<int>(0xA0 + raws.size() % 32), raw.n);
                    raws.push_back(raw);
                }
            }
        }
    }
    // The arena is gone; what it made holds the blocks.
    size_t nPacked = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        const CString& str = strings[i].first;
        const std::string& text = strings[i].second;
        SCOPED_TRACE(text.size());
        ASSERT_EQ(text, str.Str());
        ASSERT_EQ('\0', str.GetString()[text.size()]);
        const vorn::CStringData* pData = DataOf(str);
        if (text.empty()) {
            EXPECT_LT(pData->nRefs.load(), 0) << "an empty text takes no room";
            continue;
        }
        EXPECT_EQ(0, pData->AllocLength());
        ASSERT_NE(nullptr, const_cast<vorn::CStringData*>(pData)->Block());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(str.GetString()) % 4);
        if (i + 1 < strings.size() && !strings[i + 1].second.empty()) {
            const vorn::CStringData* pNext = DataOf(strings[i + 1].first);
            if (const_cast<vorn::CStringData*>(pNext)->Block() ==
                const_cast<vorn::CStringData*>(pData)->Block()) {
                // The next header follows the zero at the next multiple of 4.
                EXPECT_EQ((sizeof(vorn::CStringData) + text.size() + 1 + 3) / 4 * 4,
                          static_cast<size_t>(reinterpret_cast<const char*>(pNext) -
                                              reinterpret_cast<const char*>(pData)));
                ++nPacked;
            }
        }
    }
    EXPECT_GE(nPacked, 90u);
    for (size_t k = 0; k < raws.size(); ++k) {
        const Raw& raw = raws[k];
        EXPECT_GE(reinterpret_cast<char*>(raw.p), raw.pBlock);
        for (size_t i = 0; i < raw.n; ++i)
            ASSERT_EQ(0xA0 + k % 32, raw.p[i]) << "raw " << k << " byte " << i;
        vorn::ReleaseTextBlock(raw.pBlock);
    }
    EXPECT_GT(vorn::LiveTextBlocks(), nBaseline);
    strings.clear();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

// Assign at the edges: strings that fill a block's room to its last byte share it, the next
// one starts a block; a text longer than a shared block takes has one of its own and leaves the
// shared block as it was, one of the longest shared length goes where there is room.
TEST(TreeTextBlocks, AssignFillsABlockToTheLastByteAndGivesLongTextsTheirOwn) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    const size_t nLong = vorn::CTextArena::kSoloAbove;
    std::vector<std::string> texts;
    std::vector<CString> strings;
    auto assign = [&](vorn::CTextArena& arena, size_t n) {
        texts.push_back(TextOf(n, static_cast<int>(texts.size())));
        strings.emplace_back();
        arena.Assign(strings.back(), texts.back().data(), n);
    };
    {
        // The first block of a small text holds 4,080 bytes of strings: four of 1,004 bytes,
        // each behind its 12-byte header and before its zero, with 3 bytes to a multiple of 4.
        vorn::CTextArena arena;
        for (int i = 0; i < 5; ++i) assign(arena, i < 4 ? 1004 : 1);
    }
    {
        // The blocks of a large text have room for several long texts.
        vorn::CTextArena arena(size_t{1} << 20);
        for (size_t n : {size_t{1}, nLong + 1, size_t{1}, nLong, size_t{1}, size_t{0}})
            assign(arena, n);
    }
    auto blockOf = [&](size_t i) {
        return const_cast<vorn::CStringData*>(DataOf(strings[i]))->Block();
    };
    for (size_t i = 0; i < strings.size(); ++i) ASSERT_EQ(texts[i], strings[i].Str()) << i;
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(blockOf(0), blockOf(i)) << i;
    EXPECT_NE(blockOf(0), blockOf(4));
    // The text one byte longer than the longest shared one: alone, right behind the head of a
    // block of its own.
    EXPECT_NE(blockOf(5), blockOf(6));
    EXPECT_EQ(static_cast<ptrdiff_t>(vorn::kOwnBlockHead - sizeof(vorn::CStringData)),
              reinterpret_cast<const char*>(DataOf(strings[6])) - blockOf(6));
    for (size_t i = 7; i < 10; ++i) EXPECT_EQ(blockOf(5), blockOf(i)) << i;
    EXPECT_LT(DataOf(strings[10])->nRefs.load(), 0) << "an empty text takes no room";
    strings.clear();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
}

TEST(TreeTextBlocks, TheHeaderTellsARoomFromAPlaceInABlock) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    const CString strEmpty;
    EXPECT_EQ(0, DataOf(strEmpty)->nPlace);
    EXPECT_EQ(0, DataOf(strEmpty)->AllocLength());
    EXPECT_EQ(nullptr, const_cast<vorn::CStringData*>(DataOf(strEmpty))->Block());

    // A heap string held once changes in place while its room lasts.
    CString strHeap("heap text");
    EXPECT_GE(DataOf(strHeap)->AllocLength(), 9);
    EXPECT_EQ(nullptr, const_cast<vorn::CStringData*>(DataOf(strHeap))->Block());
    const char* const pHeap = strHeap.GetString();
    strHeap.SetAt(0, 'H');
    strHeap += "!";
    strHeap = "short";
    EXPECT_EQ(pHeap, strHeap.GetString());
    EXPECT_EQ(CString("short"), strHeap);

    // A string in a block, even held once, is copied on every kind of change; the block's
    // bytes and its neighbours stay.
    using Change = void (*)(CString&);
    const Change aChanges[] = {
        [](CString& s) { s += "+"; },
        [](CString& s) { s.SetAt(1, '#'); },
        [](CString& s) { s.MakeUpper(); },
        [](CString& s) { s = "xy"; },
        [](CString& s) { s.Delete(0, 1); },
        [](CString& s) { s.Replace('a', 'b'); },
        [](CString& s) {
            s.GetBuffer(0)[0] = 'Q';
            s.ReleaseBuffer();
        },
        [](CString& s) { s.ReleaseBuffer(2); },
        [](CString& s) {
            s.Preallocate(3);
            s.Append("z", 1);
        },
    };
    for (size_t k = 0; k < sizeof aChanges / sizeof aChanges[0]; ++k) {
        SCOPED_TRACE(k);
        CString strBefore, strIn, strAfter;
        {
            vorn::CTextArena arena;
            arena.Assign(strBefore, "before", 6);
            arena.Assign(strIn, "abcdef", 6);
            arena.Assign(strAfter, "after", 5);
        }
        char* const pBlock = const_cast<vorn::CStringData*>(DataOf(strIn))->Block();
        ASSERT_NE(nullptr, pBlock);
        const char* const pOld = strIn.GetString();
        std::string strModel = "abcdef";
        CString strModelled(strModel.c_str());
        aChanges[k](strModelled);
        aChanges[k](strIn);
        EXPECT_EQ(strModelled, strIn);
        EXPECT_NE(pOld, strIn.GetString());
        if (!strIn.IsEmpty()) {
            EXPECT_EQ(nullptr, const_cast<vorn::CStringData*>(DataOf(strIn))->Block());
            EXPECT_GE(DataOf(strIn)->AllocLength(), strIn.GetLength());
        }
        EXPECT_EQ(0, std::memcmp(pOld, "abcdef", 7)) << "the block's bytes were changed";
        EXPECT_EQ(CString("before"), strBefore);
        EXPECT_EQ(CString("after"), strAfter);
        EXPECT_EQ(pBlock, const_cast<vorn::CStringData*>(DataOf(strAfter))->Block());
    }
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());

    // A block of one string's own: the text behind both headers, the block freed when the
    // string is changed.
    size_t nRoom = 0;
    char* pOwn = vorn::AllocOwnBlock(vorn::kOwnBlockHead + 300, nRoom);
    ASSERT_NE(nullptr, pOwn);
    const std::string strText = TextOf(257, 3);
    std::memcpy(pOwn + vorn::kOwnBlockHead, strText.data(), strText.size());
    CString strOwn;
    vorn::AdoptOwnBlock(strOwn, pOwn, strText.size());
    EXPECT_EQ(strText, strOwn.Str());
    EXPECT_EQ(0, DataOf(strOwn)->AllocLength());
    char* const pOwnBlock = const_cast<vorn::CStringData*>(DataOf(strOwn))->Block();
    ASSERT_NE(nullptr, pOwnBlock);
    EXPECT_EQ(static_cast<ptrdiff_t>(vorn::kOwnBlockHead), strOwn.GetString() - pOwnBlock);
    EXPECT_EQ(nBaseline + 1, vorn::LiveTextBlocks());
    CString strOwnCopy = strOwn;
    strOwn.MakeLower();
    EXPECT_EQ(strText, strOwnCopy.Str());
    EXPECT_EQ(nBaseline + 1, vorn::LiveTextBlocks());
    strOwnCopy += "x";
    EXPECT_EQ(strText + "x", strOwnCopy.Str());
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());

    // GetTagString's text, on the heap and mapped, is such a block too, and outlives its tree.
    for (size_t nValue : {size_t{1000}, size_t{2} << 20}) {
        SCOPED_TRACE(nValue);
        CString strTag;
        {
            TreeRoot tree;
            ASSERT_NE(nullptr, tree->AddItem("v", VORNTAG_TAGMODE_TAG));
            ASSERT_EQ(1, tree->SetItemValue("v", 0, std::string(nValue, 'w').c_str()));
            ASSERT_EQ(1, tree->GetTagString(strTag));
        }
        char* const pTagBlock = const_cast<vorn::CStringData*>(DataOf(strTag))->Block();
        ASSERT_NE(nullptr, pTagBlock);
        EXPECT_EQ(static_cast<ptrdiff_t>(vorn::kOwnBlockHead), strTag.GetString() - pTagBlock);
        EXPECT_EQ(0, DataOf(strTag)->AllocLength());
        EXPECT_NE(-1, strTag.Find(std::string(nValue, 'w').c_str()));
        EXPECT_EQ('\0', strTag.GetString()[strTag.GetLength()]);
        EXPECT_EQ(nBaseline + 1, vorn::LiveTextBlocks());
        strTag.Empty();
        EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    }
}

namespace {

bool RefuseBlocks(size_t nBytes) {
    return nBytes == 65536;
}

// The text of a load of strDoc, and the blocks kept while its tree stands.
std::string LoadAndDrop(const std::string& strDoc, size_t& nKept) {
    CVornTag1* pRoot = NewRoot();
    EXPECT_EQ(1, pRoot->SetTagString(strDoc.c_str()));
    nKept = vorn::KeptTextBlocks();
    CString str;
    EXPECT_EQ(1, pRoot->GetTagString(str));
    pRoot->Release();
    return str.Str();
}

}  // namespace

TEST(TreeTextBlocks, ALoadTakesTheBlocksTheLastLargeTreeLeft) {
    const size_t nBaseline = vorn::LiveTextBlocks();
    // Large enough that most of its blocks are kept without their pages.
    const std::string strDoc = BigDocument(12u << 20);
    size_t nKept;
    const std::string strFirst = LoadAndDrop(strDoc, nKept);
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    const size_t nLeft = vorn::KeptTextBlocks();
    EXPECT_GT(nLeft, nKept + 100) << "the tree's blocks wait for the next load";
    EXPECT_EQ(strFirst, LoadAndDrop(strDoc, nKept)) << "kept blocks carry nothing over";
    EXPECT_EQ(0u, nKept) << "the same load again takes every block kept";
    EXPECT_EQ(nLeft, vorn::KeptTextBlocks());
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    // A kept block is memory asked for like any other: a refusal holds for it.
    vorn::SetRawFailHook(&RefuseBlocks);
    CVornTag1* pRoot = NewRoot();
    EXPECT_THROW(pRoot->SetTagString(strDoc.c_str()), std::bad_alloc);
    vorn::SetRawFailHook(nullptr);
    pRoot->Release();
    EXPECT_EQ(nBaseline, vorn::LiveTextBlocks());
    EXPECT_EQ(nLeft, vorn::KeptTextBlocks());
}
