// The encoded string holder: one text in the system code page, UTF-8 and UTF-16.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ReaderTestUtil.h"

namespace {

// Checks a CVornCodeStr from the outside: a text set in one encoding must read back in all three,
// with its size in bytes. A row of the case table goes through Load, which picks the setter by
// type, and then ExpectHolds, which reads the encodings back; a second test walks the same table
// asking for sizes alone. The other tests build their own holders for refused types, null text,
// replacement, self-input, copies, handed-over buffers and a changed code page. Except in that
// last test, the expected multibyte bytes are CP932, so the system code page has to be CP932 for
// them to pass.
const char kNihonMb[] = "\223\372\226{";  // 日本 in CP932
const char kNihonU8[] = "\xE6\x97\xA5\xE6\x9C\xAC";
const char16_t kNihon16[] = u"\u65E5\u672C";
const char kBom8[] = "\xEF\xBB\xBF";

struct Expected {
    const char* pszMb;  // null: not checked
    std::string strU8;
    std::u16string strU16;
};

// Load reads just one of the two inputs, chosen by eType; the other stays empty. Both are passed
// on through c_str(), so an input with a NUL inside would be cut there.
struct SetCase {
    const char* pszWhat;
    VORNTAG_STRTYPE eType;
    std::string strIn;       // for types 1 and 2
    std::u16string strIn16;  // for type 3
    Expected expected;
};

// The null checks are ASSERTs because building a std::string from a null pointer is undefined. A
// failed ASSERT leaves only this helper, and the caller goes on to its next row.
void ExpectHolds(CVornCodeStr& h, const Expected& e, const char* pszWhat) {
    SCOPED_TRACE(pszWhat);
    ASSERT_EQ(0, h.IsNull());
    if (e.pszMb) {
        ASSERT_NE(nullptr, h.GetString(VORNTAG_STRTYPE_MBCS));
        EXPECT_EQ(std::string(e.pszMb), h.GetString(VORNTAG_STRTYPE_MBCS));
        EXPECT_EQ(static_cast<int>(strlen(e.pszMb)), h.GetSize(VORNTAG_STRTYPE_MBCS));
    }
    ASSERT_NE(nullptr, h.GetString(VORNTAG_STRTYPE_UTF8));
    EXPECT_EQ(e.strU8, h.GetString(VORNTAG_STRTYPE_UTF8));
    EXPECT_EQ(static_cast<int>(e.strU8.size()), h.GetSize(VORNTAG_STRTYPE_UTF8));
    ASSERT_NE(nullptr, h.GetWString(VORNTAG_STRTYPE_UTF16));
    EXPECT_EQ(e.strU16, std::u16string(h.GetWString(VORNTAG_STRTYPE_UTF16)));
    // Sizes count bytes without the terminator, so two UTF-16 units give 4.
    EXPECT_EQ(static_cast<int>(2 * e.strU16.size()), h.GetSize(VORNTAG_STRTYPE_UTF16));
    // An accessor of the wrong character width gives null even though the holder has the text in
    // that encoding.
    EXPECT_EQ(nullptr, h.GetString(VORNTAG_STRTYPE_UTF16));
    EXPECT_EQ(nullptr, h.GetWString(VORNTAG_STRTYPE_MBCS));
    EXPECT_EQ(nullptr, h.GetWString(VORNTAG_STRTYPE_UTF8));
    // Types outside 1 to 3 give -1, which keeps them apart from the 0 of an empty text.
    EXPECT_EQ(-1, h.GetSize(static_cast<VORNTAG_STRTYPE>(0)));
    EXPECT_EQ(-1, h.GetSize(static_cast<VORNTAG_STRTYPE>(4)));
}

void Load(CVornCodeStr& h, const SetCase& c) {
    if (c.eType == VORNTAG_STRTYPE_UTF16) {
        ASSERT_EQ(1, h.SetWString(c.strIn16.c_str(), c.eType));
    } else {
        ASSERT_EQ(1, h.SetString(c.strIn.c_str(), c.eType));
    }
}

// A leading mark is dropped only when text follows it, and only once: mark, mark, "A" keeps the
// second mark, while a mark alone stays as the text. A cut sequence counts as one bad character:
// FF 41 E6 97 becomes three UTF-16 units, so 6 bytes, and "?A?" in multibyte. A surrogate pair
// likewise gives one "?", not two. Literals are split after some hex escapes because a following A
// or b would be read as another hex digit.
const SetCase kSetCases[] = {
    {"multibyte", VORNTAG_STRTYPE_MBCS, kNihonMb, u"", {kNihonMb, kNihonU8, kNihon16}},
    {"utf-8", VORNTAG_STRTYPE_UTF8, kNihonU8, u"", {kNihonMb, kNihonU8, kNihon16}},
    {"utf-16", VORNTAG_STRTYPE_UTF16, "", kNihon16, {kNihonMb, kNihonU8, kNihon16}},
    {"empty", VORNTAG_STRTYPE_MBCS, "", u"", {"", "", u""}},
    {"utf-8 mark dropped",
     VORNTAG_STRTYPE_UTF8,
     std::string(kBom8) + "AB",
     u"",
     {"AB", "AB", u"AB"}},
    {"utf-8 mark alone kept", VORNTAG_STRTYPE_UTF8, kBom8, u"", {nullptr, kBom8, u"\uFEFF"}},
    {"only one utf-8 mark dropped",
     VORNTAG_STRTYPE_UTF8,
     std::string(kBom8) + kBom8 + "A",
     u"",
     {nullptr, std::string(kBom8) + "A", u"\uFEFFA"}},
    {"utf-16 mark dropped", VORNTAG_STRTYPE_UTF16, "", u"\uFEFFAB", {"AB", "AB", u"AB"}},
    {"utf-16 mark alone kept", VORNTAG_STRTYPE_UTF16, "", u"\uFEFF", {nullptr, kBom8, u"\uFEFF"}},
    {"only one utf-16 mark dropped",
     VORNTAG_STRTYPE_UTF16,
     "",
     u"\uFEFF\uFEFFA",
     {nullptr, std::string(kBom8) + "A", u"\uFEFFA"}},
    // The text as set is kept as it is; only the derived encodings carry replacements.
    {"invalid utf-8",
     VORNTAG_STRTYPE_UTF8,
     "\xFF"
     "A\xE6\x97",
     u"",
     {"?A?",
      "\xFF"
      "A\xE6\x97",
      u"\uFFFDA\uFFFD"}},
    {"unmappable in the code page",
     VORNTAG_STRTYPE_UTF16,
     "",
     u"\u00E9x\U0001F600",
     {"?x?", "\xC3\xA9x\xF0\x9F\x98\x80", u"\u00E9x\U0001F600"}},
    {"lone surrogate",
     VORNTAG_STRTYPE_UTF16,
     "",
     u"a\xD800"
     "b",
     {"a?b",
      "a\xEF\xBF\xBD"
      "b",
      u"a\xD800"
      "b"}},
    // Text taken as multibyte stays as it was given, even when it is not valid there.
    {"broken multibyte kept",
     VORNTAG_STRTYPE_MBCS,
     "\x81",
     u"",
     {"\x81", "\xEF\xBF\xBD", u"\uFFFD"}},
    {"double-byte with ascii trail",
     VORNTAG_STRTYPE_MBCS,
     "\203\\\203a",
     u"",
     {"\203\\\203a", "\xE3\x82\xBD\xE3\x83\x82", u"\u30BD\u30C2"}},
};

}  // namespace

