// Code-page conversions: CP932 and other iconv code pages, the hand-written UTF-8 <-> UTF-16
// loops, the platform-shaped calls and the system code page setting.
#include <vorntag/VornCodePage.h>

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/CodePage.h"
#include "CodePageTestUtil.h"

using cptest::Hex;
using cptest::MbTo16;
using cptest::ReferenceEncode;
using cptest::U16To8;
using cptest::U16ToMb;
using cptest::U8To16;

namespace {

// The lead-byte table as static initialisation left it, before any test could change it.
const std::array<unsigned char, 256> kLeadBytesAtStart = [] {
    // Runs during dynamic initialisation, before main. The copy is meaningful only if g_abLeadByte
    // is constant-initialised: a table filled by a constructor in another translation unit could
    // still be all zero here, as the order between units is not fixed.
    std::array<unsigned char, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = vorn::g_abLeadByte[i];
    return a;
}();

// Wraps the output parameter in a return value so that a check can be written as one expression.
std::string Sanitize(const std::string& s) {
    std::string r;
    vorn::Utf8Sanitize(s.data(), s.size(), r);
    return r;
}

// Spelled out by hand so that the expected value does not come from the table under test. 0x80,
// 0xA0 and 0xFD to 0xFF fall outside both ranges, and so do 0xA1 to 0xDF, the single-byte
// half-width katakana: 0xB1 gives false.
bool IsCp932Lead(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The system code page is one setting for the whole process, so every test based on this fixture
// starts from CP932 and puts it back, whatever it switches to in between.
class CodePageTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test reports misleading
    // results under the wrong code page.
    void SetUp() override { ASSERT_EQ(1, VornSetSystemCodePage("CP932")); }
    void TearDown() override { EXPECT_EQ(1, VornSetSystemCodePage("CP932")); }
};

// The empty subclasses give each group its own suite name, for filtering and reports, while
// sharing the set and restore steps above.
class CodePageCp932 : public CodePageTest {};
class CodePageUtf8 : public CodePageTest {};
class CodePageWin32 : public CodePageTest {};
class CodePageSetting : public CodePageTest {};
class CodePageCut : public CodePageTest {};
class CodePageProperty : public CodePageTest {};

// ---- CP932 ----

TEST(CodePageStart, Cp932LeadBytesAreInForceBeforeAnyCall) {
    // A plain TEST, since the fixture would set the code page first. The snapshot makes the result
    // independent of which tests ran earlier.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(IsCp932Lead(b), kLeadBytesAtStart[b] != 0) << b;
}

TEST_F(CodePageCp932, RoundTrips) {
    struct Case {
        std::string mb;
        std::u16string wide;
    };
    // Each row has to hold in both directions, so only characters with a single CP932 encoding fit
    // here. One with two codes would come back as the preferred code and fail the way back.
    const Case kCases[] = {
        {"\x83\x61", u"ヂ"},  // trail byte 'a'
        {"\x83\x41", u"ア"},  // trail byte 'A'
        {"\x82\xA0", u"あ"},
        {"\x5C", u"\\"},  // CP932 keeps backslash and tilde as ASCII
        {"\x7E", u"~"},
        {"\xB1", u"ｱ"},
        {"a\x83\x61<\x83\x5C>", u"aヂ<ソ>"},  // ソ's trail byte is a backslash
        {std::string("\x82\xA0\0\x82\xA0", 5), std::u16string(u"あ\0あ", 3)},
        {"\x88\x9F\x8A\xBF", u"亜漢"},
        {"", u""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Hex(c.wide), Hex(MbTo16(c.mb))) << Hex(c.mb);
        EXPECT_EQ(Hex(c.mb), Hex(U16ToMb(c.wide))) << Hex(c.wide);
        // The same row again by way of UTF-8: the direct bytes-to-UTF-8 result must equal the
        // UTF-16 text encoded as UTF-8, and converting it back must give the original bytes.
        std::string s;
        vorn::MbToUtf8(c.mb.data(), c.mb.size(), s);
        EXPECT_EQ(Hex(U16To8(c.wide)), Hex(s));
        std::string back;
        vorn::Utf8ToMb(s.data(), s.size(), back);
        EXPECT_EQ(Hex(c.mb), Hex(back));
    }
}

TEST_F(CodePageCp932, InvalidBytesBecomeOneReplacementEach) {
    struct Case {
        std::string mb;
        std::u16string wide;
    };
    // A refused pair costs only its lead byte; the byte after it is read again on its own. So 82
    // 7F gives U+FFFD and then 7F, and 83 00 'x' keeps both the NUL and the 'x'. The last row
    // passes its length because a string built from the bare literal would end at the NUL.
    const Case kCases[] = {
        {"\x80", u"\uFFFD"},
        {"\xA0", u"\uFFFD"},
        {"\xFD\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
        {"\x81", u"\uFFFD"},            // lead byte cut off at the end
        {"a\x83", u"a\uFFFD"},          //
        {"\x81 b", u"\uFFFD b"},        // a space is no trail byte: it stays
        {"\x82\x7F", u"\uFFFD\x7F"},    //
        {"\x83\x61\x81", u"ヂ\uFFFD"},  //
        {std::string("\x83\0x", 3), std::u16string(u"\uFFFD\0x", 3)},
    };
    for (const Case& c : kCases) EXPECT_EQ(Hex(c.wide), Hex(MbTo16(c.mb))) << Hex(c.mb);
}

TEST_F(CodePageCp932, UnmappableCharactersBecomeOneQuestionMarkEach) {
    struct Case {
        std::u16string wide;
        std::string mb;
    };
    const Case kCases[] = {
        {u"é", "?"},
        {u"aéb", "a?b"},
        {u"\u0100\u0101", "??"},
        {u"😀", "?"},  // above U+FFFF: one character, one '?'
        {u"x😀😀y", "x??y"},
        {u"\xD800", "?"},  // lone surrogates
        {u"\xDC00", "?"},
        {u"\xD800"
         u"A",
         "?A"},
        {u"\xDC00\xD800", "??"},
        {u"\xD800\xD83D\xDE00", "??"},
        {u"あé", "\x82\xA0?"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Hex(c.mb), Hex(U16ToMb(c.wide))) << Hex(c.wide);
    std::string s;
    // A valid character that CP932 lacks and an ill-formed byte end up alike: C3 A9 gives one '?'
    // and C0 gives the other.
    vorn::Utf8ToMb("\xC3\xA9\xC0", 3, s);  // é and an invalid byte
    EXPECT_EQ("??", s);
}

TEST_F(CodePageCp932, LargeInputGrowsTheOutput) {
    // Each unit becomes two bytes, 200000 in all, so an output buffer sized at one byte per unit
    // has to grow on the way. The text must survive that without a lost or doubled character.
    const std::u16string wide(100000, u'あ');
    std::string expected;
    for (int i = 0; i < 100000; ++i) expected += "\x82\xA0";
    EXPECT_EQ(expected, U16ToMb(wide));
    EXPECT_EQ(wide, MbTo16(expected));
}

TEST_F(CodePageCp932, CharLengthStopsAtTheEndAndAtNul) {
    // The array holds 83 61 83 00. sz + 3 is the end without the terminator and sz + 4 the end
    // with it, so the lone 83 is tested both against the end of the range and against a NUL.
    const char sz[] = "\x83\x61\x83";
    EXPECT_EQ(2u, vorn::CharLength(sz, sz + 3));
    EXPECT_EQ(1u, vorn::CharLength(sz + 2, sz + 3));
    EXPECT_EQ(1u, vorn::CharLength(sz + 2, sz + 4));  // the terminator is no trail byte
    // Starting on the trail byte of the first pair gives 1: the function looks forward only, so
    // the caller has to pass the start of a character.
    EXPECT_EQ(1u, vorn::CharLength(sz + 1, sz + 3));  // 'a'
}

TEST_F(CodePageCp932, Utf8ToSystemConvertsMessages) {
    // The trail bytes 5E and 4F are written as '^' and 'O'. Neither is a hex digit, so each \x83
    // escape ends where it should.
    EXPECT_EQ(std::string("\x83^\x83O"), vorn::Utf8ToSystem("タグ").Str());
    EXPECT_EQ(std::string("a?"), vorn::Utf8ToSystem("a\xF0\x9F\x98\x80").Str());
    // A null pointer is accepted and gives an empty string.
    EXPECT_EQ(std::string(), vorn::Utf8ToSystem(nullptr).Str());
}

// ---- UTF-8 and UTF-16 ----

TEST_F(CodePageUtf8, IllFormedUtf8GivesOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string wide;
    };
    // One replacement stands for the longest piece that could still begin a valid sequence. E3 81
    // is such a piece and gives one. After E0 only A0 to BF may follow, so E0 80 80 gives three;
    // ED A0 and F4 90 break off after the first byte in the same way. The Unicode example splits
    // as F1 80 80, E1 80, C2, 'b', 80, 'c', 80, BF, 'd'.
    const std::u16string R = u"\uFFFD";
    const Case kCases[] = {
        {"overlong 2", "\xC0\x80", R + R},
        {"overlong 2b", "\xC1\xBF", R + R},
        {"overlong 3", "\xE0\x80\x80", R + R + R},
        {"overlong 4", "\xF0\x80\x80\x80", R + R + R + R},
        {"surrogate D800", "\xED\xA0\x80", R + R + R},
        {"surrogate DFFF", "\xED\xBF\xBF", R + R + R},
        {"above 10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"F5", "\xF5\x80", R + R},
        {"FF", "a\xFF", u"a" + R},
        {"truncated 3", "\xE3\x81", R},
        {"truncated 4", "\xF0\x9F\x98", R},
        {"truncated then ASCII",
         "\xE3\x81"
         "A",
         R + u"A"},
        {"truncated then valid", "\xE3\x81\xE3\x81\x82", R + u"あ"},
        {"stray continuation",
         "A\x80"
         "B",
         u"A" + R + u"B"},
        {"two stray", "\x80\xBF", R + R},
        {"Unicode example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a" + R + R + R + u"b" + R + u"c" + R + R + u"d"},
        {"valid edges", "\xF4\x8F\xBF\xBF\xEE\x80\x80\xED\x9F\xBF", u"\U0010FFFF\uE000\uD7FF"},
        {"long ASCII then bad", "0123456789abcdef\xC3", u"0123456789abcdef" + R},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Hex(c.wide), Hex(U8To16(c.utf8))) << c.what;
        // Sanitizing must place its replacements exactly where the UTF-16 conversion does, so the
        // expected UTF-8 is derived from the same wide text rather than listed a second time.
        EXPECT_EQ(Hex(U16To8(c.wide)), Hex(Sanitize(c.utf8))) << c.what;
    }
}

TEST_F(CodePageUtf8, LoneSurrogatesInUtf16GiveOneReplacementEach) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    };
    // The last row sits on the length limits: U+07FF is the last two-byte character and U+0800 the
    // first three-byte one. U+FFFF is a noncharacter but no surrogate, so it is encoded and not
    // replaced.
    const Case kCases[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDC00", "\xEF\xBF\xBD"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},
        {u"\xD800"
         u"a",
         "\xEF\xBF\xBD"
         "a"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\u00E9\u07FF\u0800\uFFFF", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Hex(c.utf8), Hex(U16To8(c.wide))) << Hex(c.wide);
}

TEST_F(CodePageUtf8, Utf8SystemCodePageCopiesWithValidation) {
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    EXPECT_TRUE(vorn::SystemCodePageIsUtf8());
    // Under UTF-8 no byte counts as a lead byte, though characters take up to four bytes. Code
    // that steps through text by IsLeadByte alone therefore sees single bytes here.
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(vorn::IsLeadByte(static_cast<unsigned char>(b)));
    const std::string in = "a\xE3\x81\x82\xC0\x80z";
    std::string out;
    vorn::MbToUtf8(in.data(), in.size(), out);
    EXPECT_EQ(Hex("a\xE3\x81\x82\xEF\xBF\xBD\xEF\xBF\xBDz"), Hex(out));
    // out still holds the previous result, so this also shows that the conversion replaces the
    // string and does not append to it.
    vorn::Utf8ToMb(in.data(), in.size(), out);
    EXPECT_EQ(Hex("a\xE3\x81\x82\xEF\xBF\xBD\xEF\xBF\xBDz"), Hex(out));
    EXPECT_EQ(Hex(u"aあ\uFFFD\uFFFDz"), Hex(MbTo16(in)));
    EXPECT_EQ(Hex("\xF0\x9F\x98\x80\xEF\xBF\xBD"), Hex(U16ToMb(u"😀\xDC00")));
    EXPECT_EQ(std::string("タグ"), vorn::Utf8ToSystem("タグ").Str());
}

// ---- platform-shaped calls ----

TEST_F(CodePageWin32, SizeQueryThenConversionCountsTheTerminator) {
    const char* psz = "\x82\xA0z";  // あz in CP932
    ASSERT_EQ(3, MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0));
    // Filled with ones so that a terminator that is counted but not written would show.
    WCHAR aw[3] = {1, 1, 1};
    ASSERT_EQ(3, MultiByteToWideChar(CP_ACP, 0, psz, -1, aw, 3));
    EXPECT_EQ(Hex(std::u16string(u"あz\0", 3)), Hex(std::u16string(aw, 3)));

    // Three bytes for あ, one for z and one for the terminator make 5.
    ASSERT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, aw, -1, nullptr, 0, nullptr, nullptr));
    char ach[5];
    ASSERT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, aw, -1, ach, 5, nullptr, nullptr));
    EXPECT_EQ(Hex(std::string("\xE3\x81\x82z\0", 5)), Hex(std::string(ach, 5)));

    // A character above U+FFFF takes two units, plus the terminator: 3. The other way it is still
    // one character, so é and 😀 give two question marks and a terminator, also 3.
    EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", -1, nullptr, 0));
    EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, u"é😀", -1, ach, 5, nullptr, nullptr));
    EXPECT_STREQ("??", ach);
}

