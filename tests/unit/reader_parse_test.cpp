// The item tokenizer, start-tag attribute parsing and tag-name cutting, reached through a
// derived class as a client's subclass would.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ReaderTestUtil.h"
#include "frame/ByteFind.h"
#include "reader/ItemCursor.h"
#include "reader/SimpleTagBytes.h"
#include "reader/TagReader.h"
#include "tree/TagAttrMerge.h"

using readertest::HasError;
using readertest::Mb;

namespace {

class ReaderProbe : public CVornTag1 {
  public:
    ReaderProbe() { Initialize("root", VORNTAG_TAGMODE_TAG, 0); }
    using CVornTag1::GetFileItem;
    using CVornTag1::GetStrToAttrStr;
    using CVornTag1::SetFileItemNames;
    using CVornTag1::TagCut;

    // The items SetFileItemNames cuts from pszText, handed out by GetFileItem.
    std::vector<std::string> Cut(const char* pszText, int& nResult) {
        CVornTagReader::CParseScope scope;
        std::vector<std::string> items;
        nResult = SetFileItemNames(pszText);
        while (*m_nFileItemIndex < static_cast<unsigned int>(m_sFileItemNames->GetSize()))
            items.push_back(GetFileItem().Str());
        EXPECT_THROW(GetFileItem(), CInvalidArgException);
        return items;
    }
};

typedef std::vector<std::string> Items;

struct CutCase {
    const char* pszText;
    Items items;          // on success
    const char* pszCode;  // null: succeeds
    const char* pszMessage;
};

const char kNoTag[] = "タグが存在しません。";
const char kBadTag[] = "不正なタグが存在します。";
const char kBefore[] = "タグ開始より前にスペース以外の文字列が存在します。";
const char kAfter[] = "タグ終了後にスペース以外の文字列が存在します。";

const CutCase kCutCases[] = {
    {"  \r\n<a>x</a>\r\n", {"<a>", "x", "</a>"}, nullptr, nullptr},
    {"<a></a>", {"<a>", "", "</a>"}, nullptr, nullptr},
    {"<a><b>x</b></a>", {"<a>", "<b>", "x", "</b>", "</a>"}, nullptr, nullptr},
    {"<a>x<b/></a>", {"<a>", "<b/>", "", "</a>"}, nullptr, nullptr},
    {"<a/>tail<b/>", {"<a/>", "<b/>"}, nullptr, nullptr},
    {"<a/>  <b/>\n \r", {"<a/>", "<b/>"}, nullptr, nullptr},
    {"<a x=\"1 2\" >  t &amp; u </a>",
     {"<a x=\"1 2\" >", "  t &amp; u ", "</a>"},
     nullptr,
     nullptr},
    {"<a><b/>x</c>", {"<a>", "<b/>", "x", "</c>"}, nullptr, nullptr},
    {"<?xml?><r\t/>", {"<?xml?>", "<r\t/>"}, nullptr, nullptr},
    {"<a x='>'>", {}, "ETAG060", kAfter},
    {"\t<a/>", {}, "ETAG050", kBefore},
    {"x<a/>", {}, "ETAG050", kBefore},
    {"<a/>\t", {}, "ETAG060", kAfter},
    {"<a/>tail", {}, "ETAG060", kAfter},
    {"<a", {}, "ETAG020", kBadTag},
    {"<a>x</a", {}, "ETAG020", kBadTag},
    {"<a/><", {}, "ETAG020", kBadTag},
    {" \r\n ", {}, "ETAG010", kNoTag},
    {"", {}, "ETAG010", kNoTag},
    {"\xE3\x81\x82", {}, "ETAG050", kBefore},
};

}  // namespace

TEST(ReaderTokenizer, CutsItemsAndChecksTheOuterShape) {
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.pszText);
        ReaderProbe probe;
        int nResult = -1;
        Items items = probe.Cut(c.pszText, nResult);
        if (!c.pszCode) {
            EXPECT_EQ(1, nResult);
            EXPECT_EQ(c.items, items);
            EXPECT_EQ(0, probe.HasVornError());
        } else {
            EXPECT_EQ(0, nResult);
            EXPECT_TRUE(HasError(&probe, c.pszCode, Mb(c.pszMessage)));
        }
    }
}