TEST(CodeStrSet, EachEncodingGivesTheOtherTwo) {
    for (const SetCase& c : kSetCases) {
        CVornCodeStr h;
        Load(h, c);
        ExpectHolds(h, c.expected, c.pszWhat);
    }
}

// No text is fetched before the sizes, and they are asked in the reverse order of ExpectHolds.
// GetSize therefore has to be right for an encoding nobody has read yet.
TEST(CodeStrSet, SizesDoNotDependOnWhatWasAskedFirst) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.pszWhat);
        CVornCodeStr h;
        Load(h, c);
        EXPECT_EQ(static_cast<int>(2 * c.expected.strU16.size()), h.GetSize(VORNTAG_STRTYPE_UTF16));
        EXPECT_EQ(static_cast<int>(c.expected.strU8.size()), h.GetSize(VORNTAG_STRTYPE_UTF8));
        if (c.expected.pszMb) {
            EXPECT_EQ(static_cast<int>(strlen(c.expected.pszMb)), h.GetSize(VORNTAG_STRTYPE_MBCS));
        }
    }
}

TEST(CodeStrSet, EmptyHolderAndWrongTypes) {
    CVornCodeStr h;
    EXPECT_EQ(1, h.IsNull());
    for (int t = 0; t <= 4; ++t) {
        EXPECT_EQ(-1, h.GetSize(static_cast<VORNTAG_STRTYPE>(t))) << t;
        EXPECT_EQ(nullptr, h.GetString(static_cast<VORNTAG_STRTYPE>(t))) << t;
        EXPECT_EQ(nullptr, h.GetWString(static_cast<VORNTAG_STRTYPE>(t))) << t;
    }

    // The holder gets a text first, so that the refused calls below can be seen to leave it
    // unchanged.
    ASSERT_EQ(1, h.SetString("A", VORNTAG_STRTYPE_MBCS));
    EXPECT_EQ(0, h.SetString("B", VORNTAG_STRTYPE_UTF16));
    EXPECT_EQ(0, h.SetString("B", static_cast<VORNTAG_STRTYPE>(0)));
    EXPECT_EQ(0, h.SetWString(u"B", VORNTAG_STRTYPE_MBCS));
    EXPECT_EQ(0, h.SetWString(u"B", VORNTAG_STRTYPE_UTF8));
    EXPECT_STREQ("A", h.GetString(VORNTAG_STRTYPE_UTF8));

    // A constructor has no result to return, so a refused type shows as a null holder.
    CVornCodeStr wrongChar("A", VORNTAG_STRTYPE_UTF16);
    EXPECT_EQ(1, wrongChar.IsNull());
    CVornCodeStr wrongWide(u"A", VORNTAG_STRTYPE_UTF8);
    EXPECT_EQ(1, wrongWide.IsNull());
    CVornCodeStr fromChar("A", VORNTAG_STRTYPE_UTF8);
    EXPECT_EQ(std::u16string(u"A"), fromChar.GetWString(VORNTAG_STRTYPE_UTF16));
    CVornCodeStr fromWide(u"A", VORNTAG_STRTYPE_UTF16);
    EXPECT_STREQ("A", fromWide.GetString(VORNTAG_STRTYPE_MBCS));
}