TEST_F(CodePageWin32, ZeroTerminatedInputEndsAtTheFirstNul) {
    WCHAR aw[8];
    // With length -1 the input ends at the first NUL, so only 'a' and the terminator count and the
    // 'b' is not reached.
    EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, 0, "a\0b", -1, aw, 8));
    // A lead byte right before the terminator must not swallow it.
    EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, 0, "\x83", -1, aw, 8));
    EXPECT_EQ(Hex(std::u16string(u"\uFFFD\0", 2)), Hex(std::u16string(aw, 2)));
    EXPECT_EQ(2, MultiByteToWideChar(CP_UTF8, 0, "\xE3", -1, aw, 8));
    char ach[8];
    EXPECT_EQ(2, WideCharToMultiByte(CP_ACP, 0, u"a\0b", -1, ach, 8, nullptr, nullptr));
    // An explicit length converts what it covers, NULs included, and adds no terminator.
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "a\0b", 3, aw, 8));
    EXPECT_EQ(Hex(std::u16string(u"a\0b", 3)), Hex(std::u16string(aw, 3)));
    // One unit of "ab" is asked for and one byte comes back: with an explicit length no terminator
    // is counted or written, so the caller must not treat the result as a C string.
    EXPECT_EQ(1, WideCharToMultiByte(CP_UTF8, 0, u"ab", 1, ach, 8, nullptr, nullptr));
}

