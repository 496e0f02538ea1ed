// The conversions' fast paths against the iconv path (the tables) or the rules applied one
// sequence at a time (UTF-8 and UTF-16): ASCII runs taken 16 bytes (8 units) at a time end at
// every offset of such a group, at the input's end and across the converters' blocks; a run of
// multi-byte characters breaks off at a lead byte without its trail byte, at ill-formed UTF-8
// and at a lone surrogate. Whole texts converted into one buffer give what one conversion gives,
// however far the first piece's rate is from the rest's.
#include <vorntag/VornCodePage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding/TextConvert.h"
#include "frame/PageBuffer.h"
#include "frame/CodePage.h"
#include "frame/CodePageIconv.h"
#include "frame/UtfCore.h"
#include "CodePageTestUtil.h"

using cptest::ExpectDecodeAsIconv;
using cptest::ExpectEncodeAsIconv;
using cptest::ExpectUtf8EncodeAsIconv;
using cptest::Hex;
using cptest::IconvTo16;
using cptest::IconvToMb;
using cptest::U16To8;
using cptest::U8To16;

namespace {

// Lengths of the ASCII run before an item: every offset within a 16-unit group, and around the
// end of the first block.
std::vector<size_t> PrefixLengths() {
    std::vector<size_t> an;
    for (size_t n = 0; n <= 33; ++n) an.push_back(n);
    for (size_t n = 1015; n <= 1026; ++n) an.push_back(n);
    return an;
}

// Lengths of the ASCII before a run of characters: every offset of the first vectors, and the
// run across the end of the first block.
std::vector<size_t> RunPrefixes() {
    std::vector<size_t> an;
    for (size_t n = 0; n <= 20; ++n) an.push_back(n);
    for (size_t n = 1000; n <= 1026; ++n) an.push_back(n);
    return an;
}

constexpr size_t kMaxSuffix = 17;  // ASCII behind the item: the item at every distance from the end

class CodePageSpeedPaths : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { ASSERT_EQ(1, VornSetSystemCodePage(GetParam())); }
    void TearDown() override { EXPECT_EQ(1, VornSetSystemCodePage("CP932")); }

    // Two characters of the code page that are pairs: あ and 一 in each of them.
    std::string Pair() const { return IconvToMb(u"\u3042\u4E00"); }
};

TEST_P(CodePageSpeedPaths, MultibyteItemsAtEveryOffsetDecodeAsIconv) {
    const std::string pair = Pair();
    ASSERT_EQ(4u, pair.size());
    std::string run;
    for (int i = 0; i < 12; ++i) run += pair;
    const std::string lead = pair.substr(0, 1);
    const std::string kItems[] = {
        pair.substr(0, 2),  // one pair
        run,                // a run that crosses groups and blocks
        lead,               // a lead byte, last of all when no ASCII follows
        run + lead,         // ... at the end of a run
        lead + " " + pair,  // a refused pair: the lead byte alone, then the space
        "\x80",
        "\xFF",
        "\xA1\xB1",  // single bytes in some code pages, lead bytes in others
    };
    for (size_t nPrefix : PrefixLengths()) {
        for (size_t nSuffix = 0; nSuffix <= kMaxSuffix; ++nSuffix) {
            for (const std::string& item : kItems) {
                ExpectDecodeAsIconv(std::string(nPrefix, 'a') + item + std::string(nSuffix, 'z'));
                if (HasFailure()) return;
            }
        }
    }
}

TEST_P(CodePageSpeedPaths, Utf8ItemsAtEveryOffsetEncodeAsIconv) {
    std::string run;
    for (int i = 0; i < 12; ++i) run += "\xE3\x81\x82\xE4\xB8\x80";  // あ一
    const std::string kItems[] = {
        "\xE3\x81\x82",  // あ
        run,
        run + "\xE3\x81",  // a sequence cut short, last of all when no ASCII follows
        "\xE0\xA0\x80",    // U+0800, U+D7FF, U+E000, U+FFFF: the edges of the three-byte test
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBF",
        "\xE0\x9F\xBF",      // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xE3\x81\x82\x80",  // a stray trail byte behind a character
        "\xE3\xC1\x82",      // a lead byte where a trail byte belongs
        "\xC2\xA7",          // two bytes, four bytes
        "\xF0\x9F\x98\x80",
        "\xF0\x9F\x98",
        "\xC0\xAF\xF5\xFF",
    };
    for (size_t nPrefix : PrefixLengths()) {
        for (size_t nSuffix = 0; nSuffix <= kMaxSuffix; ++nSuffix) {
            for (const std::string& item : kItems) {
                ExpectUtf8EncodeAsIconv(std::string(nPrefix, 'a') + item +
                                        std::string(nSuffix, 'z'));
                if (HasFailure()) return;
            }
        }
    }
}

