// No silent loss: every command that writes refuses (exit 1, the file untouched) when the
// output would lose content, and says what and where; --lossy writes and says what it dropped.
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

// Checks that the tool does not drop content unasked. LossCases supplies inputs that cannot be
// written back whole, each with its first expected message and the text left after the loss. One
// test sends them through the writing commands and expects exit 1, no output and an untouched
// file; the next repeats them with --lossy and expects the reduced text and a "dropped" message.
// The remaining tests cover bytes kept without decoding, the cap on messages and a refusal that
// --lossy does not lift.
const char kRefused[] = "nothing written: the output would lose content (--lossy writes it anyway)";

// Gives the low byte of each unit first and adds no mark. Units are copied one by one, so zero
// bytes are kept.
std::string Utf16Le(const std::u16string& s) {
    std::string r;
    for (char16_t c : s) {
        r += static_cast<char>(c & 0xFF);
        r += static_cast<char>(c >> 8);
    }
    return r;
}

struct SLossCase {
    const char* pszName;
    std::string strBytes;
    std::vector<std::string> extra;  // options for the command
    std::string strLoss;             // "LINE:COL: what" of the first loss
    std::string strLossyOut;         // what fmt --lossy writes
};

// Each case must lose something when read and written with its extra options. The losses arise at
// different stages: decoding the input, keeping text the tree has no place for, encoding the
// output, and writing an attribute value.
std::vector<SLossCase> LossCases() {
    // In sjis-as-utf8.tag the bytes 83 5C 83 74 83 67 are read as UTF-8: each 83 becomes U+FFFD,
    // while 5C, 74 and 67 stay as "\", "t" and "g". In odd.tag eight whole units come first, so
    // the single byte left over is placed at column 9. Inputs without any line end are written
    // with CRLF.
    return {
        {"beside.tag",
         "<P><A href=\"x\">goo</A>の機能を調べてみる</P>\n",
         {},
         "1:23: would lose text beside child elements: \"の機能を調べてみる\"",
         "<P>\n    <A href=\"x\">goo</A>\n</P>\n"},
        {"value.tag",
         "<a>\n  <b/>\n  x\n</a>\n",
         {},
         "3:3: would lose text beside child elements: \"x\"",
         "<a>\n    <b></b>\n</a>\n"},
        {"outside.tag",
         "<a/>tail<b/>\n",
         {},
         "1:5: would lose text outside the elements: \"tail\"",
         "<a></a>\n<b></b>\n"},
        {"sjis-as-utf8.tag",
         "<a>\r\n<b>\x83\x5c\x83\x74\x83\x67</b></a>",
         {"--from", "utf8"},
         "2:4: would lose invalid UTF-8 sequence 83 (read as U+FFFD)",
         "<a>\r\n    <b>\xEF\xBF\xBD\\\xEF\xBF\xBDt\xEF\xBF\xBDg</b>\r\n</a>\r\n"},
        {"bad-sjis.tag",
         "<a>\x83\x5c\x81</a>",
         {"--to", "utf8"},
         "1:5: would lose invalid Shift-JIS (CP932) sequence 81 (read as U+FFFD)",
         "<a>ソ\xEF\xBF\xBD</a>\r\n"},
        {"surrogate.tag",
         "\xFF\xFE" + Utf16Le(u"<a>x") + std::string("\x00\xD8", 2) + Utf16Le(u"</a>"),
         {},
         "1:5: would lose lone UTF-16 surrogate D800 (read as U+FFFD)",
         "\xFF\xFE" + Utf16Le(u"<a>x\xFFFD</a>\r\n")},
        {"odd.tag",
         Utf16Le(u"<a>x</a>") + "\n",
         {},
         "1:9: would lose odd last byte 0A (UTF-16 has two bytes for each unit)",
         Utf16Le(u"<a>x</a>\r\n")},
        {"emoji.tag",
         "<a>\n<b>x</b>\n<c>ok 😀 y</c></a>",
         {"--to", "sjis"},
         "3:7: would lose character U+1F600, which Shift-JIS (CP932) does not have (written "
         "as '?')",
         "<a>\n    <b>x</b>\n    <c>ok ? y</c>\n</a>\n"},
        {"attr.tag",
         "<r>\n  <a x=a\"b y=\"1\"/>\n</r>\n",
         {},
         "2:8: attribute \"x\" has a value that cannot be written (it holds '\"' or '>') "
         "(属性値に出力できない文字があります。属性名 = x)",
         "<r>\n    <a y=\"1\"></a>\n</r>\n"},
    };
}

class ToolLoss : public CToolTest {};

}  // namespace