TEST_F(CodePageWin32, TooSmallBufferAndBadArgumentsReturnZero) {
    // The sevens are markers that show whether a failing call touched the buffer.
    WCHAR aw[4] = {7, 7, 7, 7};
    char ach[4] = {7, 7, 7, 7};
    // "abc" needs four units with its terminator and the buffer is given as three. Likewise あ
    // below needs three bytes and a terminator. A result that does not fit is refused whole, not
    // cut.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", -1, aw, 3));
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"あ", -1, ach, 3, nullptr, nullptr));
    EXPECT_EQ(7, aw[0]);  // nothing written on failure
    EXPECT_EQ(7, ach[0]);
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, nullptr, -1, aw, 4));
    // A length of 0 is an error, not an empty result, and of the negative lengths -1 is the one
    // that means zero-terminated, so -2 fails too.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "a", 0, aw, 4));
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "a", -2, aw, 4));
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "a", -1, aw, -1));
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 4));
    // A numeric code page is refused, even 932 below while CP932 is the system setting; the system
    // code page is reached through CP_ACP.
    EXPECT_EQ(0, MultiByteToWideChar(1252, 0, "a", -1, aw, 4));
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, nullptr, -1, ach, 4, nullptr, nullptr));
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, u"a", 0, ach, 4, nullptr, nullptr));
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, u"a", -1, nullptr, 4, nullptr, nullptr));
    EXPECT_EQ(0, WideCharToMultiByte(932, 0, u"a", -1, ach, 4, nullptr, nullptr));
}

