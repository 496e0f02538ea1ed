// The writer's scans of names and values, word and vector ways, against the byte-by-byte rule:
// every byte value at every place of texts up to three vectors long.
#include <gtest/gtest.h>

#include <string>

#include "writer/ByteScan.h"

namespace {

template <class Test, class Rule>
void ExpectScanAsRule(const char* pszWhat, Test test, Rule rule) {
    for (size_t n = 0; n <= 48; ++n) {
        for (size_t nAt = 0; nAt < n; ++nAt) {
            for (int ch = 0; ch < 256; ++ch) {
                // Filler that no test looks for; the text sits in a string of its own size.
                std::string text(n, 'a');
                text[nAt] = static_cast<char>(ch);
                const bool bExpected = rule(static_cast<unsigned char>(ch));
                ASSERT_EQ(bExpected, vorn::scan::AnyIn(text.data(), n, test))
                    << pszWhat << ": byte " << ch << " at " << nAt << " of " << n;
            }
        }
        EXPECT_FALSE(vorn::scan::AnyIn(std::string(n, 'a').data(), n, test)) << pszWhat;
    }
}

}  // namespace

TEST(WriterByteScan, EveryTestFindsItsBytesWhereverTheyStand) {
    ExpectScanAsRule("zero", vorn::scan::HasZero(), [](unsigned char ch) { return ch == 0; });
    ExpectScanAsRule("below 0x40", vorn::scan::HasBelow40(),
                     [](unsigned char ch) { return ch < 0x40; });
    ExpectScanAsRule("value stop", vorn::scan::HasValueStop(), [](unsigned char ch) {
        return ch == 0 || ch == '"' || ch == '&' || ch == '\'' || ch == '<' || ch == '>';
    });
    ExpectScanAsRule("any of", vorn::scan::HasAnyOf<'\0', ' ', '=', '>'>(), [](unsigned char ch) {
        return ch == 0 || ch == ' ' || ch == '=' || ch == '>';
    });
}