TEST(ReaderTokenizer, NullTextAndNoLoadRunning) {
    ReaderProbe probe;
    int nResult = -1;
    EXPECT_TRUE(probe.Cut(nullptr, nResult).empty());
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(0, probe.HasVornError());
    EXPECT_EQ(0, probe.SetFileItemNames("<a/>"));
    EXPECT_THROW(probe.GetFileItem(), CInvalidArgException);
}

TEST(ReaderTokenizer, MessageBytesInTheCodePage) {
    ReaderProbe probe;
    int nResult = -1;
    probe.Cut("", nResult);
    // タグが存在しません。 in CP932
    EXPECT_STREQ("\x83\x5e\x83\x4f\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42",
                 probe.GetVornErrorMessage());
    {
        readertest::CodePageScope scope("UTF-8");
        probe.Cut("<a", nResult);
        EXPECT_STREQ("不正なタグが存在します。", probe.GetVornErrorMessage());
    }
}

TEST(ReaderTokenizer, HugeItemsInOnePass) {
    ReaderProbe probe;
    int nResult = 0;
    std::string strName(10 << 20, 'n');
    std::string strText = "<" + strName + ">" + strName + "</" + strName + ">";
    Items items = probe.Cut(strText.c_str(), nResult);
    ASSERT_EQ(1, nResult);
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(strName.size() + 2, items[0].size());
    EXPECT_EQ(strName, items[1]);

    std::string strMany;
    for (int i = 0; i < 200000; ++i) strMany += "<a/>";
    EXPECT_EQ(200000u, probe.Cut(strMany.c_str(), nResult).size());
    EXPECT_EQ(1, nResult);

    std::string strOpen = "<a>" + std::string(10 << 20, ' ') + "<";
    probe.Cut(strOpen.c_str(), nResult);
    EXPECT_TRUE(HasError(&probe, "ETAG020", Mb(kBadTag)));
}

namespace {

struct AttrCase {
    const char* pszTag;
    const char* pszTagAfter;
    std::vector<std::pair<std::string, std::string>> attrs;
    int nResult;
};

const AttrCase kAttrCases[] = {
    {"<a>", "<a>", {}, 0},
    {"<a >", "<a>", {}, 0},
    {"<a x=\"1\">", "<a>", {{"x", "1"}}, 0},
    {"<a x=\"1\" y=\"\">", "<a>", {{"x", "1"}, {"y", ""}}, 0},
    {"<a x=1 y=2>", "<a>", {{"x", "1"}, {"y", "2"}}, 1},
    {"<a x = \"1\"/>", "<a/>", {{"x", "1"}}, 0},
    {"<?xml version=\"1.0\"?>", "<?xml?>", {{"version", "1.0"}}, 0},
    {"<a x=\"1>", "<a>", {}, 0},
    {"<a x y=\"1\">", "<a>", {{"x", "1"}}, 0},
    {"<a x='1'>", "<a>", {{"x", "'1'"}}, 1},
    {"<a/>", "<a/>", {}, 0},
    // Blanks after an unquoted value do not make the next attribute nameless.
    {"<a x=1  y=2/>", "<a/>", {{"x", "1"}, {"y", "2"}}, 0},
    {"<a x=1 \t\r\ny=\"2\">", "<a>", {{"x", "1"}, {"y", "2"}}, 0},
    {"<a x=1  >", "<a>", {{"x", "1"}}, 0},
    {"<a x=>", "<a>", {{"x", ""}}, 1},
    {"<a x=1/>", "<a/>", {{"x", "1"}}, 0},
    {"<a\tx=\"1\">", "<a\tx=\"1\">", {}, 0},
    {"<a x=1", "<a x=1", {}, 0},
    {"<a x=\"a b=c\" y=\"&lt;\">", "<a>", {{"x", "a b=c"}, {"y", "&lt;"}}, 0},
    {"<\223\372 \222l=\"\203\\\">", "<\223\372>", {{"\222l", "\203\\"}}, 0},
    {"<a b c>", "<a>", {{"b", "c"}}, 1},
};

}  // namespace