// ---- the system code page setting ----

TEST_F(CodePageSetting, AcceptsCodePagesThatKeepAscii) {
    for (const char* pszName : {"UTF-8", "utf8", "EUC-JP", "CP932", "ISO-8859-1", "GB18030"}) {
        EXPECT_EQ(1, VornSetSystemCodePage(pszName)) << pszName;
        // The name comes back as it was given: "utf8" is not turned into "UTF-8".
        EXPECT_STREQ(pszName, VornGetSystemCodePage());
    }
}

TEST_F(CodePageSetting, RefusesUnusableNamesAndKeepsTheOldSetting) {
    // Differs from the CP932 that SetUp chose, so a refusal that fell back to the default would be
    // noticed.
    ASSERT_EQ(1, VornSetSystemCodePage("EUC-JP"));
    const std::string longName(300, 'A');
    // The null entry needs its cast because all elements of a braced list in a range-for must
    // deduce to one type.
    for (const char* pszName :
         {"UTF-16", "UTF-16LE", "UTF-32", "UCS-2", "ISO-2022-JP", "UTF-7", "no-such", "",
          static_cast<const char*>(nullptr), longName.c_str()}) {
        // Streaming a null char pointer is undefined, hence the "(null)" in the message.
        EXPECT_EQ(0, VornSetSystemCodePage(pszName)) << (pszName ? pszName : "(null)");
        EXPECT_STREQ("EUC-JP", VornGetSystemCodePage());
    }
    // The name alone is not enough: the lead-byte table and the converters must be unchanged too.
    // 0x8F is a lead byte in CP932 as well, so it is the A4 A2 for あ, 82 A0 in CP932, that proves
    // EUC-JP is still in force.
    EXPECT_FALSE(vorn::SystemCodePageIsUtf8());
    EXPECT_TRUE(vorn::IsLeadByte(0x8F));
    EXPECT_EQ(Hex("\xA4\xA2"), Hex(U16ToMb(u"あ")));
}