// A null pointer sets an empty text, which differs from holding nothing: IsNull gives 0 and the
// size is 0, not -1.
TEST(CodeStrSet, NullTextIsEmptyText) {
    CVornCodeStr h;
    ASSERT_EQ(1, h.SetString(nullptr, VORNTAG_STRTYPE_UTF8));
    EXPECT_EQ(0, h.IsNull());
    EXPECT_EQ(0, h.GetSize(VORNTAG_STRTYPE_MBCS));
    ASSERT_EQ(1, h.SetWString(nullptr, VORNTAG_STRTYPE_UTF16));
    EXPECT_STREQ("", h.GetString(VORNTAG_STRTYPE_UTF8));
}

TEST(CodeStrSet, NewTextReplacesEveryEncoding) {
    CVornCodeStr h("A", VORNTAG_STRTYPE_MBCS);
    // Both derived encodings are read before the next set, so a stale copy of "A" would show up
    // afterwards.
    EXPECT_EQ(std::u16string(u"A"), h.GetWString(VORNTAG_STRTYPE_UTF16));
    EXPECT_STREQ("A", h.GetString(VORNTAG_STRTYPE_UTF8));
    ASSERT_EQ(1, h.SetString(kNihonU8, VORNTAG_STRTYPE_UTF8));
    EXPECT_EQ(std::u16string(kNihon16), h.GetWString(VORNTAG_STRTYPE_UTF16));
    EXPECT_STREQ(kNihonMb, h.GetString(VORNTAG_STRTYPE_MBCS));
    ASSERT_EQ(1, h.SetWString(u"z", VORNTAG_STRTYPE_UTF16));
    EXPECT_STREQ("z", h.GetString(VORNTAG_STRTYPE_MBCS));
    EXPECT_STREQ("z", h.GetString(VORNTAG_STRTYPE_UTF8));
}

// Each argument is a pointer the holder itself gave out. The setter must have read that text
// before it releases or overwrites it.
TEST(CodeStrSet, OwnBufferAsInput) {
    CVornCodeStr h(kNihonMb, VORNTAG_STRTYPE_MBCS);
    ASSERT_EQ(1, h.SetString(h.GetString(VORNTAG_STRTYPE_UTF8), VORNTAG_STRTYPE_UTF8));
    EXPECT_STREQ(kNihonMb, h.GetString(VORNTAG_STRTYPE_MBCS));
    ASSERT_EQ(1, h.SetString(h.GetString(VORNTAG_STRTYPE_MBCS), VORNTAG_STRTYPE_MBCS));
    EXPECT_STREQ(kNihonU8, h.GetString(VORNTAG_STRTYPE_UTF8));
    ASSERT_EQ(1, h.SetWString(h.GetWString(VORNTAG_STRTYPE_UTF16), VORNTAG_STRTYPE_UTF16));
    EXPECT_STREQ(kNihonMb, h.GetString(VORNTAG_STRTYPE_MBCS));
}

