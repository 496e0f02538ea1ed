// Keeping the file's form: encoding, byte-order mark, byte order and line ends survive set and
// fmt, unless --to, --bom or --eol ask for another.
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

// Runs the tool on the settings fixture in several byte forms and compares whole files and outputs
// byte for byte. Forms pairs the bytes before a change with those expected after it; one test
// walks these pairs without form options, the next converts between forms, and the last covers
// line ends. The fixtures must already have the layout fmt writes, because fmt is expected to give
// back its input unchanged.
class ToolForm : public CToolTest {};

// None of the marks holds a zero byte, so joining them to a std::string as C strings keeps them
// whole.
const char kUtf8Bom[] = "\xEF\xBB\xBF";
const char kLeBom[] = "\xFF\xFE";
const char kBeBom[] = "\xFE\xFF";

// The settings fixture in each form, and the same after "set settings/user/app ソフト２".
struct SForm {
    const char* pszName;
    std::string strBytes;
    std::string strChanged;
};

std::vector<SForm> Forms() {
    const std::string sjis = Fixture("settings.sjis.tag");
    const std::string utf8 = Fixture("settings.utf8.tag");
    const std::string le = Fixture("settings.utf16.tag");
    // The little-endian fixture has no mark, so swapping each byte pair gives plain big-endian
    // text.
    const std::string be = SwapPairs(le);
    // ２ after ソフト: Shift-JIS 82 51, UTF-8 EF BC 92, UTF-16 FF12.
    const auto changed = [](std::string s, const std::string& strOld, const std::string& strNew) {
        // Replaces the first match only. If the fixture lacks the text, find gives npos and
        // replace throws std::out_of_range, so a changed fixture cannot go unnoticed.
        s.replace(s.find(strOld), strOld.size(), strNew);
        return s;
    };
    // The length is needed because "<" ends in a zero byte: three kana and "<" make four units, 8
    // bytes. The new text has one unit more, 10 bytes.
    const std::string strLeApp("\xBD\x30\xD5\x30\xC8\x30<\0", 8);
    const std::string strLeNew = std::string("\xBD\x30\xD5\x30\xC8\x30\x12\xFF<\0", 10);
    return {
        {"sjis.tag", sjis, changed(sjis, "\x83\x67<", "\x83\x67\x82\x51<")},
        {"utf8.tag", utf8, changed(utf8, "ト<", "ト２<")},
        {"utf8-bom.tag", kUtf8Bom + utf8, kUtf8Bom + changed(utf8, "ト<", "ト２<")},
        {"utf16le.tag", le, changed(le, strLeApp, strLeNew)},
        {"utf16le-bom.tag", kLeBom + le, kLeBom + changed(le, strLeApp, strLeNew)},
        {"utf16be.tag", be, SwapPairs(changed(le, strLeApp, strLeNew))},
        {"utf16be-bom.tag", kBeBom + be, kBeBom + SwapPairs(changed(le, strLeApp, strLeNew))},
    };
}

}  // namespace

TEST_F(ToolForm, SetAndFmtKeepEncodingMarkAndByteOrder) {
    for (const SForm& f : Forms()) {
        SCOPED_TRACE(f.pszName);
        Put(f.pszName, f.strBytes);
        // fmt runs before set because set rewrites the file, while fmt without an output option
        // prints the result.
        const SToolResult fmt = Run({"fmt", f.pszName});
        EXPECT_EQ(0, fmt.nExit) << fmt.strErr;
        EXPECT_EQ(f.strBytes, fmt.strOut);
        const SToolResult set = Run({"set", f.pszName, "settings/user/app", "ソフト２"});
        EXPECT_EQ(0, set.nExit) << set.strErr;
        EXPECT_EQ(f.strChanged, Bytes(f.pszName));
        EXPECT_EQ("ソフト２\n", Run({"get", f.pszName, "settings/user/app"}).strOut);
    }
}

TEST_F(ToolForm, ToAndBomChooseAnotherForm) {
    const std::string le = Fixture("settings.utf16.tag");
    const std::string utf8 = Fixture("settings.utf8.tag");
    Put("s.tag", Fixture("settings.sjis.tag"));
    Put("be.tag", kBeBom + SwapPairs(le));
    // Without --bom the output keeps the source's choice of mark, so be.tag turned into UTF-8
    // still has one; Shift-JIS output simply goes without. Plain "utf16" means little endian even
    // when the source is big endian.
    const struct {
        std::vector<std::string> args;
        std::string strOut;
    } cases[] = {
        {{"fmt", "s.tag", "--to", "utf16be"}, SwapPairs(le)},
        {{"fmt", "s.tag", "--to", "utf16le", "--bom", "yes"}, kLeBom + le},
        {{"fmt", "s.tag", "--to", "utf8", "--bom", "yes"}, kUtf8Bom + utf8},
        {{"fmt", "be.tag", "--bom", "no"}, SwapPairs(le)},
        {{"fmt", "be.tag", "--to", "utf16"}, kLeBom + le},
        {{"fmt", "be.tag", "--to", "utf8"}, kUtf8Bom + utf8},
        {{"fmt", "be.tag", "--to", "sjis"}, Fixture("settings.sjis.tag")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args[3]);
        const SToolResult r = Run(c.args);
        EXPECT_EQ(0, r.nExit) << r.strErr;
        EXPECT_EQ(c.strOut, r.strOut);
    }
    // Without --to the output stays Shift-JIS, so asking for a mark is a usage error, exit 2.
    const SToolResult bad = Run({"fmt", "s.tag", "--bom", "yes"});
    EXPECT_EQ(2, bad.nExit);
    EXPECT_EQ(0u, bad.strErr.find("vorntag: Shift-JIS has no byte-order mark")) << bad.strErr;
}

TEST_F(ToolForm, LineEndsAreKeptPerFileAndChangedOnRequest) {
    Put("lf.tag", "<a>\n<b>x</b></a>");
    Put("cr.tag", "<a>\r<b>x</b></a>");
    ASSERT_EQ(0, Run({"set", "lf.tag", "a/b", "y"}).nExit);
    ASSERT_EQ(0, Run({"set", "cr.tag", "a/b", "y", "--eol", "crlf"}).nExit);
    // set writes the whole file in the tool's layout: children are indented by four spaces and a
    // final line end is added, here in the file's own LF.
    EXPECT_EQ("<a>\n    <b>y</b>\n</a>\n", Bytes("lf.tag"));
    EXPECT_EQ("<a>\r\n    <b>y</b>\r\n</a>\r\n", Bytes("cr.tag"));
}