TEST_F(CodePageSetting, LeadBytesFollowTheCodePage) {
    ASSERT_EQ(1, VornSetSystemCodePage("EUC-JP"));
    for (int b = 0x80; b < 0x100; ++b) {
        const bool bLead = b == 0x8E || b == 0x8F || (b >= 0xA0 && b <= 0xFE);  // as glibc has it
        EXPECT_EQ(bLead, vorn::IsLeadByte(static_cast<unsigned char>(b))) << b;
    }
    ASSERT_EQ(1, VornSetSystemCodePage("ISO-8859-1"));
    // Coming straight after EUC-JP, this catches entries left over from the previous code page.
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(vorn::IsLeadByte(static_cast<unsigned char>(b)));
    // The table is empty at this point, so the CP932 entries have to be filled in anew and cannot
    // be left over from SetUp.
    ASSERT_EQ(1, VornSetSystemCodePage("CP932"));  // probing gives the built-in table
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(IsCp932Lead(b), vorn::IsLeadByte(static_cast<unsigned char>(b))) << b;
}

TEST_F(CodePageSetting, ConversionsFollowAChangeOnTheSameThread) {
    EXPECT_EQ(Hex("\x82\xA0"), Hex(U16ToMb(u"あ")));  // caches this thread's descriptors
    EXPECT_EQ(u"あ", MbTo16("\x82\xA0"));
    ASSERT_EQ(1, VornSetSystemCodePage("EUC-JP"));
    EXPECT_EQ(Hex("\xA4\xA2"), Hex(U16ToMb(u"あ")));
    EXPECT_EQ(u"あ", MbTo16("\xA4\xA2"));
    EXPECT_EQ(Hex(u"\uFFFD"), Hex(MbTo16("\x8F\xB0")));  // 3-byte character cut short
    // The same two bytes before ASCII: iconv must see the 'A' to know they are no character.
    EXPECT_EQ(Hex(u"\uFFFD\uFFFDA"), Hex(MbTo16("\x8F\xB0"
                                                "A")));
    ASSERT_EQ(1, VornSetSystemCodePage("ISO-8859-1"));
    // E9 was a lead byte under EUC-JP a moment ago. A converter kept from then would take it for a
    // cut-short character and give U+FFFD.
    EXPECT_EQ(u"é", MbTo16("\xE9"));
    EXPECT_EQ("?", U16ToMb(u"あ"));
}

