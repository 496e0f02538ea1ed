// Input that ends inside a character of the system code page. iconv asks for the rest of a
// sequence on its first bytes alone, so the bytes at the end count as one cut-short character
// only when some continuation could complete them; otherwise they convert as they would with
// more input behind them, and nothing valid among them is lost.
#include <vorntag/VornCodePage.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frame/CodePage.h"
#include "CodePageTestUtil.h"

using cptest::Hex;

namespace {

class CodePageTail : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(1, VornSetSystemCodePage("CP932")); }

    static void ExpectDecodes(const char* pszCodePage, const std::string& mb,
                              const std::u16string& expected) {
        ASSERT_EQ(1, VornSetSystemCodePage(pszCodePage));
        std::u16string w;
        vorn::MbToUtf16(mb.data(), mb.size(), w);
        EXPECT_EQ(Hex(expected), Hex(w)) << pszCodePage;
        std::string s, e;
        vorn::MbToUtf8(mb.data(), mb.size(), s);
        vorn::Utf16ToUtf8(expected.data(), expected.size(), e);
        EXPECT_EQ(e, s) << pszCodePage;
    }
};

TEST_F(CodePageTail, Gb18030FourByteSequenceCutShort) {
    struct Case {
        std::string mb;
        std::u16string wide;
    };
    const std::u16string R = u"\uFFFD";
    const Case kCases[] = {
        {"\x81\x30&", R + u"0&"},  // '&' can be no third byte: as if more followed
        {"\xD2\x32(", R + u"2("},
        {"a\x81\x30&", u"a" + R + u"0&"},
        {"\x81\x30&b", R + u"0&b"},  // with more input behind: as before
        {"\x81\x30\x81&", R + u"0" + R + u"&"},
        {"\x81\x30", R},  // truly cut short: one character
        {"\x81\x30\x81", R},
        {"x\x81", u"x" + R},
        {"\x81\x30\x81\x30", u"\u0080"},
        {"\x81\x30\x81\x30\x81\x30&", u"\u0080" + R + u"0&"},
    };
    for (const Case& c : kCases) ExpectDecodes("GB18030", c.mb, c.wide);
}

TEST_F(CodePageTail, EucJpThreeByteSequenceCutShort) {
    const std::u16string R = u"\uFFFD";
    ExpectDecodes("EUC-JP", "\x8F\xB0", R);
    ExpectDecodes("EUC-JP", "\x8F", R);
    ExpectDecodes("EUC-JP", "\x8F\xB0\xA1", u"\u4E02");  // JIS X 0212 0x3021
    ExpectDecodes("EUC-JP",
                  "\x8F\xB0"
                  "A",
                  R + R + u"A");
}

}  // namespace