TEST(CodeStrCopy, CopiesAreIndependent) {
    CVornCodeStr a(kNihonMb, VORNTAG_STRTYPE_MBCS);
    a.GetString(VORNTAG_STRTYPE_UTF8);  // one derived encoding present, one not
    CVornCodeStr b(a);
    // Changing the source after the copy shows whether b has its own text, including the UTF-16
    // that had not been asked for yet.
    a.SetString("x", VORNTAG_STRTYPE_MBCS);
    EXPECT_STREQ(kNihonMb, b.GetString(VORNTAG_STRTYPE_MBCS));
    EXPECT_STREQ(kNihonU8, b.GetString(VORNTAG_STRTYPE_UTF8));
    EXPECT_EQ(std::u16string(kNihon16), b.GetWString(VORNTAG_STRTYPE_UTF16));

    CVornCodeStr c;
    c = b;
    b.SetString("y", VORNTAG_STRTYPE_UTF8);
    EXPECT_STREQ(kNihonU8, c.GetString(VORNTAG_STRTYPE_UTF8));
    CVornCodeStr& self = c;
    // Self-assignment must keep the text; the 4 below is two units of two bytes.
    c = self;
    EXPECT_STREQ(kNihonMb, c.GetString(VORNTAG_STRTYPE_MBCS));
    EXPECT_EQ(4, c.GetSize(VORNTAG_STRTYPE_UTF16));

    CVornCodeStr empty;
    // Assigning a null holder clears the target, and a copy of one is null too, hence -1 and not
    // 0.
    c = empty;
    EXPECT_EQ(1, c.IsNull());
    CVornCodeStr copyOfEmpty(empty);
    EXPECT_EQ(-1, copyOfEmpty.GetSize(VORNTAG_STRTYPE_MBCS));
}

TEST(CodeStrTake, BufferEndsAtItsFirstNul) {
    CVornCodeStr h;
    const char text[] = "\xEF\xBB\xBF<a/>\0tail";
    // The array comes from new[] and is never deleted here, as TakeString takes it over.
    char* p = new char[sizeof text];
    memcpy(p, text, sizeof text);
    // The length leaves out the final terminator: 12 bytes, cut to 7 at the inner NUL, then to 4
    // without the mark.
    ASSERT_EQ(1, h.TakeString(p, sizeof text - 1, VORNTAG_STRTYPE_UTF8));
    EXPECT_STREQ("<a/>", h.GetString(VORNTAG_STRTYPE_MBCS));
    EXPECT_EQ(4, h.GetSize(VORNTAG_STRTYPE_UTF8));

    WCHAR* w = new WCHAR[5]{0xFEFF, u'a', 0, u'b', 0};
    // The length is in units, not bytes. The text ends at the zero in third place, and without the
    // mark one unit remains, so the size is 2.
    ASSERT_EQ(1, h.TakeWString(w, 4));
    EXPECT_STREQ("a", h.GetString(VORNTAG_STRTYPE_UTF8));
    EXPECT_EQ(2, h.GetSize(VORNTAG_STRTYPE_UTF16));

    // The test keeps no pointer to this array, so only the call could free it, even when it
    // refuses the type. The earlier text stays.
    EXPECT_EQ(0, h.TakeString(new char[1]{0}, 0, VORNTAG_STRTYPE_UTF16));
    EXPECT_STREQ("a", h.GetString(VORNTAG_STRTYPE_MBCS));
}

// With UTF-8 as the system code page, the multibyte form of the sample is its six UTF-8 bytes
// instead of four. The scope is declared before the holder, so it also outlives it.
TEST(CodeStrCodePage, Utf8SystemCodePage) {
    readertest::CodePageScope scope("UTF-8");
    CVornCodeStr h(kNihonU8, VORNTAG_STRTYPE_UTF8);
    EXPECT_STREQ(kNihonU8, h.GetString(VORNTAG_STRTYPE_MBCS));
    h.SetWString(kNihon16, VORNTAG_STRTYPE_UTF16);
    EXPECT_STREQ(kNihonU8, h.GetString(VORNTAG_STRTYPE_MBCS));
    h.SetString(kNihonU8, VORNTAG_STRTYPE_MBCS);
    EXPECT_EQ(std::u16string(kNihon16), h.GetWString(VORNTAG_STRTYPE_UTF16));
}