// The conversion of a copy in a heap buffer of the text's size, where the sanitizers see a read
// past its end.
void ExpectUtf8EncodeAsIconvFromItsOwnBuffer(const std::string& utf8) {
    const std::unique_ptr<char[]> p(new char[utf8.size()]);
    std::copy(utf8.begin(), utf8.end(), p.get());
    std::string s;
    vorn::Utf8ToMb(p.get(), utf8.size(), s);
    const std::string expected = IconvToMb(U8To16(utf8));
    if (s != expected) {
        ASSERT_EQ(Hex(expected), Hex(s)) << VornGetSystemCodePage() << ": " << Hex(utf8);
    }
}

// Runs of three-byte characters broken off after every count of them by every kind of other
// item, with more of them behind it, around the end of the first block too. The characters give
// two bytes, one byte (half-width katakana) or '?', and stand at the edges of the three-byte
// range.
TEST_P(CodePageSpeedPaths, Utf8ThreeByteRunsBreakAfterEveryCount) {
    const std::string kChars[] = {"\xE3\x81\x82", "\xEF\xBD\xB1", "\xE0\xA0\x80",
                                  "\xE4\xB8\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                                  "\xE0\xB8\x81", "\xEF\xBF\xBF", "\xE3\x83\xB3"};
    const std::string kBreaks[] = {
        "z",
        "\xE0\x9F\xBF",  // overlong
        "\xED\xA0\x80",  // a surrogate
        "\xED\xBF\xBF",
        "\xE3\x81z",             // cut short
        "\xE3\xC1\x82",          // a lead byte where a trail byte belongs
        "\xE3\x81\x02",          // an ASCII byte where the last trail byte belongs
        "\xE3\x81\xE3\x81\x82",  // a lead byte there
        "\xC2\xA7",
        "\xF0\x9F\x98\x80",
        "\x80",
        "\xF5",
    };
    for (size_t nPrefix : RunPrefixes()) {
        for (size_t nRun = 0; nRun <= 9; ++nRun) {
            std::string run;
            for (size_t k = 0; k < nRun; ++k) run += kChars[(k + nPrefix) % 9];
            for (const std::string& strBreak : kBreaks) {
                const std::string s = std::string(nPrefix, 'a') + run + strBreak + kChars[0] +
                                      kChars[3] + kChars[1] + kChars[0] + kChars[4] + "yz" +
                                      std::string(16, 'z');
                ExpectUtf8EncodeAsIconvFromItsOwnBuffer(s);
                if (HasFailure()) return;
                ExpectUtf8EncodeAsIconvFromItsOwnBuffer(s.substr(0, s.size() - 18 - nRun % 3));
                if (HasFailure()) return;
            }
        }
    }
}

TEST_P(CodePageSpeedPaths, Utf16ItemsAtEveryOffsetEncodeAsIconv) {
    std::u16string run;
    for (int i = 0; i < 12; ++i) run += u"\u3042\u4E00";
    const std::u16string kItems[] = {
        u"\u3042",
        run,
        run + u"\xD83D",            // a high surrogate, last of all when no ASCII follows
        std::u16string(1, 0xDE00),  // a low surrogate alone
        u"\U0001F600",
        u"\u0080",  // the first units past ASCII, which a narrowing store would squeeze
        u"\u00FF",
        u"\u0100\u7F80",
    };
    for (size_t nPrefix : PrefixLengths()) {
        for (size_t nSuffix = 0; nSuffix <= kMaxSuffix; ++nSuffix) {
            for (const std::u16string& item : kItems) {
                ExpectEncodeAsIconv(std::u16string(nPrefix, u'a') + item +
                                    std::u16string(nSuffix, u'z'));
                if (HasFailure()) return;
            }
        }
    }
}

// The same for UTF-16, where the units behind one that is not ASCII go over the table several
// at a time until a surrogate: runs of such units with short ASCII gaps in them, broken off
// after every count by every kind of surrogate, then more of them.
void ExpectEncodeAsIconvFromItsOwnBuffer(const std::u16string& wide) {
    const std::unique_ptr<char16_t[]> p(new char16_t[wide.size()]);
    std::copy(wide.begin(), wide.end(), p.get());
    std::string s;
    vorn::Utf16ToMb(p.get(), wide.size(), s);
    const std::string expected = IconvToMb(wide);
    if (s != expected) {
        ASSERT_EQ(Hex(expected), Hex(s)) << VornGetSystemCodePage() << ": " << Hex(wide);
    }
}

TEST_P(CodePageSpeedPaths, Utf16RunsBreakAfterEveryCount) {
    const std::u16string kUnits[] = {u"\u3042", u"\uFF71", u"\u0E01", u"\u4E00",
                                     u"\u0080", u"\u00FF", u"\uFFFF", u"\u30F3",
                                     u"\uD7FF", u"\uE000", u" ",      u"ab"};
    const std::u16string kBreaks[] = {
        u"z",
        u"\U0001F600",
        std::u16string(1, 0xD83D) + u"z",  // a high surrogate alone
        std::u16string(1, 0xDE00),         // a low surrogate alone
        std::u16string(2, 0xD83D),
        std::u16string(2, 0xDE00),
        std::u16string(1, 0xD83D),  // last of all when nothing follows
    };
    for (size_t nPrefix : RunPrefixes()) {
        for (size_t nRun = 0; nRun <= 10; ++nRun) {
            std::u16string run;
            for (size_t k = 0; k < nRun; ++k) run += kUnits[(k + nPrefix) % 12];
            for (const std::u16string& strBreak : kBreaks) {
                const std::u16string w = std::u16string(nPrefix, u'a') + run + strBreak +
                                         u"\u3042\u4E00 \uFF71\u3042" + std::u16string(20, u'y');
                ExpectEncodeAsIconvFromItsOwnBuffer(w);
                if (HasFailure()) return;
                ExpectEncodeAsIconvFromItsOwnBuffer(std::u16string(nPrefix, u'a') + run + strBreak);
                if (HasFailure()) return;
            }
        }
    }
}

// Whole texts longer than one piece: the room set from the first piece's rate is far too small
// (ASCII first, then ideographs) or far too big (the other way round), or the first piece ends
// in a long run of other characters.
TEST_P(CodePageSpeedPaths, WholeTextsConvertAsOneConversion) {
    std::u16string ascii, ideographs;
    for (int i = 0; i < 70000; ++i) ascii += static_cast<char16_t>(u' ' + i % 90);
    for (int i = 0; i < 70000; ++i) ideographs += static_cast<char16_t>(0x4E00 + i % 0x5000);
    std::u16string mixed = ascii.substr(0, 65530) + ideographs.substr(0, 5000) + u"\xD800" + ascii;
    for (const std::u16string& wide :
         {ascii + ideographs, ideographs + ascii, mixed, ideographs + u"\xDBFF"}) {
        const std::string expected = IconvToMb(wide);
        vorn::OwnedText<char> text = vorn::Utf16TextToMb(wide.data(), wide.size());
        ASSERT_EQ(expected, std::string(text.pText.get(), text.nLength));
        EXPECT_EQ('\0', text.pText[text.nLength]);

        std::string utf8 = U16To8(wide);
        utf8 += "\xE3\x81";  // cut short at the very end
        text = vorn::Utf8TextToMb(utf8.data(), utf8.size());
        ASSERT_EQ(IconvToMb(U8To16(utf8)), std::string(text.pText.get(), text.nLength));
        EXPECT_EQ('\0', text.pText[text.nLength]);
    }
}

// Texts of megabytes convert as one conversion into a heap buffer (the holder's) and into a
// load's page buffer, whose room grows when the first piece's rate was too low.
TEST_P(CodePageSpeedPaths, LargeTextsConvertAsOneConversionIntoEitherBuffer) {
    std::u16string ascii, ideographs;
    for (int i = 0; i < 1200000; ++i) ascii += static_cast<char16_t>(u' ' + i % 90);
    for (int i = 0; i < 700000; ++i) ideographs += static_cast<char16_t>(0x4E00 + i % 0x5000);
    for (const std::u16string& wide :
         {ascii.substr(0, 70000) + ideographs + ascii, ideographs.substr(0, 70000) + ascii,
          ascii + u"\xDC00", ideographs.substr(0, 3000)}) {
        const std::string expected = IconvToMb(wide);
        std::string utf8 = U16To8(wide);
        utf8 += "\xE3\x81";  // cut short at the very end
        const std::string expected8 = IconvToMb(U8To16(utf8));

        vorn::OwnedText<char> text = vorn::Utf16TextToMb(wide.data(), wide.size());
        ASSERT_EQ(expected, std::string(text.pText.get(), text.nLength));
        EXPECT_EQ('\0', text.pText[text.nLength]);
        text = vorn::Utf8TextToMb(utf8.data(), utf8.size());
        ASSERT_EQ(expected8, std::string(text.pText.get(), text.nLength));
        EXPECT_EQ('\0', text.pText[text.nLength]);

        vorn::CPageBuffer buffer;
        size_t nLength = vorn::Utf16TextToMb(wide.data(), wide.size(), buffer);
        ASSERT_EQ(expected, std::string(buffer.Data(), nLength));
        EXPECT_EQ('\0', buffer.Data()[nLength]);
        nLength = vorn::Utf8TextToMb(utf8.data(), utf8.size(), buffer);
        ASSERT_EQ(expected8, std::string(buffer.Data(), nLength));
        EXPECT_EQ('\0', buffer.Data()[nLength]);
    }
}

// The conversions over a load's own buffer give what the conversion into a buffer of their
// own gives, whatever the mix of characters that are shorter, as long as or (U+FFFD) longer in
// the code page, with and without a byte-order mark before the text.
TEST_P(CodePageSpeedPaths, LargeTextsConvertInPlaceAsIntoABufferOfTheirOwn) {
    std::mt19937 rng(11);
    const std::u16string mixed = cptest::RandomUtf16(rng, 300000);
    std::string illFormed = U16To8(mixed);
    for (size_t i = 0; i + 1 < illFormed.size(); i += 1 + rng() % 3000)
        illFormed[i] = static_cast<char>(0x80 + rng() % 0x80);
    std::u16string ascii(200000, u'a'), ideographs(200000, u'\x6F22');
    for (const std::u16string& wide : {mixed, ascii, ideographs, ascii + ideographs}) {
        for (size_t nFrom : {0, 1, 3}) {
            std::string utf8 = std::string(nFrom, 'x') + U16To8(wide);
            vorn::CPageBuffer own, over;
            const size_t nOwn = vorn::Utf8TextToMb(utf8.data() + nFrom, utf8.size() - nFrom, own);
            over.Resize(utf8.size() + 1);
            memcpy(over.Data(), utf8.c_str(), utf8.size() + 1);
            size_t nOver = 0;
            ASSERT_TRUE(vorn::Utf8TextToMbInPlace(over, nFrom, utf8.size() - nFrom, nOver));
            ASSERT_EQ(std::string(own.Data(), nOwn), std::string(over.Data(), nOver));
            EXPECT_EQ('\0', over.Data()[nOver]);

            std::u16string units = std::u16string(nFrom, u'x') + wide;
            const size_t nOwn16 = vorn::Utf16TextToMb(units.data() + nFrom, wide.size(), own);
            over.Resize((units.size() + 1) * 2);
            memcpy(over.Data(), units.c_str(), (units.size() + 1) * 2);
            ASSERT_TRUE(vorn::Utf16TextToMbInPlace(over, nFrom, wide.size(), nOver));
            ASSERT_EQ(std::string(own.Data(), nOwn16), std::string(over.Data(), nOver));
            EXPECT_EQ('\0', over.Data()[nOver]);
        }
    }
    std::string strIll = illFormed;
    vorn::CPageBuffer own, over;
    const size_t nOwn = vorn::Utf8TextToMb(strIll.data(), strIll.size(), own);
    over.Resize(strIll.size() + 1);
    memcpy(over.Data(), strIll.c_str(), strIll.size() + 1);
    size_t nOver = 0;
    ASSERT_TRUE(vorn::Utf8TextToMbInPlace(over, 0, strIll.size(), nOver));
    EXPECT_EQ(std::string(own.Data(), nOwn), std::string(over.Data(), nOver));
}

// The UTF-8 <-> UTF-16 conversions and the UTF-8 check, against the rules applied one
// sequence (or unit) at a time.
std::u16string NaiveUtf8To16(const std::string& s) {
    std::u16string w;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        i += vorn::utf::DecodeUtf8(p + i, s.size() - i, cp);
        if (cp == vorn::utf::kIllFormed) cp = 0xFFFD;
        if (cp >= 0x10000) {
            w += static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10));
            w += static_cast<char16_t>(0xDC00 | ((cp - 0x10000) & 0x3FF));
        } else {
            w += static_cast<char16_t>(cp);
        }
    }
    return w;
}