TEST(ReaderAttr, SplitsAttributesOffTheTag) {
    for (const AttrCase& c : kAttrCases) {
        SCOPED_TRACE(c.pszTag);
        ReaderProbe probe;
        CString strTag(c.pszTag);
        CStringArray names, values;
        names.Add("kept");
        values.Add("too");
        EXPECT_EQ(c.nResult, probe.GetStrToAttrStr(strTag, names, values));
        EXPECT_EQ(std::string(c.pszTagAfter), strTag.Str());
        ASSERT_EQ(names.GetSize(), values.GetSize());
        ASSERT_EQ(static_cast<int>(c.attrs.size()) + 1, names.GetSize());
        EXPECT_EQ(CString("kept"), names[0]);
        for (size_t i = 0; i < c.attrs.size(); ++i) {
            EXPECT_EQ(c.attrs[i].first, names[static_cast<int>(i) + 1].Str());
            EXPECT_EQ(c.attrs[i].second, values[static_cast<int>(i) + 1].Str());
        }
    }
}

TEST(ReaderAttr, HugeAttributeListsInLinearTime) {
    ReaderProbe probe;
    const int kCount = 300000;
    std::string strTag = "<a";
    for (int i = 0; i < kCount; ++i) strTag += " n" + std::to_string(i) + "=\"v\"";
    strTag += "/>";
    CString str(strTag);
    CStringArray names, values;
    probe.GetStrToAttrStr(str, names, values);
    EXPECT_EQ(CString("<a/>"), str);
    ASSERT_EQ(kCount, names.GetSize());
    EXPECT_EQ(CString("n299999"), names[kCount - 1]);

    // Names without "=" and values without quotes: every search would run to the end.
    strTag = "<a";
    for (int i = 0; i < kCount; ++i) strTag += " x";
    strTag += ">";
    str = strTag;
    names.RemoveAll();
    values.RemoveAll();
    probe.GetStrToAttrStr(str, names, values);
    EXPECT_EQ(kCount / 2, names.GetSize());

    std::string strValue(10 << 20, 'v');
    str = "<a x=\"" + strValue + "\" " + strValue + "=1>";
    names.RemoveAll();
    values.RemoveAll();
    EXPECT_EQ(1, probe.GetStrToAttrStr(str, names, values));
    ASSERT_EQ(2, names.GetSize());
    EXPECT_EQ(strValue, values[0].Str());
    EXPECT_EQ(strValue, names[1].Str());
}

TEST(ReaderTagCut, CutsTheBareName) {
    const std::pair<const char*, const char*> kCases[] = {
        {"<abc>", "abc"},
        {"<abc/>", "abc"},
        {"<?xml?>", "xml"},
        {"</abc>", "/abc"},
        {"<abc >", "abc"},
        {"< abc\t/>", "abc"},
        {"abc", "abc"},
        {"<a?>", "a"},
        {"<?x/>", "x"},
        {"<>", ""},
        {"<", ""},
        {"", ""},
        {"<\223\372>", "\223\372"},
    };
    ReaderProbe probe;
    for (const auto& c : kCases) {
        CString str(c.first);
        probe.TagCut(str);
        EXPECT_EQ(std::string(c.second), str.Str()) << c.first;
    }
}