TEST_F(CodePageSetting, ThreadsConvertAtTheSameTimeWithTheirOwnDescriptors) {
    // Set before the threads start and left alone while they run: the test covers conversions side
    // by side, not a change of code page during them.
    ASSERT_EQ(1, VornSetSystemCodePage("EUC-JP"));
    std::vector<std::thread> threads;
    std::atomic<int> nWrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&nWrong] {
            // The workers only count mismatches; the count is checked once, after all of them are
            // joined. The brackets mix ASCII with double-byte characters in one call.
            for (int i = 0; i < 500; ++i) {
                if (U16ToMb(u"<あ中>") != "<\xA4\xA2\xC3\xE6>") ++nWrong;
                if (MbTo16("\xA4\xA2\xC3\xE6") != u"あ中") ++nWrong;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, nWrong.load());
}

// ---- cutting on a character boundary ----

TEST_F(CodePageCut, NeverSplitsADoubleByteCharacter) {
    struct Case {
        std::string s;
        size_t nMax;
        size_t nCut;
    };
    // The result is at most nMax and at most the length ("abc" with 5 gives 3). It can be 0 when
    // the first character does not fit, as with 83 61 and a limit of 1, so a loop that cuts text
    // into pieces must expect no progress. A lone lead byte at the end of the text is kept, since
    // no pair is split there.
    const Case kCases[] = {
        {"a\x83\x61", 2, 1},        {"a\x83\x61", 3, 3},    {"\x83\x61\x83\x61", 3, 2},
        {"\x83\x61\x83\x61", 1, 0}, {"abc", 5, 3},          {"abc", 0, 0},
        {"ab\x83", 2, 2},           {"\xB1\xB1\xB1", 2, 2},  // half-width katakana are single bytes
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.nCut, vorn::CutOnCharBoundary(c.s.data(), c.s.size(), c.nMax))
            << Hex(c.s) << " max " << c.nMax;
}

TEST_F(CodePageCut, Utf8CodePageCutsBeforeAnIncompleteSequence) {
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    struct Case {
        std::string s;
        size_t nMax;
        size_t nCut;
    };
    // The cut moves back to the start of a sequence it would split: a limit of 3 inside the four
    // bytes of 😀 gives 0. Stray continuation bytes belong to no sequence, so five 80 bytes are cut
    // at 3 as asked.
    const Case kCases[] = {
        {"a\xE3\x81\x82", 1, 1},  {"a\xE3\x81\x82", 2, 1},     {"a\xE3\x81\x82", 3, 1},
        {"a\xE3\x81\x82z", 4, 4}, {"\xF0\x9F\x98\x80!", 3, 0}, {"\x80\x80\x80\x80\x80", 3, 3},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.nCut, vorn::CutOnCharBoundary(c.s.data(), c.s.size(), c.nMax))
            << Hex(c.s) << " max " << c.nMax;
}

// ---- properties against iconv ----

std::string IconvWhole(const char* pszTo, const char* pszFrom, const std::string& in, bool* pbOk) {
    // Converts in a single call and stops at the first error, keeping the output so far. *pbOk is
    // true only for a return of 0: -1 is a failure, and a positive count means characters were
    // converted irreversibly.
    iconv_t cd = iconv_open(pszTo, pszFrom);
    EXPECT_NE(reinterpret_cast<iconv_t>(-1), cd);
    std::string out(in.size() * 4 + 16, '\0');
    char* pIn = const_cast<char*>(in.data());
    size_t nIn = in.size();
    char* pOut = &out[0];
    size_t nFree = out.size();
    *pbOk = iconv(cd, &pIn, &nIn, &pOut, &nFree) == 0;
    iconv_close(cd);
    out.resize(static_cast<size_t>(pOut - &out[0]));
    return out;
}

// Copies the bytes as they are, so UTF-16LE input gives correct units on a little-endian machine
// only. An odd last byte is dropped.
std::u16string FromBytes(const std::string& s) {
    std::u16string w(s.size() / 2, u'\0');
    std::memcpy(&w[0], s.data(), w.size() * 2);
    return w;
}

