// Detection of a file's encoding from its bytes, UTF-8 validation and line-end detection.
#include <gtest/gtest.h>

#include "Encoding.h"
#include "TestFiles.h"

using namespace vorntool;
using testfiles::Utf16;

// Pins how a file's bytes lead to an encoding, how long its mark is, whether text is well-formed
// UTF-8, which line end is in use and how option names are read. The tests pass in-memory strings
// to free functions, so they need no files and no order. EFrom carries the request, which may
// leave the encoding or the byte order open, and EEncoding carries the settled answer. BomLength
// then takes that answer, since the same leading bytes count as a mark for one encoding and as
// content for another.
TEST(ToolEncoding, AutoDetectionTable) {
    // Markup characters give a zero byte in each UTF-16 unit and the Japanese ones none. "<" is 3C
    // 00 in little endian and 00 3C in big endian, so the zeros stand at one parity only, which
    // tells the byte orders apart without a mark.
    const std::u16string markup = u"<設定>\r\n    <a x=\"1\">値</a>\r\n</設定>\r\n";
    const std::string utf8 = "<設定>\r\n    <a x=\"1\">値</a>\r\n</設定>\r\n";
    // The second byte, 90, can only continue a UTF-8 character, never start one, so this text
    // cannot pass as UTF-8.
    const std::string sjis = "<\x90\xdd\x92\xe8><a>\x83\x5c\x83\x74\x83\x67</a></\x90\xdd\x92\xe8>";
    struct {
        const char* pszName;
        std::string bytes;
        EEncoding eExpected;
    } cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, EEncoding::Utf8},
        {"UTF-8 without mark", utf8, EEncoding::Utf8},
        {"ASCII", "<a>x</a>", EEncoding::Utf8},
        {"UTF-16LE with mark", "\xFF\xFE" + Utf16(markup, false), EEncoding::Utf16Le},
        {"UTF-16BE with mark", "\xFE\xFF" + Utf16(markup, true), EEncoding::Utf16Be},
        {"UTF-16LE without mark", Utf16(markup, false), EEncoding::Utf16Le},
        {"UTF-16BE without mark", Utf16(markup, true), EEncoding::Utf16Be},
        {"short UTF-16LE", Utf16(u"<a/>", false), EEncoding::Utf16Le},
        // Shift-JIS trail bytes are often ASCII ('\' in ソ, '|' ...), never valid UTF-8 here.
        {"Shift-JIS", sjis, EEncoding::Sjis},
        {"half-width katakana", "<a>\xB6\xC5</a>", EEncoding::Sjis},
        // Zero bytes at both parities are not UTF-16; they are left to fail the load.
        {"scattered zeros", std::string("<a>\0\0x\0\0y</a>", 14), EEncoding::Utf8},
        {"empty", "", EEncoding::Utf8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.eExpected, DetectEncoding(c.bytes, EFrom::Auto)) << c.pszName;
}

TEST(ToolEncoding, ForcedEncodingIsTakenAndUtf16FindsItsByteOrder) {
    const std::string be = Utf16(u"<a>x</a>", true);
    EXPECT_EQ(EEncoding::Sjis, DetectEncoding("\xEF\xBB\xBF<a/>", EFrom::Sjis));
    EXPECT_EQ(EEncoding::Utf8, DetectEncoding("<a>\xB6</a>", EFrom::Utf8));
    EXPECT_EQ(EEncoding::Utf16Be, DetectEncoding(be, EFrom::Utf16));
    // The mark wins over the content: the units behind FF FE are big endian, yet the answer is
    // little endian.
    EXPECT_EQ(EEncoding::Utf16Le, DetectEncoding("\xFF\xFE" + be, EFrom::Utf16));
    // With neither a mark nor a zero byte to go by, UTF-16 falls back to little endian.
    EXPECT_EQ(EEncoding::Utf16Le, DetectEncoding("abcd", EFrom::Utf16));
    EXPECT_EQ(EEncoding::Utf16Le, DetectEncoding(be, EFrom::Utf16Le));
}

TEST(ToolEncoding, BomLengthOnlyForTheEncodingsMark) {
    EXPECT_EQ(3u, BomLength("\xEF\xBB\xBF<a/>", EEncoding::Utf8));
    EXPECT_EQ(0u, BomLength("\xEF\xBB\xBF<a/>", EEncoding::Sjis));
    EXPECT_EQ(2u, BomLength("\xFF\xFE<\0", EEncoding::Utf16Le));
    EXPECT_EQ(0u, BomLength("\xFF\xFE<\0", EEncoding::Utf16Be));
    EXPECT_EQ(2u, BomLength("\xFE\xFF\0<", EEncoding::Utf16Be));
}

TEST(ToolEncoding, Utf8ValidationRejectsEveryIllFormedSequence) {
    // The last two are upper limits: U+FFFF in three bytes and U+10FFFF in four.
    const char* const good[] = {"",
                                "plain ASCII text longer than eight bytes",
                                "é",
                                "日本語",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBF\xBF",
                                "\xF4\x8F\xBF\xBF"};
    for (const char* psz : good) EXPECT_TRUE(IsValidUtf8(psz, strlen(psz))) << psz;
    // An overlong form spends more bytes than the value needs: C0 AF carries only 2F. ED A0 80
    // would be U+D800, and F4 90 80 80 would be U+110000.
    const char* const bad[] = {
        "\x80",              // lone continuation
        "\xC0\xAF",          // overlong '/'
        "\xC1\xBF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF0\x80\x80\xAF",  // overlong
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead byte
        "\xE6\x97",          // cut short
        "abcdefgh\xE6",      // cut short after an ASCII run
        "\x83\x5C",          // Shift-JIS ソ
    };
    for (const char* psz : bad) EXPECT_FALSE(IsValidUtf8(psz, strlen(psz))) << psz;
}

TEST(ToolEncoding, LineEndOfTheFirstLine) {
    EXPECT_EQ(EEol::Crlf, DetectEol("<a>\r\n<b/>\n</a>"));
    EXPECT_EQ(EEol::Lf, DetectEol("<a>\n<b/>\r\n</a>"));
    EXPECT_EQ(EEol::Cr, DetectEol("<a>\r<b/></a>"));
    // The CR is the last byte, so the look for a following LF must stop at the end of the text.
    EXPECT_EQ(EEol::Cr, DetectEol("<a/>\r"));
    // Text without a line end counts as CRLF.
    EXPECT_EQ(EEol::Crlf, DetectEol("<a/>"));
}

TEST(ToolEncoding, NamesAreCaseInsensitiveWithAliases) {
    EFrom f;
    EEncoding e;
    EEol l;
    EXPECT_TRUE(ParseFromName("UTF-16BE", f));
    EXPECT_EQ(EFrom::Utf16Be, f);
    EXPECT_TRUE(ParseFromName("Shift_JIS", f));
    EXPECT_EQ(EFrom::Sjis, f);
    EXPECT_TRUE(ParseToName("CP932", e));
    EXPECT_EQ(EEncoding::Sjis, e);
    EXPECT_FALSE(ParseToName("auto", e));
    EXPECT_TRUE(ParseEolName("CRLF", l));
    EXPECT_EQ(EEol::Crlf, l);
    EXPECT_FALSE(ParseEolName("lfcr", l));
}
