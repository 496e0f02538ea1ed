// The whole-text UTF-8 check: every way that this processor has gives the answer of the check
// one sequence at a time, for every kind of ill-formed sequence at every place within and across
// the vector blocks, for every pair of leading bytes, for texts cut short at their end, with an
// error put at every place of a long text, and for random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encoding/Utf8Check.h"
#include "frame/UtfCore.h"

using vorn::EUtf8Check;

namespace {

const char* WayName(EUtf8Check eWay) {
    switch (eWay) {
        case EUtf8Check::kScalar:
            return "scalar";
        case EUtf8Check::kSsse3:
            return "SSSE3";
        case EUtf8Check::kAvx2:
            return "AVX2";
    }
    return "?";
}

std::vector<EUtf8Check> VectorWays() {
    std::vector<EUtf8Check> a;
    for (EUtf8Check e : {EUtf8Check::kSsse3, EUtf8Check::kAvx2})
        if (vorn::Utf8CheckAvailable(e)) a.push_back(e);
    return a;
}

std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        r += kDigits[c >> 4];
        r += kDigits[c & 15];
        r += ' ';
    }
    return r;
}

class Utf8Check : public ::testing::Test {
  protected:
    void SetUp() override {
        m_aWays = VectorWays();
        if (m_aWays.empty()) GTEST_SKIP() << "no vector way on this processor";
    }

    // Every way (and the chosen one) against the reference; false after the first mismatch.
    bool Same(const std::string& s, bool bExpected) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
        for (EUtf8Check eWay : m_aWays) {
            if (vorn::IsWellFormedUtf8By(eWay, p, s.size()) != bExpected) {
                ADD_FAILURE() << WayName(eWay) << " says " << !bExpected << " for " << s.size()
                              << " bytes: " << Hex(s);
                return false;
            }
        }
        if (vorn::IsWellFormedUtf8(p, s.size()) != bExpected) {
            ADD_FAILURE() << "the chosen way says " << !bExpected << " for " << Hex(s);
            return false;
        }
        return true;
    }
    bool Same(const std::string& s) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
        return Same(s, vorn::utf::WellFormedUtf8Prefix(p, s.size()) == s.size());
    }

    std::vector<EUtf8Check> m_aWays;
};

struct Item {
    const char* pszWhat;
    std::string strBytes;
    bool bWellFormed;
};