// Whether the bytes p[0..n) that iconv found cut short at the end can be continued into a
// character: iconv asks for a whole sequence on its first bytes alone (GB18030 "\x81\x30&").
bool CanContinue(iconv_t cd, const char* p, size_t n) {
    // Tries each byte as the next one. The answer is no only if every attempt fails with EILSEQ at
    // the very first byte. For 81 30 the added byte 81 is merely incomplete (EINVAL), which counts
    // as yes; for 81 30 26 nothing helps, as 26 can be no third byte.
    for (int b = 0; b < 256; ++b) {
        std::string s(p, n);
        s += static_cast<char>(b);
        // Puts the descriptor back in its initial state, so one attempt cannot influence the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* pIn = &s[0];
        size_t nIn = s.size();
        char16_t aw[64];
        char* pOut = reinterpret_cast<char*>(aw);
        size_t nFree = sizeof aw;
        if (iconv(cd, &pIn, &nIn, &pOut, &nFree) != static_cast<size_t>(-1) || pIn != &s[0] ||
            errno != EILSEQ)
            return true;
    }
    return false;
}

// The conversion rules applied by iconv to the whole buffer at once, without the ASCII fast
// path and the splitting into runs.
std::u16string ReferenceDecode(const char* pszCodePage, const std::string& in) {
    // UTF-16LE is named with its byte order because plain UTF-16 may put a byte order mark at the
    // front.
    iconv_t cd = iconv_open("UTF-16LE", pszCodePage);
    std::u16string out(in.size() * 4 + 16, u'\0');
    char* pIn = const_cast<char*>(in.data());
    size_t nIn = in.size();
    char* pOut = reinterpret_cast<char*>(&out[0]);
    size_t nFree = out.size() * 2;
    while (iconv(cd, &pIn, &nIn, &pOut, &nFree) == static_cast<size_t>(-1)) {
        EXPECT_NE(E2BIG, errno);
        // Without more room the loop could not go on, so it ends here and leaves the failure
        // recorded above.
        if (errno == E2BIG) break;
        // errno is tested before CanContinue is called, because the iconv calls in there overwrite
        // it.
        const bool bTruncated = errno == EINVAL && CanContinue(cd, pIn, nIn);
        *reinterpret_cast<char16_t*>(pOut) = 0xFFFD;
        pOut += 2;
        nFree -= 2;
        // A truly cut-short end is consumed whole for one U+FFFD; anything else gives up one byte
        // and tries again from the next. In GB18030, 81 30 26 thus gives U+FFFD, '0', '&', while
        // 81 30 alone gives a single U+FFFD.
        const size_t nSkip = bTruncated ? nIn : 1;
        pIn += nSkip;
        nIn -= nSkip;
    }
    iconv_close(cd);
    out.resize(static_cast<size_t>(pOut - reinterpret_cast<char*>(&out[0])) / 2);
    return out;
}

// Gives each UTF-8 length a fair share and returns no surrogate: the last case covers 0x800 to
// 0xFFFF and moves D800 to DFFF down to D000 to D7FF. EncodeUtf8 relies on this, as it checks
// nothing itself.
char32_t RandomCodePoint(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0:
            return rng() % 0x80;
        case 1:
            return 0x80 + rng() % 0x780;
        case 2:
            return 0x3040 + rng() % 0x100;  // kana
        case 3:
            return 0x4E00 + rng() % 0x5000;  // kanji
        case 4:
            return 0x10000 + rng() % 0x100000;
        default: {
            char32_t cp = 0x800 + rng() % 0xF800;
            return (cp >= 0xD800 && cp <= 0xDFFF) ? cp - 0x800 : cp;
        }
    }
}