namespace {

// The steps of TagCut and of the builder's tests as plain string searches, one after another.
CVornTagReader::TagForm FormBySearches(std::string_view s) {
    const size_t npos = std::string_view::npos;
    size_t nStart = s.find("<?");
    if (nStart != npos) {
        nStart += 2;
    } else {
        nStart = s.find('<');
        nStart = nStart == npos ? 0 : nStart + 1;
    }
    size_t nEnd = s.find("?>", nStart);
    if (nEnd == npos) nEnd = s.find("/>", nStart);
    if (nEnd == npos) nEnd = s.find('>', nStart);
    std::string_view name = s.substr(nStart, nEnd == npos ? npos : nEnd - nStart);
    const char* pszBlanks = " \t\n\r\v\f";
    while (!name.empty() && strchr(pszBlanks, name.front())) name.remove_prefix(1);
    while (!name.empty() && strchr(pszBlanks, name.back())) name.remove_suffix(1);
    return {s.find("</") != npos, s.find("/>") != npos, s.find("<?") != npos, name};
}

}  // namespace

// The one-pass reading of a tag against the searches that define it, on every short string
// over the bytes that matter; and on tags whose only ">" is their last byte, as the cursor
// cuts them, where the reading and the attribute split spare the search for the ends.
TEST(ReaderTagCut, OnePassFormAgreesWithTheSearches) {
    const char kAlphabet[] = "<>?/ a\t";
    std::mt19937 rng(11);
    for (int n = 0; n < 400000; ++n) {
        std::string s;
        for (int i = static_cast<int>(rng() % 11); i > 0; --i) s += kAlphabet[rng() % 7];
        const bool bOneCloseLast = n % 2 == 1;
        if (bOneCloseLast) {
            for (char& ch : s)
                if (ch == '>') ch = 'a';
            s += '>';
        }
        const CVornTagReader::TagForm form = CVornTagReader::FormOf(s, bOneCloseLast);
        const CVornTagReader::TagForm expected = FormBySearches(s);
        ASSERT_EQ(expected.name, form.name) << s;
        ASSERT_EQ(expected.bClosing, form.bClosing) << s;
        ASSERT_EQ(expected.bEmpty, form.bEmpty) << s;
        ASSERT_EQ(expected.bDecl, form.bDecl) << s;
        size_t nSpace = 0, nTerm = 0, nSpaceAll = 0, nTermAll = 0;
        const bool bSplit = CVornTagReader::FindAttrSplit(s, nSpace, nTerm, bOneCloseLast);
        ASSERT_EQ(CVornTagReader::FindAttrSplit(s, nSpaceAll, nTermAll), bSplit) << s;
        if (!bSplit || !bOneCloseLast || nTerm <= nSpace) continue;
        ASSERT_EQ(nTermAll, nTerm) << s;
        // What GetStrToAttrStr keeps, read in its two pieces.
        const std::string_view head = std::string_view(s).substr(0, nSpace);
        const std::string_view tail = std::string_view(s).substr(nTerm);
        const CVornTagReader::TagForm kept = CVornTagReader::FormOf(head, true, tail);
        const std::string strKept = std::string(head) + std::string(tail);
        const CVornTagReader::TagForm keptExpected = FormBySearches(strKept);
        ASSERT_EQ(keptExpected.name, kept.name) << s;
        ASSERT_EQ(keptExpected.bClosing, kept.bClosing) << s;
        ASSERT_EQ(keptExpected.bEmpty, kept.bEmpty) << s;
        ASSERT_EQ(keptExpected.bDecl, kept.bDecl) << s;
    }
}

namespace {

// A tag item as the cursor cuts it: "<", bytes without ">", ">". Half are built in the common
// shape with one byte changed at random, so that the simple reading is taken often and its
// edges are met.
std::string RandomTagItem(std::mt19937& rng) {
    const char kBytes[] = "ab/?=\" \t\r<x\x82\xa0";
    const size_t nBytes = sizeof kBytes - 1;
    std::string s = "<";
    if (rng() % 2) {
        for (int i = static_cast<int>(rng() % 14); i > 0; --i) s += kBytes[rng() % nBytes];
    } else {
        if (rng() % 4 == 0) s += '/';
        s += "ab"[rng() % 2];
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
            s += rng() % 3 ? " " : "  ";
            s += "kj"[rng() % 2];
            s += "=\"";
            for (int i = static_cast<int>(rng() % 4); i > 0; --i) s += "v /=<?"[rng() % 6];
            s += '"';
        }
        if (rng() % 3 == 0) s += rng() % 2 ? "/" : " /";
        if (s.size() > 1 && rng() % 3 == 0) s[1 + rng() % (s.size() - 1)] = kBytes[rng() % nBytes];
    }
    s += '>';
    return s;
}

}  // namespace

