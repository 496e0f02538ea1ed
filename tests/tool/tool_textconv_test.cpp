// Conversions between the system code page and UTF-8, and where a conversion would lose a
// character.
#include <gtest/gtest.h>

#include <vorntag/VornTag.h>

#include "TextConv.h"

using namespace vorntool;

namespace {

// Checks conversion between the system code page and UTF-8, the search for the first character
// that would be lost, and the quoting of text for messages. The conversions depend on the
// process-wide code page, so each test starts by setting CP932.
class ToolTextConv : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(1, VornSetSystemCodePage("CP932")); }
    void TearDown() override { VornSetSystemCodePage("CP932"); }
};

}  // namespace

TEST_F(ToolTextConv, ShiftJisToUtf8AndBack) {
    // ソ and 表 both end in 5C, the code of "\", and the half-width ｶﾅ takes one byte for each
    // character.
    EXPECT_EQ("ソフト表示ｶﾅ", ToUtf8("\x83\x5c\x83\x74\x83\x67\x95\x5c\x8e\xa6\xb6\xc5"));
    std::string s;
    EXPECT_TRUE(FromUtf8("ソフト表示ｶﾅ", s));
    EXPECT_EQ("\x83\x5c\x83\x74\x83\x67\x95\x5c\x8e\xa6\xb6\xc5", s);
    EXPECT_FALSE(FromUtf8("smile 😀", s));
}

TEST_F(ToolTextConv, FirstLossNamesLineAndCharacter) {
    SLossPoint loss;
    EXPECT_TRUE(FindFirstLoss("<a>\r\n日本語\r\n</a>", loss));
    const struct {
        std::string text;
        size_t nLine;
        unsigned long nCode;
    } cases[] = {
        {"😀", 1, 0x1F600},
        {"<a>\r\n<b>x</b>\r\n<c>ok 😀 y 🙂</c></a>", 3, 0x1F600},
        {"<a>\n\n\n\n한</a>", 5, 0xD55C},
        {"<a>\r\r\xC3\xA9</a>", 3, 0xE9},  // é; a lone CR ends a line too
        {std::string(5000, 'x') + "\n" + std::string(3000, 'y') + "日本\xF0\x9F\x98\x80", 2,
         0x1F600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_FALSE(FindFirstLoss(c.text, loss));
        EXPECT_EQ(c.nCode, loss.nCodePoint);
        EXPECT_EQ(c.nLine, loss.nLine);
    }
}

TEST_F(ToolTextConv, QuoteEscapesWhatWouldBreakTheLine) {
    EXPECT_EQ("\"plain 日本\"", Quote("plain 日本"));
    // Control characters without a short escape become "\x" and two upper-case hex digits.
    EXPECT_EQ("\"a\\\"b\\\\c\\nd\\r\\te\\x01\\x7F\"", Quote("a\"b\\c\nd\r\te\x01\x7f"));
}
