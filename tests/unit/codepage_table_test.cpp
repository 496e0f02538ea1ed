// The table-driven system code page conversions against the iconv path they stand in for:
// exhaustively over every byte, lead+trail pair and UTF-16 unit, and on random valid and damaged
// text; which code pages get tables; first use from several threads at once.
#include <vorntag/VornCodePage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/CodePage.h"
#include "frame/CodePageIconv.h"
#include "frame/CodePageTable.h"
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

// Double-byte code pages of three families, each with tables.
const char* const kTableCodePages[] = {"CP932", "EUC-KR", "CP936"};

class CodePageTable : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(1, VornSetSystemCodePage("CP932")); }
};

class CodePageTableProperty : public CodePageTable,
                              public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override { ASSERT_EQ(1, VornSetSystemCodePage(GetParam())); }
};

TEST_F(CodePageTable, PlainCodePagesGetTablesOthersKeepIconv) {
    for (const char* pszName : {"CP932", "EUC-KR", "CP936", "BIG5", "ISO-8859-1", "CP1252"}) {
        ASSERT_EQ(1, VornSetSystemCodePage(pszName));
        EXPECT_NE(nullptr, vorn::SystemDecodeTable()) << pszName;
        EXPECT_NE(nullptr, vorn::SystemEncodeTable()) << pszName;
    }
    // Four-byte sequences (GB18030), three-byte ones (EUC-JP's 0x8F): the iconv path.
    for (const char* pszName : {"GB18030", "EUC-JP"}) {
        ASSERT_EQ(1, VornSetSystemCodePage(pszName));
        EXPECT_EQ(nullptr, vorn::SystemDecodeTable()) << pszName;
        EXPECT_EQ(nullptr, vorn::SystemEncodeTable()) << pszName;
    }
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    EXPECT_EQ(nullptr, vorn::SystemDecodeTable());
    EXPECT_EQ(nullptr, vorn::SystemEncodeTable());
}

TEST_F(CodePageTable, SwitchingCodePagesSwitchesTables) {
    struct Step {
        const char* pszName;
        std::string mb;  // あ
    };
    const Step kSteps[] = {{"CP932", "\x82\xA0"},
                           {"EUC-KR", "\xAA\xA2"},
                           {"CP932", "\x82\xA0"},
                           {"UTF-8", "\xE3\x81\x82"},
                           {"EUC-KR", "\xAA\xA2"}};
    for (const Step& st : kSteps) {
        ASSERT_EQ(1, VornSetSystemCodePage(st.pszName));
        std::string s;
        vorn::Utf16ToMb(u"<あ>", 3, s);
        EXPECT_EQ(Hex("<" + st.mb + ">"), Hex(s)) << st.pszName;
        std::u16string w;
        vorn::MbToUtf16(st.mb.data(), st.mb.size(), w);
        EXPECT_EQ(u"あ", w) << st.pszName;
    }
}

// Each byte alone and before 'A', and each lead byte with each trail byte, alone and before
// another byte: the whole decoding table and how a refused pair goes on.
TEST_P(CodePageTableProperty, EveryByteAndPairDecodesAsIconv) {
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        ExpectDecodeAsIconv(std::string(1, ch));
        ExpectDecodeAsIconv(std::string(1, ch) + "A");
        if (HasFailure()) return;  // one case is enough to show a fault
        if (!vorn::IsLeadByte(static_cast<unsigned char>(b))) continue;
        std::string all;  // every pair of this lead byte, each followed by a lead byte
        for (int t = 0; t < 256; ++t) {
            const std::string pair = {ch, static_cast<char>(t)};
            ExpectDecodeAsIconv(pair);
            all += pair + ch;
        }
        ExpectDecodeAsIconv(all);
    }
}

// Whether the text before a byte ch converts the same cut there, to UTF-8 and to UTF-16, for
// each of the texts in befores.
bool ConvertsApartBefore(unsigned char ch, const std::vector<std::string>& befores) {
    for (const std::string& before : befores) {
        const std::string joined = before + static_cast<char>(ch);
        std::string j8, a8, t8;
        std::u16string j16, a16, t16;
        vorn::MbToUtf8(joined.data(), joined.size(), j8);
        vorn::MbToUtf8(before.data(), before.size(), a8);
        vorn::MbToUtf8(joined.data() + before.size(), 1, t8);
        vorn::MbToUtf16(joined.data(), joined.size(), j16);
        vorn::MbToUtf16(before.data(), before.size(), a16);
        vorn::MbToUtf16(joined.data() + before.size(), 1, t16);
        if (j8 != a8 + t8 || j16 != a16 + t16) return false;
    }
    return true;
}