// What the general way reads of a tag item as the cursor cuts it: the form that FormOf finds in
// what GetStrToAttrStr keeps of it, and the attributes the scan finds; an empty message when
// form and attrs agree with it.
std::string DiffersFromTheGeneralWay(std::string_view item, const CVornTagReader::TagForm& form,
                                     const vorn::AttrSpanList& attrs) {
    size_t nSpace = 0, nTerm = 0;
    const bool bSplit = CVornTagReader::FindAttrSplit(item, nSpace, nTerm, true);
    const CVornTagReader::TagForm expected =
        !bSplit || nTerm <= nSpace
            ? CVornTagReader::FormOf(item, true)
            : CVornTagReader::FormOf(item.substr(0, nSpace), true, item.substr(nTerm));
    if (expected.name != form.name) return "name " + std::string(form.name);
    if (expected.bClosing != form.bClosing) return "closing";
    if (expected.bEmpty != form.bEmpty) return "empty";
    if (expected.bDecl != form.bDecl) return "declaration";
    vorn::AttrSpanList expectedAttrs;
    if (bSplit && !expected.bClosing) CVornTagReader::ScanAttributes(item, nSpace, expectedAttrs);
    if (expectedAttrs.size() != attrs.size()) return "attribute count";
    for (size_t i = 0; i < attrs.size(); ++i) {
        // Views into the same item, so the places must agree as well.
        if (expectedAttrs[i].name.data() != attrs[i].name.data() ||
            expectedAttrs[i].name.size() != attrs[i].name.size())
            return "attribute name " + std::to_string(i);
        if (expectedAttrs[i].value.data() != attrs[i].value.data() ||
            expectedAttrs[i].value.size() != attrs[i].value.size())
            return "attribute value " + std::to_string(i);
    }
    return std::string();
}

// The one-pass reading of a common tag gives what the general reading gives.
TEST(ReaderTagCut, SimpleTagReadsAsTheGeneralWay) {
    std::mt19937 rng(23);
    int nSimple = 0;
    vorn::AttrSpanList attrs;
    for (int n = 0; n < 300000; ++n) {
        const std::string s = RandomTagItem(rng);
        CVornTagReader::TagForm form;
        if (!CVornTagReader::ReadSimpleTag(s, form, attrs)) {
            ASSERT_TRUE(attrs.empty()) << s;
            continue;
        }
        ++nSimple;
        ASSERT_EQ("", DiffersFromTheGeneralWay(s, form, attrs)) << s;
    }
    // Most of the shaped half is read the simple way; the rest and the random half are not.
    EXPECT_GT(nSimple, 60000);
    EXPECT_LT(nSimple, 200000);
}

namespace {

// A markup text of tags in the common shape and near it, text, blanks and stray markup bytes,
// so that the cursor meets every item kind, the shape faults and their places.
std::string RandomDocument(std::mt19937& rng) {
    const char kStray[] = "<>/?=\" \t\r\nab&\x82";
    std::string s;
    if (rng() % 8 == 0) s += " \r\n"[rng() % 3];
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
        switch (rng() % 6) {
            case 0:
            case 1:
            case 2:
                s += RandomTagItem(rng);
                break;
            case 3:
                s += "</";
                s += "ab"[rng() % 2];
                if (rng() % 4 == 0) s += kStray[rng() % (sizeof kStray - 1)];
                s += '>';
                break;
            case 4:
                for (int i = static_cast<int>(rng() % 5); i > 0; --i) s += "xy &"[rng() % 4];
                break;
            default:
                for (int i = static_cast<int>(rng() % 3); i > 0; --i)
                    s += kStray[rng() % (sizeof kStray - 1)];
                break;
        }
    }
    // A tag cut short at the end of the text, now and then.
    if (rng() % 10 == 0 && !s.empty()) s.resize(s.size() - 1);
    return s;
}

}  // namespace