const Item kItems[] = {
    {"U+0800, the first three-byte", "\xE0\xA0\x80", true},
    {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true},
    {"U+E000, above them", "\xEE\x80\x80", true},
    {"U+FFFF", "\xEF\xBF\xBF", true},
    {"U+0080 and U+07FF", "\xC2\x80\xDF\xBF", true},
    {"U+10000", "\xF0\x90\x80\x80", true},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
    {"a NUL and DEL", std::string("\0\x7F", 2), true},
    {"a run of ideographs",
     "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD", true},
    {"overlong two bytes C0", "\xC0\x80", false},
    {"overlong two bytes C1", "\xC1\xBF", false},
    {"overlong three bytes", "\xE0\x9F\xBF", false},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
    {"the first surrogate", "\xED\xA0\x80", false},
    {"the last surrogate", "\xED\xBF\xBF", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    {"lead byte F5", "\xF5\x80\x80\x80", false},
    {"lead byte F8", "\xF8\x88\x80\x80\x80", false},
    {"byte FF", "\xFF", false},
    {"byte FE", "\xFE", false},
    {"a lone trail byte", "\x80", false},
    {"a trail byte too many", "\xE3\x81\x82\xBF", false},
    {"two bytes cut short", "\xC2", false},
    {"three bytes cut short after one", "\xE3", false},
    {"three bytes cut short after two", "\xE3\x81", false},
    {"four bytes cut short after three", "\xF0\x9F\x98", false},
    {"an ASCII byte where a trail byte belongs", "\xE3\x41\x82", false},
    {"a lead byte where the last trail byte belongs", "\xE3\x81\xE3\x81\x82", false},
    {"four bytes with an ASCII last byte", "\xF0\x9F\x98\x41", false},
};

// Each item behind every length of ASCII from none to beyond two blocks of 32, and in front of
// as much ASCII, or of a well-formed ideograph: so its bytes fall on every place of a block and
// across every block boundary, and at the very end of the text.
TEST_F(Utf8Check, EveryKindAtEveryPlace) {
    for (const Item& item : kItems) {
        SCOPED_TRACE(item.pszWhat);
        for (size_t nPrefix = 0; nPrefix <= 70; ++nPrefix) {
            for (size_t nSuffix = 0; nSuffix <= 36; ++nSuffix) {
                const std::string s =
                    std::string(nPrefix, 'a') + item.strBytes + std::string(nSuffix, 'z');
                if (!Same(s, item.bWellFormed)) return;
                const std::string sIdeograph = std::string(nPrefix, 'a') + item.strBytes +
                                               std::string(nSuffix, 'z') + "\xE4\xB8\x80";
                if (!Same(sIdeograph, item.bWellFormed)) return;
            }
        }
    }
}

// Every pair of first bytes with a choice of the bytes that follow it, placed so that the pair
// stands across the end of a block after its first, second and third byte.
TEST_F(Utf8Check, EveryLeadingPair) {
    const unsigned char kFollow[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                     0xA0, 0xBF, 0xC0, 0xC2, 0xE3, 0xF0, 0xFF};
    for (size_t nPrefix : {size_t{31}, size_t{46}, size_t{61}}) {
        std::string s(nPrefix, 'a');
        s.resize(nPrefix + 4);
        s += "tail of ASCII";
        for (unsigned b0 = 0; b0 < 256; ++b0) {
            for (unsigned b1 = 0; b1 < 256; ++b1) {
                for (unsigned char b2 : kFollow) {
                    for (unsigned char b3 : {0x41, 0x80, 0xBF}) {
                        s[nPrefix] = static_cast<char>(b0);
                        s[nPrefix + 1] = static_cast<char>(b1);
                        s[nPrefix + 2] = static_cast<char>(b2);
                        s[nPrefix + 3] = static_cast<char>(b3);
                        if (!Same(s)) return;
                    }
                }
            }
        }
    }
}

// A long well-formed text of every length of sequence with one byte replaced at each place in
// turn, and the text cut at each place.
TEST_F(Utf8Check, OneErrorAtEveryPlaceOfALongText) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text +=
            "<name kana=\"\xE3\x82\xB3\xE3\x83\x90\">\xE5\xB0\x8F\xE6\x9E\x97 \xC2\xA7"
            "\xF0\x9F\x98\x80</name>\n   ";
    ASSERT_TRUE(Same(text, true));
    for (size_t i = 0; i < text.size(); ++i) {
        for (unsigned char c : {0x80, 0xBF, 0xC0, 0xE3, 0xED, 0xF4, 0xFF, 0x20}) {
            std::string s = text;
            s[i] = static_cast<char>(c);
            if (!Same(s)) return;
        }
        if (!Same(text.substr(0, i))) return;
    }
}

// Random texts of characters of every length with, now and then, a byte changed, left out or
// put in: most are well-formed, the others go wrong at random places.
TEST_F(Utf8Check, RandomTextsAsTheReference) {
    std::mt19937 rng(20261225);
    const char32_t kRanges[][2] = {{0x20, 0x7E},     {0x80, 0x7FF},       {0x800, 0xD7FF},
                                   {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}, {0x3040, 0x30FF},
                                   {0x4E00, 0x9FFF}};
    size_t nWellFormed = 0, nIllFormed = 0;
    for (int nText = 0; nText < 20000; ++nText) {
        std::string s;
        const size_t nChars = rng() % 120;
        for (size_t k = 0; k < nChars; ++k) {
            const auto& range = kRanges[rng() % 7];
            const char32_t cp = range[0] + rng() % (range[1] - range[0] + 1);
            if (cp < 0x80) {
                s += static_cast<char>(cp);
            } else {
                char ac[4];
                s.append(ac, static_cast<size_t>(vorn::utf::PutUtf8(cp, ac) - ac));
            }
        }
        const unsigned nChange = rng() % 4;
        if (nChange != 0 && !s.empty()) {
            const size_t i = rng() % s.size();
            if (nChange == 1) s[i] = static_cast<char>(rng());
            if (nChange == 2) s.erase(i, 1);
            if (nChange == 3) s.insert(i, 1, static_cast<char>(0x80 + rng() % 0x80));
        }
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
        const bool bExpected = vorn::utf::WellFormedUtf8Prefix(p, s.size()) == s.size();
        ++(bExpected ? nWellFormed : nIllFormed);
        if (!Same(s, bExpected)) return;
    }
    EXPECT_GT(nWellFormed, 4000u);  // both answers are well tried
    EXPECT_GT(nIllFormed, 4000u);
}

}  // namespace