// JoinsBefore is exact over the tables: a byte it names converts apart behind every byte, and
// every other ASCII byte is the trail of some pair.
TEST_P(CodePageTableProperty, JoinsBeforeExactlyTheBytesThatNoPairTakes) {
    std::vector<std::string> befores;
    for (int a = 0; a < 256; ++a) befores.emplace_back(1, static_cast<char>(a));
    befores.push_back("A");
    int nJoining = 0;
    for (int b = 0; b < 256; ++b) {
        const unsigned char ch = static_cast<unsigned char>(b);
        const bool bApart = ConvertsApartBefore(ch, befores);
        if (vorn::JoinsBefore(ch)) {
            ++nJoining;
            EXPECT_TRUE(bApart) << b;
        } else if (b < 0x80) {
            EXPECT_FALSE(bApart) << b;
        }
    }
    // The bytes that the markup puts at the start of a line are among them.
    EXPECT_TRUE(vorn::JoinsBefore('<'));
    EXPECT_TRUE(vorn::JoinsBefore(' '));
    EXPECT_GT(nJoining, 32);
}

// In UTF-8 every ASCII byte ends what is broken before it; over iconv nothing is claimed.
TEST_F(CodePageTable, JoinsBeforeInUtf8AndOverIconv) {
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    const std::vector<std::string> befores = {"a",        "\xC3",         "\xE3", "\xE3\x81",
                                              "\xF0\x9F", "\xF0\x9F\x98", "\x80", "\xFF",
                                              "\xED\xA0", "\xE3\x81\x82"};
    for (int b = 0; b < 256; ++b) {
        const unsigned char ch = static_cast<unsigned char>(b);
        EXPECT_EQ(b < 0x80, vorn::JoinsBefore(ch)) << b;
        if (b < 0x80) {
            EXPECT_TRUE(ConvertsApartBefore(ch, befores)) << b;
        }
    }
    for (const char* pszName : {"GB18030", "EUC-JP"}) {
        ASSERT_EQ(1, VornSetSystemCodePage(pszName));
        for (int b = 0; b < 256; ++b)
            EXPECT_FALSE(vorn::JoinsBefore(static_cast<unsigned char>(b))) << pszName << " " << b;
    }
}

TEST_P(CodePageTableProperty, EveryUnitEncodesAsIconv) {
    std::u16string all;
    for (unsigned u = 0; u < 0x10000; ++u) {
        const char16_t w = static_cast<char16_t>(u);
        ExpectEncodeAsIconv(std::u16string(1, w));
        if (HasFailure()) return;
        all += w;
        all += u'x';
    }
    ExpectEncodeAsIconv(all);
    ExpectUtf8EncodeAsIconv(U16To8(all));
}

char16_t RandomUnit(std::mt19937& rng) {
    switch (rng() % 8) {
        case 0:
            return static_cast<char16_t>(rng() % 0x80);
        case 1:
            return static_cast<char16_t>(0x3000 + rng() % 0x100);  // kana, CJK punctuation
        case 2:
        case 3:
            return static_cast<char16_t>(0x4E00 + rng() % 0x5200);  // ideographs
        case 4:
            return static_cast<char16_t>(0xFF00 + rng() % 0x100);  // full and half width
        case 5: {
            static const char16_t kOdd[] = {0x00A5, 0x203E, 0xFFFD, 0xFEFF, 0x0080,
                                            0x00A0, 0xAC00, 0xE000, 0xFFFF};
            return kOdd[rng() % (sizeof kOdd / sizeof kOdd[0])];
        }
        default:
            return static_cast<char16_t>(0x80 + rng() % 0xFF80);  // anything, surrogates too
    }
}

std::u16string RandomWide(std::mt19937& rng, size_t nMax) {
    std::u16string w;
    const size_t n = rng() % (nMax + 1);
    while (w.size() < n) {
        if (rng() % 10 == 0) {
            // A supplementary character: ideographs, emoji, the tag characters iconv drops.
            static const char32_t kBases[] = {0x20000, 0x1F600, 0xE0000, 0x10000};
            const char32_t cp = kBases[rng() % 4] + rng() % 0x80 - 0x10000;
            w += static_cast<char16_t>(0xD800 | (cp >> 10));
            w += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            w += RandomUnit(rng);
        }
    }
    return w;
}