// The cursor's reading as it cuts: the same items, kinds, faults and fault places as the plain
// cutting, each tag item it reads gives what the general way gives, and an element's text and
// closing tag taken at once are the next two items.
TEST(ReaderTagCut, CuttingAndReadingInOnePassAgreesWithCutting) {
    std::mt19937 rng(41);
    int nRead = 0, nUnread = 0, nFaults = 0, nTaken = 0, nAmpersands = 0, nReadLeaves = 0;
    vorn::AttrSpanList attrs;
    for (int n = 0; n < 40000; ++n) {
        const std::string text = RandomDocument(rng);
        // The text ends where its length says: behind it stands what a scan running past the
        // end would take for more of a name and the end of a tag.
        const std::unique_ptr<char[]> pCopy(new char[text.size() + 2]);
        memcpy(pCopy.get(), text.data(), text.size());
        memcpy(pCopy.get() + text.size(), "x>", 2);
        CItemCursor plain(pCopy.get(), text.size());
        CItemCursor reading(pCopy.get(), text.size());
        for (int nItem = 0;; ++nItem) {
            std::string_view item, itemRead;
            CItemCursor::TagRead read;
            const CItemCursor::Kind eKind = plain.Next(item);
            const CItemCursor::Kind eKindRead = reading.NextRead(itemRead, read, attrs);
            ASSERT_EQ(eKind, eKindRead) << text << " item " << nItem;
            if (eKind == CItemCursor::Kind::kEnd) break;
            if (eKind == CItemCursor::Kind::kFault) {
                ASSERT_EQ(plain.GetFault(), reading.GetFault()) << text;
                ASSERT_EQ(plain.GetFaultOffset(), reading.GetFaultOffset()) << text;
                ++nFaults;
                break;
            }
            ASSERT_EQ(item.data(), itemRead.data()) << text << " item " << nItem;
            ASSERT_EQ(item.size(), itemRead.size()) << text << " item " << nItem;
            if (eKind != CItemCursor::Kind::kTag) continue;
            if (!read.bRead) {
                ASSERT_TRUE(attrs.empty()) << text << " item " << nItem;
                ++nUnread;
            } else {
                ++nRead;
                ASSERT_EQ("", DiffersFromTheGeneralWay(item, read.form, attrs))
                    << text << " item " << nItem << ": " << std::string(item);
            }
            if (rng() % 2) continue;
            // The text and closing tag of an element taken at once, as the next two items.
            // Mostly the name of the tag just read; now and then another, which may differ.
            const bool bOwnName = read.bRead && !read.form.bClosing && rng() % 4 != 0;
            const std::string name =
                bOwnName ? std::string(read.form.name) : std::string(1, "ab"[rng() % 2]);
            CItemCursor probe(plain);
            std::string_view probeText, probeClose;
            const bool bFollows = probe.Next(probeText) == CItemCursor::Kind::kText &&
                                  probe.Next(probeClose) == CItemCursor::Kind::kTag &&
                                  probeClose == "</" + name + ">";
            // A name outside the common shape may leave its closing tag to the general way.
            bool bSimpleName = !name.empty();
            for (char ch : name) bSimpleName = bSimpleName && vorn::IsSimpleNameByte(ch);
            std::string_view takenText, takenClose;
            bool bTaken;
            if (bOwnName && !read.form.bEmpty && rng() % 2) {
                // An element's own tag read: what the cursor found as it cut the tag.
                bTaken = reading.TakeReadLeaf(takenText, takenClose);
                ++nReadLeaves;
            } else {
                // Half the time the cursor is told the name is of the common shape.
                bTaken = reading.TakeTextAndClose(name, bSimpleName && rng() % 2 == 0, takenText,
                                                  takenClose);
            }
            if (bSimpleName) {
                ASSERT_EQ(bFollows, bTaken) << text << " item " << nItem;
            }
            if (!bTaken) continue;
            ASSERT_TRUE(bFollows) << text << " item " << nItem;
            // What the cursor noted of the text as it looked for its end.
            if (takenText.find('&') != std::string_view::npos) {
                ASSERT_TRUE(reading.TextMayHoldAmpersand()) << text << " item " << nItem;
                ++nAmpersands;
            } else {
                ASSERT_FALSE(reading.TextMayHoldAmpersand()) << text << " item " << nItem;
            }
            ++nTaken;
            for (std::string_view expected : {takenText, takenClose}) {
                ASSERT_NE(CItemCursor::Kind::kFault, plain.Next(item));
                ASSERT_EQ(expected.data(), item.data()) << text << " item " << nItem;
                ASSERT_EQ(expected.size(), item.size()) << text << " item " << nItem;
            }
        }
    }
    EXPECT_GT(nRead, 40000);
    EXPECT_GT(nUnread, 20000);
    EXPECT_GT(nFaults, 5000);
    EXPECT_GT(nTaken, 1000);
    EXPECT_GT(nAmpersands, 100);
    EXPECT_GT(nReadLeaves, 1000);
}

