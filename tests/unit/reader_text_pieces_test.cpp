// The system code page form of UTF-8 and UTF-16 texts that loading makes piece by piece,
// against one conversion of the whole text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CodePageTestUtil.h"
#include "ReaderTestUtil.h"
#include "encoding/TextConvert.h"
#include "frame/CodePage.h"

namespace {

// Overwrites single bytes with 0x80 to 0xFF at gaps of 1 to 5000, starting at the first; the last
// byte is never hit.
std::string RandomUtf8(std::mt19937& rng, size_t nBytes) {
    std::string s;
    std::u16string w = cptest::RandomUtf16(rng, nBytes / 2);
    vorn::Utf16ToUtf8(w.data(), w.size(), s);
    // Ill-formed bytes, some just before an ASCII byte.
    for (size_t i = 0; i + 1 < s.size(); i += 1 + rng() % 5000)
        s[i] = static_cast<char>(0x80 + rng() % 0x80);
    return s;
}

void ExpectPiecewiseAsWhole(std::mt19937& rng) {
    for (int nRound = 0; nRound < 3; ++nRound) {
        std::u16string w = cptest::RandomUtf16(rng, 300000);
        std::string strWhole;
        vorn::Utf16ToMb(w.data(), w.size(), strWhole);
        vorn::OwnedText<char> text = vorn::Utf16TextToMb(w.data(), w.size());
        ASSERT_EQ(strWhole, std::string(text.pText.get(), text.nLength));
        EXPECT_EQ('\0', text.pText[text.nLength]);

        // The expected text takes two whole conversions, through UTF-16, so an ill-formed or split
        // sequence at a piece's edge must come out just as it does there.
        std::string s = RandomUtf8(rng, 400000);
        std::u16string wide;
        vorn::Utf8ToUtf16(s.data(), s.size(), wide);
        vorn::Utf16ToMb(wide.data(), wide.size(), strWhole);
        text = vorn::Utf8TextToMb(s.data(), s.size());
        ASSERT_EQ(strWhole, std::string(text.pText.get(), text.nLength));
    }
    // Even without input, pText must point to a readable terminator.
    vorn::OwnedText<char> empty = vorn::Utf8TextToMb("", 0);
    EXPECT_EQ(0u, empty.nLength);
    EXPECT_EQ('\0', empty.pText[0]);
}

}  // namespace

TEST(ReaderTextPieces, PiecesConvertAsTheWholeText) {
    // The fixed seed makes a failure repeatable. The second run continues the same generator, so
    // it gets other texts, and it runs even if an ASSERT ends the first early.
    std::mt19937 rng(7);
    ExpectPiecewiseAsWhole(rng);
    readertest::CodePageScope scope("UTF-8");
    ExpectPiecewiseAsWhole(rng);
}