// Valid text of the code page, then damaged: stray bytes, lead bytes before anything, a cut end.
std::string RandomMb(std::mt19937& rng, size_t nMax) {
    std::string mb = IconvToMb(RandomWide(rng, nMax));
    for (int k = static_cast<int>(rng() % 5); k > 0 && !mb.empty(); --k) {
        const size_t i = rng() % mb.size();
        switch (rng() % 4) {
            case 0:
                mb[i] = static_cast<char>(0x80 + rng() % 0x80);
                break;
            case 1:
                mb[i] = static_cast<char>(rng() % 0x80);
                break;
            case 2:
                mb.insert(i, 1, static_cast<char>(0x80 + rng() % 0x80));
                break;
            default:
                mb.insert(i, 1, '\0');
                break;
        }
    }
    if (rng() % 3 == 0 && !mb.empty()) mb.pop_back();
    return mb;
}

TEST_P(CodePageTableProperty, RandomTextConvertsAsIconv) {
    std::mt19937 rng(0x7AB1E);
    for (int nRound = 0; nRound < 3000; ++nRound) {
        const std::u16string wide = RandomWide(rng, 40);
        ExpectEncodeAsIconv(wide);
        ExpectDecodeAsIconv(RandomMb(rng, 40));
        // UTF-8 with ill-formed pieces in it.
        std::string utf8 = U16To8(wide);
        for (int k = static_cast<int>(rng() % 3); k > 0 && !utf8.empty(); --k)
            utf8[rng() % utf8.size()] = static_cast<char>(0x80 + rng() % 0x80);
        ExpectUtf8EncodeAsIconv(utf8);
        if (HasFailure()) return;
    }
}

// Long inputs cross the converter's blocks and make the output grow past its first guess, each
// kind on its own: half-width katakana give 3 UTF-8 bytes for 1, ideographs 2 bytes for 1 unit,
// supplementary characters go to iconv one by one.
TEST_P(CodePageTableProperty, LongInputsConvertAsIconv) {
    std::mt19937 rng(0xB10C);
    std::u16string katakana, ideographs, emoji;
    for (int i = 0; i < 3000; ++i) katakana += static_cast<char16_t>(0xFF61 + i % 63);
    for (int i = 0; i < 3000; ++i) ideographs += static_cast<char16_t>(0x4E00 + i);
    for (int i = 0; i < 1000; ++i) emoji += u"😀";
    for (const std::u16string& wide :
         {katakana, ideographs, emoji, katakana + ideographs + emoji, RandomWide(rng, 8000)}) {
        ExpectEncodeAsIconv(wide);
        ExpectUtf8EncodeAsIconv(U16To8(wide));
        std::string mb = IconvToMb(wide);
        ExpectDecodeAsIconv(mb);
        mb += RandomMb(rng, 8000);
        ExpectDecodeAsIconv(mb);
    }
}

INSTANTIATE_TEST_SUITE_P(DoubleByte, CodePageTableProperty, ::testing::ValuesIn(kTableCodePages),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string s = info.param;
                             s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
                             return s;
                         });

// Threads that meet a code page's tables unbuilt: one builds, the others wait for it, and all
// convert correctly. The spelling is this test's own, so no other test has built its tables.
TEST_F(CodePageTable, FirstUseFromSeveralThreadsAtOnce) {
    ASSERT_EQ(1, VornSetSystemCodePage("euc-kr"));
    const std::string mb = "<\xAA\xA2\xB0\xA1>";  // <あ가>
    std::vector<std::thread> threads;
    std::atomic<int> nWrong{0};
    std::atomic<bool> bGo{false};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            while (!bGo.load()) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                std::string s;
                std::u16string w;
                if (t % 2 == 0) {
                    vorn::Utf16ToMb(u"<あ가>", 4, s);
                    if (s != mb) ++nWrong;
                } else {
                    vorn::MbToUtf16(mb.data(), mb.size(), w);
                    if (w != u"<あ가>") ++nWrong;
                }
            }
        });
    }
    bGo.store(true);
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, nWrong.load());
    EXPECT_NE(nullptr, vorn::SystemDecodeTable());
    EXPECT_NE(nullptr, vorn::SystemEncodeTable());
}

}  // namespace