// The short-span helpers of the reader and the writer give what the C library gives, at every
// length around the word and block sizes they switch at, and never look past the span.
TEST(ReaderBytes, ShortSpanHelpersAgreeWithTheCLibrary) {
    std::mt19937 rng(7);
    for (size_t n = 0; n <= 160; ++n) {
        // Guard bytes on both sides that every search would find and every compare would see.
        std::string a(n + 32, '>'), b(n + 32, '<');
        for (size_t i = 16; i < 16 + n; ++i) b[i] = a[i] = "xy"[rng() % 2];
        const char* pa = a.data() + 16;
        const char* pb = b.data() + 16;
        EXPECT_TRUE(vorn::SameBytes(pa, pb, n)) << n;
        for (size_t k = 0; k < n; ++k) {
            b[16 + k] = 'z';
            EXPECT_FALSE(vorn::SameBytes(pa, pb, n)) << n << " at " << k;
            EXPECT_FALSE(vorn::SameBytes(std::string_view(pa, n), std::string_view(pb, n)));
            b[16 + k] = a[16 + k];
        }
        std::string out(n + 32, '-');
        EXPECT_EQ(&out[16] + n, vorn::CopyBytes(&out[16], pa, n));
        EXPECT_EQ(std::string(16, '-') + a.substr(16, n) + std::string(16, '-'), out) << n;
        for (size_t k = 0; k <= n; ++k) {
            std::string c = a;
            if (k < n) c[16 + k] = '>';
            // Only the guards hold '<' otherwise.
            c[15] = c[16 + n] = '<';
            const char* pc = c.data() + 16;
            const char* pExpected = k < n ? pc + k : nullptr;
            EXPECT_EQ(pExpected, vorn::FindEitherByte(pc, pc + n, '>', '<')) << n << " at " << k;
            EXPECT_EQ(pExpected, vorn::FindByte(pc, pc + n, '>')) << n << " at " << k;
            if (k < n) c[16 + k] = '<';
            EXPECT_EQ(pExpected, vorn::FindEitherByte(pc, pc + n, '>', '<')) << n << " at " << k;
        }
    }
}