// Written apart from the library so that the test input does not depend on the code under test.
// For U+3042 the parts are 3, 01 and 02, giving E3 81 82.
std::string EncodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST_F(CodePageProperty, ValidUtf8MatchesIconvBothWays) {
    // A fixed seed makes each run repeat the same texts, so a failing round can be reproduced.
    std::mt19937 rng(932);
    for (int nRound = 0; nRound < 3000; ++nRound) {
        std::string utf8;
        const int nChars = static_cast<int>(rng() % 40);
        for (int i = 0; i < nChars; ++i) utf8 += EncodeUtf8(RandomCodePoint(rng));
        bool bOk;
        const std::u16string expected = FromBytes(IconvWhole("UTF-16LE", "UTF-8", utf8, &bOk));
        // The generator makes valid text only, so a failure here points at the test's own encoder
        // or at iconv, not at the library.
        ASSERT_TRUE(bOk);
        const std::u16string wide = U8To16(utf8);
        ASSERT_EQ(Hex(expected), Hex(wide)) << Hex(utf8);
        ASSERT_EQ(Hex(utf8), Hex(U16To8(wide)));
        ASSERT_EQ(utf8, Sanitize(utf8));
    }
}

TEST_F(CodePageProperty, RandomBytesGiveWellFormedResults) {
    std::mt19937 rng(65001);
    for (int nRound = 0; nRound < 5000; ++nRound) {
        std::string bytes;
        const int nParts = static_cast<int>(rng() % 12);
        for (int i = 0; i < nParts; ++i) {
            // Half of the parts are whole characters and half single bytes from 80 to FF, which
            // leaves stray continuations and broken sequences between valid text.
            if (rng() % 2) {
                bytes += EncodeUtf8(RandomCodePoint(rng));
            } else {
                bytes += static_cast<char>(0x80 + rng() % 0x80);
            }
        }
        bool bOk;
        const std::u16string fromIconv = FromBytes(IconvWhole("UTF-16LE", "UTF-8", bytes, &bOk));
        const std::u16string wide = U8To16(bytes);
        const std::string clean = Sanitize(bytes);
        // iconv stops at the first ill-formed sequence, so its result can be compared only when it
        // took all of the input.
        if (bOk) {
            ASSERT_EQ(Hex(fromIconv), Hex(wide)) << Hex(bytes);
        }
        // For damaged input there is no outside reference. Instead the two ways to clean UTF-8
        // must agree, iconv must accept the result, and cleaning it once more must change nothing.
        ASSERT_EQ(Hex(clean), Hex(U16To8(wide))) << Hex(bytes);
        IconvWhole("UTF-16LE", "UTF-8", clean, &bOk);
        ASSERT_TRUE(bOk) << Hex(bytes);
        ASSERT_EQ(clean, Sanitize(clean));
    }
}

TEST_F(CodePageProperty, IconvCodePagesMatchAWholeBufferConversion) {
    std::mt19937 rng(20932);
    // Characters of up to two, three and four bytes, so that sequences of each length get cut.
    for (const char* pszName : {"CP932", "EUC-JP", "GB18030"}) {
        ASSERT_EQ(1, VornSetSystemCodePage(pszName));
        for (int nRound = 0; nRound < 1500; ++nRound) {
            std::u16string wide;
            const int nChars = static_cast<int>(rng() % 24);
            for (int i = 0; i < nChars; ++i) {
                if (rng() % 8 == 0) {
                    // Two such units in a row can also happen to form a valid pair; the reference
                    // sees the same units, so either outcome is compared correctly.
                    wide += static_cast<char16_t>(0xD800 + rng() % 0x800);  // maybe lone
                } else {
                    const std::string one = EncodeUtf8(RandomCodePoint(rng));
                    wide += U8To16(one);
                }
            }
            std::string mb = U16ToMb(wide);
            // Encoding is checked before the bytes are damaged; from here on mb serves only as
            // input for decoding.
            ASSERT_EQ(Hex(ReferenceEncode(pszName, wide)), Hex(mb)) << pszName << Hex(wide);
            // Damage the text: cut characters and drop in stray bytes.
            for (int k = static_cast<int>(rng() % 4); k > 0 && !mb.empty(); --k)
                mb[rng() % mb.size()] =
                    static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : 0x30 + rng() % 10);
            // Losing the last byte often leaves a sequence cut at the end. The digits put in above
            // matter as well: in GB18030 they are the second and fourth bytes of four-byte
            // sequences, so endings such as 81 30 arise, where the reference has to ask
            // CanContinue.
            if (rng() % 2 && !mb.empty()) mb.pop_back();
            ASSERT_EQ(Hex(ReferenceDecode(pszName, mb)), Hex(MbTo16(mb))) << pszName << Hex(mb);
        }
    }
}

}  // namespace
