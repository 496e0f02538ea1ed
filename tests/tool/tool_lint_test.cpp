// lint: each finding at its place, one line each; exit 0 for nothing found, 1 for findings.
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

// Runs lint on small files and checks the place and wording of its findings, the stream they go to
// and the exit status. Findings are ordinary output, so they go to standard output with exit 1,
// while a file that cannot be loaded is reported on standard error. Places are LINE:COL, both
// counted from 1, with columns in characters, so the same text must give the same place in any
// encoding.
class ToolLint : public CToolTest {};

}  // namespace

TEST_F(ToolLint, EachFindingAtItsPlace) {
    // Findings about quoting point at the value: in «<b x=1/>» the "1" is column 6. A repeated
    // attribute, or one without "=", is placed at its name, and text is placed at its first
    // character that is not blank.
    const struct {
        const char* pszText;
        const char* pszFinding;  // after "f.tag:"
    } cases[] = {
        {"<a>\n<b x=\"1/></a>", "2:6: attribute \"x\" has no closing quote: the reader drops it"},
        {"<a>\n<b x='1'/></a>",
         "2:6: attribute \"x\" is in single quotes: they are part of the value"},
        {"<a>\n<b x=1/></a>", "2:6: attribute \"x\" has an unquoted value"},
        {"<a>\n<b x=\"1\" x=\"2\"/></a>",
         "2:10: attribute \"x\" is given again: the last value wins"},
        {"<a x y=\"1\"/>", "1:4: attribute \"x\" has no \"=\": it takes the value of the next one"},
        {"<P><A href=\"x\">goo</A>の機能を調べてみる</P>",
         "1:23: text beside child elements: \"の機能を調べてみる\""},
        {"<a>\r\n  <b/>\r\n  x\r\n</a>", "3:3: text beside child elements: \"x\""},
        {"<a/>\n<b/>", "2:1: another element at the top level: \"b\""},
        {"<a>ス&#x30B9;&#12473;</a>",
         "1:5: numeric character reference \"&#x30B9;\" is kept as text, not decoded"},
        {"<a v=\"&#65;\"/>",
         "1:7: numeric character reference \"&#65;\" is kept as text, not decoded"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\x83\x5c</a>",
         "1:31: encoding \"UTF-8\" in the declaration, but the bytes are sjis"},
        {"<?xml encoding=\"latin9\"?><a/>",
         "1:17: encoding \"latin9\" in the declaration is not one the tool knows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        Put("f.tag", c.pszText);
        const SToolResult r = Run({"lint", "f.tag"});
        EXPECT_EQ(1, r.nExit);
        EXPECT_EQ("", r.strErr);
        // Only the start of the output is compared, so further findings may follow. The text with
        // two character references checks just the first.
        EXPECT_EQ(0u, r.strOut.find(std::string("f.tag:") + c.pszFinding + "\n")) << r.strOut;
    }
}

TEST_F(ToolLint, InvalidSequencesOfTheEncodingGiven) {
    // E6 97 is a three-byte character cut short, reported as one sequence. --from is needed
    // because bytes that are not valid UTF-8 could otherwise be taken for Shift-JIS.
    Put("u.tag", "<a>日\xE6\x97本</a>");
    const SToolResult r = Run({"lint", "--from", "utf8", "u.tag"});
    EXPECT_EQ(1, r.nExit);
    EXPECT_EQ("u.tag:1:5: invalid UTF-8 sequence E6 97 (read as U+FFFD)\n", r.strOut);
}

TEST_F(ToolLint, ColumnsCountCharactersInEveryEncoding) {
    // "x" as the second attribute, behind Japanese text, on line 2 of each encoding.
    const std::string utf8 = "<設定>\r\n<値 y=\"日本\" x=1/></設定>";
    Put("u.tag", utf8);
    Put("s.tag", "<\x90\xdd\x92\xe8>\r\n<\x92\x6c y=\"\x93\xfa\x96\x7b\" x=1/></\x90\xdd\x92\xe8>");
    std::string le = "\xFF\xFE";
    for (char16_t c : std::u16string(u"<設定>\r\n<値 y=\"日本\" x=1/></設定>")) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
    }
    Put("le.tag", le);
    // The mark is cut off before the swap and the big-endian one put in its place.
    Put("be.tag", "\xFE\xFF" + SwapPairs(le.substr(2)));
    for (const char* psz : {"u.tag", "s.tag", "le.tag", "be.tag"}) {
        const SToolResult r = Run({"lint", psz});
        EXPECT_EQ(std::string(psz) + ":2:13: attribute \"x\" has an unquoted value\n", r.strOut);
    }
}

TEST_F(ToolLint, CleanFilesExitZeroAndErrorsKeepTheirCodes) {
    Copy("settings.sjis.tag", "s.tag");
    Copy("broken.tag");
    Put("two.tag", "<a>&#1;</a>");
    const SToolResult clean = Run({"lint", "s.tag"});
    EXPECT_EQ(0, clean.nExit);
    EXPECT_EQ("s.tag: nothing found\n", clean.strOut);
    EXPECT_EQ("", Run({"lint", "-q", "s.tag"}).strOut);
    // -q silences only the "nothing found" line: findings and load errors still appear, each on
    // its own stream.
    const SToolResult mixed = Run({"lint", "-q", "s.tag", "two.tag", "broken.tag"});
    EXPECT_EQ(1, mixed.nExit);
    EXPECT_EQ("two.tag:1:4: numeric character reference \"&#1;\" is kept as text, not decoded\n",
              mixed.strOut);
    EXPECT_EQ(0u, mixed.strErr.find("vorntag: broken.tag:")) << mixed.strErr;
    // A file that is not there gives exit 3, even though the other file has no findings.
    EXPECT_EQ(3, Run({"lint", "s.tag", "none.tag"}).nExit);
}