TEST_F(ToolLoss, EveryWritingCommandRefusesEachLossAndLeavesTheFile) {
    for (const SLossCase& c : LossCases()) {
        Put(c.pszName, c.strBytes);
        // The edit script adds an element and removes it again, so its own change cancels out and
        // the refusal must come from what the file held before.
        const std::vector<std::vector<std::string>> commands = {
            {"fmt", c.pszName, "--in-place"},
            {"fmt", c.pszName, "-o", "out.tag"},
            {"set", c.pszName, "no/such", "x"},  // fails on its path first: exit 1 anyway
            {"edit", c.pszName, "-e", "add / extra", "-e", "rm extra"},
            {"add", c.pszName, "/", "extra"},
        };
        for (std::vector<std::string> args : commands) {
            // The options go last, so one command list serves cases with and without them.
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            SCOPED_TRACE(std::string(c.pszName) + " " + args[0]);
            const SToolResult r = Run(args);
            EXPECT_EQ(1, r.nExit) << r.strErr;
            EXPECT_EQ(c.strBytes, Bytes(c.pszName));
            // The listing shows that neither out.tag nor a temporary file was left behind.
            EXPECT_EQ((std::vector<std::string>{c.pszName}), Files());
            EXPECT_EQ("", r.strOut);
            // This set stops at its missing path before any loss is looked for, so its message is
            // a different one and is not compared.
            if (args[0] == "set") continue;
            EXPECT_EQ(0u,
                      r.strErr.find("vorntag: " + std::string(c.pszName) + ":" + c.strLoss + "\n"))
                << r.strErr;
            // The attribute case is refused with the writer's own message, which does not say
            // "would lose", so the closing summary line is not expected there.
            if (c.strLoss.find("would lose") != std::string::npos) {
                EXPECT_NE(std::string::npos, r.strErr.find("vorntag: " + std::string(c.pszName) +
                                                           ": " + kRefused + "\n"))
                    << r.strErr;
            }
        }
        // Each case must start from an empty directory, or the listing check of the next one would
        // also find this file.
        ASSERT_EQ(0, remove(m_scratch.File(c.pszName).c_str()));
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ToolLoss, LossyWritesAndSaysWhatItDropped) {
    for (const SLossCase& c : LossCases()) {
        SCOPED_TRACE(c.pszName);
        Put(c.pszName, c.strBytes);
        std::vector<std::string> args = {"fmt", c.pszName, "--in-place", "--lossy"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const SToolResult r = Run(args);
        EXPECT_EQ(0, r.nExit) << r.strErr;
        EXPECT_EQ(c.strLossyOut, Bytes(c.pszName));
        std::string strDropped = c.strLoss;
        // Turns the refusal text into the --lossy text. "3:3: would lose text" becomes "3:3:
        // dropped text", 11 being the length of "would lose ". The attribute case has no such
        // words, so the dropped attribute and its value are put in after the first ": ", behind
        // the place.
        const size_t n = strDropped.find("would lose ");
        if (n != std::string::npos)
            strDropped.replace(n, 11, "dropped ");
        else
            strDropped.replace(strDropped.find(": ") + 2, 0,
                               "dropped attribute \"x\" = \"a\\\"b\": ");
        EXPECT_EQ(0u, r.strErr.find("vorntag: " + std::string(c.pszName) + ":" + strDropped))
            << r.strErr;
        EXPECT_EQ(std::string::npos, r.strErr.find(kRefused)) << r.strErr;
    }
}

// The 81 is a lead byte, and the "<" after it is no valid trail byte. Turning this text into UTF-8
// is refused in LossCases, but with Shift-JIS on both sides the byte passes through as it is and
// nothing is lost.
TEST_F(ToolLoss, ShiftJisWrittenAsShiftJisKeepsEvenBytesItCannotDecode) {
    Put("j.tag", "<a>\x83\x5c\x81</a>");
    const SToolResult r = Run({"fmt", "j.tag"});
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ("<a>\x83\x5c\x81</a>\r\n", r.strOut);
}

TEST_F(ToolLoss, ManyLossesAreCountedAfterTheFirstFifty) {
    std::string s = "<r>";
    // Each round adds one loss. The first, "x0", starts at column 8, after three characters of
    // «<r>» and four of «<a/>».
    for (int i = 0; i < 60; ++i) s += "<a/>x" + std::to_string(i);
    Put("many.tag", s + "</r>");
    const SToolResult r = Run({"fmt", "many.tag"});
    EXPECT_EQ(1, r.nExit);
    const std::vector<std::string> lines = Lines(r.strErr);
    // 60 losses give 50 lines, one line for the 10 left over and the closing refusal: 52.
    ASSERT_EQ(52u, lines.size());
    EXPECT_EQ("vorntag: many.tag:1:8: would lose text beside child elements: \"x0\"", lines[0]);
    EXPECT_EQ("vorntag: many.tag: and 10 more", lines[50]);
}

TEST_F(ToolLoss, ANameTheLibraryCannotWriteIsRefusedEvenWhenLossy) {
    // «<?/x/>» reads as an element named "/x", which no text writes back.
    Put("n.tag", "<r>\n<?/x/>\n</r>");
    const SToolResult r = Run({"fmt", "n.tag", "--lossy", "-o", "out.tag"});
    // The outcome depends on the library: if it accepts the name there is no refusal to check, so
    // the test is skipped.
    if (r.nExit == 0) GTEST_SKIP() << "the library writes names that do not read back";
    EXPECT_EQ(1, r.nExit);
    EXPECT_EQ(0u, r.strErr.find("vorntag: n.tag:2:1: element name \"/x\" cannot be written"))
        << r.strErr;
    EXPECT_EQ(std::vector<std::string>{"n.tag"}, Files());
}
