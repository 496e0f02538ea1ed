// The iconv path encodes a long run of non-ASCII characters in pieces (so that each unmappable
// character costs a bounded amount of iconv's work): joined, the pieces must give what one
// conversion of the whole run gives, with a surrogate pair never cut at a piece's end.
#include <vorntag/VornCodePage.h>

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "frame/CodePage.h"
#include "frame/CodePageIconv.h"
#include "CodePageTestUtil.h"

using cptest::Hex;
using cptest::ReferenceEncode;

namespace {

class CodePagePieces : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(1, VornSetSystemCodePage("CP932")); }
};

TEST_F(CodePagePieces, LongRunsEncodeAsOneConversion) {
    std::mt19937 rng(0x9E5);
    for (const char* pszName : {"EUC-JP", "GB18030", "CP932"}) {
        ASSERT_EQ(1, VornSetSystemCodePage(pszName));
        for (int nRound = 0; nRound < 60; ++nRound) {
            // A run of 100..700 units without ASCII: held characters, pairs at every offset,
            // and refused ones (lone surrogates, characters the code page lacks) rare or
            // frequent: each refusal starts a new piece.
            const unsigned nRefusedIn = (nRound % 3 == 0) ? 0 : (nRound % 3 == 1) ? 200 : 4;
            std::u16string run;
            const size_t nLen = 100 + rng() % 600;
            while (run.size() < nLen) {
                if (nRefusedIn != 0 && rng() % nRefusedIn == 0) {
                    run += static_cast<char16_t>(rng() % 2 ? 0xD800 + rng() % 0x800 : 0x0E00);
                } else if (rng() % 4 == 0) {
                    run += u"😀";
                } else {
                    run += static_cast<char16_t>(0x4E00 + rng() % 0x100);
                }
            }
            const std::u16string wide = u"<" + run + u">";
            std::string s;
            vorn::IconvUtf16ToMb(pszName, vorn::SystemCodePageGeneration(), wide.data(),
                                 wide.size(), s);
            const std::string expected = ReferenceEncode(pszName, wide);
            if (s != expected) {
                ASSERT_EQ(Hex(expected), Hex(s)) << pszName << " round " << nRound;
            }
        }
    }
}

}  // namespace