// The compare of two spans of one text reads a block where the text goes on that far, and
// sees only the span's bytes: behind each span stands a byte that differs.
TEST(ReaderBytes, SameBytesInOneTextSeesOnlyTheSpans) {
    std::mt19937 rng(11);
    for (size_t n = 0; n <= 40; ++n) {
        for (size_t nBehind = 0; nBehind <= 20; ++nBehind) {
            std::string text;
            for (size_t i = 0; i < n; ++i) text += "xy"[rng() % 2];
            text += '<' + text + std::string(nBehind, '>');
            const char* pb = text.data();
            const char* pa = pb + n + 1;
            const char* pEnd = pa + n + nBehind;
            EXPECT_TRUE(vorn::SameBytesIn(pa, pb, n, pEnd)) << n << " " << nBehind;
            for (size_t k = 0; k < n; ++k) {
                text[n + 1 + k] = 'z';
                EXPECT_FALSE(vorn::SameBytesIn(pa, pb, n, pEnd)) << n << " " << nBehind << " " << k;
                text[n + 1 + k] = text[k];
            }
        }
    }
}

// A name's end found a block at a time is where the byte table says it is: each of the 256
// bytes at each place of spans of up to 40 bytes, the text ending there or going on.
TEST(ReaderBytes, NameEndsWhereTheByteTableSays) {
    for (size_t n = 0; n <= 40; ++n) {
        for (size_t k = 0; k < std::max<size_t>(n, 1); ++k) {
            for (int ch = 0; ch < 256; ++ch) {
                // Behind the span stands a byte that would end no name.
                std::string c(n + 17, 'a');
                if (k < n) c[k] = static_cast<char>(ch);
                const char* p = c.data();
                const char* pExpected = p;
                while (pExpected < p + n && vorn::IsSimpleNameByte(*pExpected)) ++pExpected;
                ASSERT_EQ(pExpected, vorn::SkipSimpleName(p, p + n)) << n << " " << k << " " << ch;
            }
        }
    }
    // Several bytes below '@' in one block, name bytes among them (digits, '-', '.', ':'),
    // before and after the one that ends the name.
    const std::string kLow = std::string("09-.:;!#&\x01\x1f") + " \t\r\n/<>?\"=" + '\0';
    std::mt19937 rng(5);
    for (int nCase = 0; nCase < 200000; ++nCase) {
        const size_t n = rng() % 48;
        std::string c(n + 17, 'a');
        for (int nLow = static_cast<int>(rng() % 5); nLow > 0 && n > 0; --nLow)
            c[rng() % n] = kLow[rng() % kLow.size()];
        const char* p = c.data();
        const char* pExpected = p;
        while (pExpected < p + n && vorn::IsSimpleNameByte(*pExpected)) ++pExpected;
        ASSERT_EQ(pExpected, vorn::SkipSimpleName(p, p + n)) << n << " " << c;
    }
}

// The search for a byte that notes another on its way: the byte found is FindByte's, and the
// other is noted exactly when it stands before it (anywhere when the byte is missing), at
// lengths over the block searches and the C library's, with guards around the span.
TEST(ReaderBytes, FindByteNotingSeesTheOtherByteBeforeTheOneFound) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31},
                     size_t{127}, size_t{128}, size_t{129}, size_t{144}, size_t{300}}) {
        std::vector<size_t> places = {0, 1, 14, 15, 16, 17, 63, 127, 128, 129, 200, 299};
        places.push_back(n);  // none in the span
        for (size_t k : places) {
            if (k > n) continue;
            for (size_t j : places) {
                if (j > n || (j == k && k < n)) continue;
                // Guards that a search running past either end would find.
                std::string c(n + 32, '&');
                c[15] = c[16 + n] = '<';
                for (size_t i = 16; i < 16 + n; ++i) c[i] = 'x';
                if (k < n) c[16 + k] = '<';
                if (j < n) c[16 + j] = '&';
                const char* pc = c.data() + 16;
                bool bNoted = false;
                const char* pFound = vorn::FindByteNoting(pc, pc + n, '<', '&', bNoted);
                EXPECT_EQ(vorn::FindByte(pc, pc + n, '<'), pFound) << n << " " << k << " " << j;
                EXPECT_EQ(j < n && j < k, bNoted) << n << " < at " << k << ", & at " << j;
                // Once noted, it stays noted.
                bool bAlready = true;
                vorn::FindByteNoting(pc, pc + n, '<', '&', bAlready);
                EXPECT_TRUE(bAlready);
            }
        }
    }
}