std::string NaiveUtf16To8(const std::u16string& w) {
    std::string s;
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t cp = w[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[++i] - 0xDC00u);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            s += static_cast<char>(cp);
            continue;
        }
        char ac[4];
        s.append(ac, static_cast<size_t>(vorn::utf::PutUtf8(cp, ac) - ac));
    }
    return s;
}

TEST(CodePageSpeedPathsUtf, ItemsAtEveryOffsetConvertAsTheRules) {
    const std::string kItems8[] = {
        "\xE3\x81\x82", "\xE3\x81\x82\xE4\xB8\x80\xEF\xBD\xB1", "\xE3\x81",     "\xED\xA0\x80",
        "\xE0\x9F\xBF", "\xEF\xBF\xBF\xF0\x9F\x98\x80",         "\xC2\xA7\x80", "\xF4\x90\x80\x80"};
    const std::u16string kItems16[] = {
        u"\u3042\u4E00\uFF71",     u"\u0080\u07FF\u0800",     u"\U0001F600",
        std::u16string(1, 0xD83D), std::u16string(1, 0xDE00), u"\u00FF\u0100"};
    // Those of the tables, and around the end of a short input and of the first block here.
    std::vector<size_t> anPrefix = PrefixLengths();
    for (size_t n = 250; n <= 258; ++n) anPrefix.push_back(n);
    for (size_t n = 4088; n <= 4098; ++n) anPrefix.push_back(n);
    for (size_t nPrefix : anPrefix) {
        for (size_t nSuffix = 0; nSuffix <= kMaxSuffix; ++nSuffix) {
            for (const std::string& item : kItems8) {
                const std::string s = std::string(nPrefix, 'a') + item + std::string(nSuffix, 'z');
                const std::u16string expected = NaiveUtf8To16(s);
                const std::u16string w = U8To16(s);
                if (w != expected) {
                    ASSERT_EQ(Hex(expected), Hex(w)) << Hex(s);
                }
                std::string r;
                vorn::Utf8Sanitize(s.data(), s.size(), r);
                if (r != NaiveUtf16To8(expected)) {
                    ASSERT_EQ(Hex(NaiveUtf16To8(expected)), Hex(r)) << Hex(s);
                }
            }
            for (const std::u16string& item : kItems16) {
                const std::u16string w =
                    std::u16string(nPrefix, u'a') + item + std::u16string(nSuffix, u'z');
                const std::string r = U16To8(w);
                if (r != NaiveUtf16To8(w)) {
                    ASSERT_EQ(Hex(NaiveUtf16To8(w)), Hex(r)) << Hex(w);
                }
            }
        }
    }
}

TEST(CodePageSpeedPathsUtf, Utf16TextEndsAtItsFirstNul) {
    for (size_t nLength = 0; nLength <= 40; ++nLength) {
        for (size_t nNul = 0; nNul <= nLength; ++nNul) {
            std::u16string w(nLength, u'\u3042');
            if (nNul < nLength) w[nNul] = 0;
            ASSERT_EQ(nNul, vorn::LengthToNul(w.data(), w.size())) << nLength;
        }
    }
}

// With UTF-8 as the system code page, a whole text keeps its bytes, each ill-formed sequence
// replaced, as one check of the whole text gives.
TEST(CodePageSpeedPathsUtf, WholeUtf8TextsAsOneCheck) {
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    std::string big;
    for (int i = 0; i < 30000; ++i) big += "ab\xE3\x81\x82";
    for (const std::string& s : {std::string(), std::string("x"), big, big + "\xE3\x81",
                                 big.substr(0, 70000) + "\xFF" + big}) {
        std::string expected;
        vorn::Utf8Sanitize(s.data(), s.size(), expected);
        vorn::OwnedText<char> text = vorn::Utf8TextToMb(s.data(), s.size());
        EXPECT_EQ(expected, std::string(text.pText.get(), text.nLength));
        EXPECT_EQ('\0', text.pText[text.nLength]);
    }
    EXPECT_EQ(1, VornSetSystemCodePage("CP932"));
}

INSTANTIATE_TEST_SUITE_P(DoubleByte, CodePageSpeedPaths, ::testing::Values("CP932", "EUC-KR"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param[0] == 'C' ? std::string("CP932")
                                                         : std::string("EUCKR");
                         });

}  // namespace
