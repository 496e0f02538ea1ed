// The built tool writing files: fmt between encodings and line ends, set, in place and to
// new files, and what it refuses to write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ToolRunner.h"

namespace {

// Works on bytes and goes on searching after the inserted text, so a replacement that contains
// strOld is not replaced again: "a" to "aa" turns "ba" into "baa" and stops. strOld must not be
// empty, since an empty string is found at each position and the loop would never end.
std::string ReplaceAll(std::string s, const std::string& strOld, const std::string& strNew) {
    for (size_t n = s.find(strOld); n != std::string::npos; n = s.find(strOld, n + strNew.size()))
        s.replace(n, strOld.size(), strNew);
    return s;
}

class ToolCliWrite : public CToolTest {};

}  // namespace

TEST_F(ToolCliWrite, FmtRoundTripShiftJisToUtf16ToUtf8AndBackGivesTheOriginalBytes) {
    Copy("settings.sjis.tag", "a.tag");
    const struct {
        const char* pszFrom;
        const char* pszTo;
        const char* pszEncoding;
        const char* pszFixture;
    } steps[] = {
        {"a.tag", "b.tag", "utf16", "settings.utf16.tag"},
        {"b.tag", "c.tag", "utf8", "settings.utf8.tag"},
        {"c.tag", "d.tag", "sjis", "settings.sjis.tag"},
    };
    // Each step reads the file that the step before wrote, so the order of the rows matters.
    // Comparing with a fixture after each one shows which conversion went wrong, not just that the
    // last result differs.
    for (const auto& s : steps) {
        const SToolResult r = Run({"fmt", s.pszFrom, "--to", s.pszEncoding, "-o", s.pszTo});
        EXPECT_EQ(0, r.nExit) << s.pszTo << r.strErr;
        EXPECT_EQ("", r.strOut);
        EXPECT_EQ(Fixture(s.pszFixture), Bytes(s.pszTo)) << s.pszTo;
    }
    EXPECT_EQ((std::vector<std::string>{"a.tag", "b.tag", "c.tag", "d.tag"}), Files());
    // A new file gets the mode of any new file, not that of a private temporary one.
    const mode_t nMask = umask(022);
    // The mask can only be read by setting it, so the old value is put back at once; otherwise
    // files made later in this process would get other modes.
    umask(nMask);
    struct stat st;
    ASSERT_EQ(0, stat(m_scratch.File("d.tag").c_str(), &st));
    // With a mask of 022 this expects 0644. The 07777 cuts off the file type bits that st_mode
    // also carries.
    EXPECT_EQ(0666u & ~nMask, st.st_mode & 07777);
}

TEST_F(ToolCliWrite, FmtWritesToStandardOutputInTheInputsEncodingByDefault) {
    Copy("settings.utf16.tag", "u.tag");
    const SToolResult same = Run({"fmt", "u.tag"});
    EXPECT_EQ(0, same.nExit);
    // The bytes include NULs, as UTF-16 has one in each ASCII character; both sides are
    // std::string, so the comparison covers the full length.
    EXPECT_EQ(Fixture("settings.utf16.tag"), same.strOut);
    const SToolResult utf8 = Run({"fmt", "u.tag", "--to", "utf8"});
    EXPECT_EQ(Fixture("settings.utf8.tag"), utf8.strOut);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ToolCliWrite, FmtReindentsAndKeepsTheInputsLineEndsAndMark) {
    Copy("messy.utf8.tag", "m.tag");
    const SToolResult r = Run({"fmt", "m.tag"});
    EXPECT_EQ(0, r.nExit);
    const std::string strBody =
        "<?xml version=\"1.0\"?>\n"
        "<settings>\n"
        "    <window id=\"main\">\n"
        "        <title>メイン表示</title>\n"
        "        <size width=\"800\" height=\"600\"></size>\n"
        "    </window>\n"
        "</settings>\n";
    // The input's mark is kept by default. An element without content is written as a pair of
    // tags, never in the short form.
    EXPECT_EQ("\xEF\xBB\xBF" + strBody, r.strOut);
    // Only the three bytes of the mark go; the rest must stay the same.
    EXPECT_EQ(strBody, Run({"fmt", "m.tag", "--bom", "no"}).strOut);
}

TEST_F(ToolCliWrite, FmtEolChangesEveryLineEnd) {
    Copy("settings.sjis.tag", "s.tag");
    // Replacing bytes is sound in Shift-JIS because the second byte of a character is never below
    // 40 hex, so a 0D or 0A is always a real line end.
    const std::string crlf = Fixture("settings.sjis.tag");
    EXPECT_EQ(ReplaceAll(crlf, "\r\n", "\n"), Run({"fmt", "s.tag", "--eol", "lf"}).strOut);
    EXPECT_EQ(ReplaceAll(crlf, "\r\n", "\r"), Run({"fmt", "s.tag", "--eol", "cr"}).strOut);
    // A lone CR must be recognised as a line end too, and kept. Going back to CR LF from there
    // must give the fixture again, which shows that no line end was lost or doubled.
    Put("cr.tag", ReplaceAll(crlf, "\r\n", "\r"));
    EXPECT_EQ(ReplaceAll(crlf, "\r\n", "\r"), Run({"fmt", "cr.tag"}).strOut);
    EXPECT_EQ(crlf, Run({"fmt", "cr.tag", "--eol", "crlf"}).strOut);
    // Without line ends the library puts four blanks before each line it would have begun.
    Put("n.tag", "<a><b>x</b></a>");
    // Each of the three lines gets the same four blanks, although b is a level deeper than a.
    EXPECT_EQ("    <a>    <b>x</b>    </a>", Run({"fmt", "n.tag", "--eol", "none"}).strOut);
}

TEST_F(ToolCliWrite, FmtInPlaceReplacesTheFileAndKeepsItsMode) {
    Copy("settings.sjis.tag", "s.tag");
    // 0640 is neither the 0644 that a new file gets under the common mask 022 nor the 0600 usual
    // for a temporary file, so neither can pass for the kept mode.
    ASSERT_EQ(0, chmod(m_scratch.File("s.tag").c_str(), 0640));
    const SToolResult r = Run({"fmt", "--in-place", "s.tag", "--to", "utf16"});
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ("", r.strOut);
    EXPECT_EQ(Fixture("settings.utf16.tag"), Bytes("s.tag"));
    struct stat st;
    ASSERT_EQ(0, stat(m_scratch.File("s.tag").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"s.tag"}, Files());
}

TEST_F(ToolCliWrite, SetChangesOneValueInPlaceInTheFilesEncoding) {
    Copy("settings.sjis.tag", "s.tag");
    // Without -o the command writes back to its input. The value arrives in UTF-8 and must be
    // stored in the file's Shift-JIS. The comparison below covers the whole file, so a change to
    // any other byte fails too.
    const SToolResult r = Run({"set", "s.tag", "settings/user/app", "ソフト２"});
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ("", r.strOut);
    // ソフト is 83 5C 83 74 83 67 in Shift-JIS, ２ is 82 51.
    EXPECT_EQ(ReplaceAll(Fixture("settings.sjis.tag"), "\x83\x5c\x83\x74\x83\x67<",
                         "\x83\x5c\x83\x74\x83\x67\x82\x51<"),
              Bytes("s.tag"));
    EXPECT_EQ(std::vector<std::string>{"s.tag"}, Files());
}

TEST_F(ToolCliWrite, SetAttributeToAnotherFileLeavesTheInputAlone) {
    Copy("settings.utf16.tag", "u.tag");
    const SToolResult r = Run({"set", "u.tag", "settings/window[1]@id", "履歴", "-o", "out.tag"});
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ(Fixture("settings.utf16.tag"), Bytes("u.tag"));
    EXPECT_EQ("履歴\n", Run({"get", "out.tag", "settings/window[1]@id"}).strOut);
    // The result is UTF-16, so it is brought to UTF-8 first, where the expected text can be made
    // from the fixture by a plain replacement.
    EXPECT_EQ(ReplaceAll(Fixture("settings.utf8.tag"), "id=\"log\"", "id=\"履歴\""),
              Run({"fmt", "out.tag", "--to", "utf8"}).strOut);
}

TEST_F(ToolCliWrite, SetTakesEntitiesAsTheLibraryDoesAndWritesThemBack) {
    Copy("settings.utf8.tag", "u.tag");
    // The value is taken as text from a document: the blanks at both ends go, &lt; becomes <, and
    // a bare & stands for itself. The tree then holds "a < b & c", which is escaped again on
    // writing, so the bare & comes out as &amp;.
    ASSERT_EQ(0, Run({"set", "u.tag", "settings/window/title", "  a &lt; b & c  "}).nExit);
    EXPECT_EQ("a < b & c\n", Run({"get", "u.tag", "settings/window/title"}).strOut);
    EXPECT_NE(std::string::npos, Bytes("u.tag").find("<title>a &lt; b &amp; c</title>"));
}

TEST_F(ToolCliWrite, SetRefusesWhatTheWriterWouldLoseAndLeavesTheFile) {
    Copy("settings.sjis.tag", "s.tag");
    // The command lines are well formed, but the document or its encoding cannot take the value,
    // so the exit code is 1. The last row reports the element, not the value, because user has
    // children.
    const struct {
        const char* pszPath;
        const char* pszValue;
        const char* pszErr;
    } cases[] = {
        {"xml", "1", "vorntag: xml: a declaration has no value (set an attribute: PATH@NAME)\n"},
        {"settings/window", "1",
         "vorntag: settings/window: an element with child elements has no value\n"},
        {"settings/user/app", "😀", "vorntag: VALUE: Shift-JIS (CP932) has no character U+1F600\n"},
        {"settings/user@name", "say \"hi\"",
         "vorntag: VALUE: attribute \"name\" has a value that cannot be written (it holds '\"' "
         "or '>') (属性値に出力できない文字があります。属性名 = name)\n"},
        {"settings/user", "<",
         "vorntag: settings/user: an element with child elements has no "
         "value\n"},
    };
    for (const auto& c : cases) {
        const SToolResult r = Run({"set", "s.tag", c.pszPath, c.pszValue});
        EXPECT_EQ(1, r.nExit) << c.pszPath;
        EXPECT_EQ(c.pszErr, r.strErr);
        EXPECT_EQ(Fixture("settings.sjis.tag"), Bytes("s.tag")) << c.pszPath;
    }
    EXPECT_EQ(std::vector<std::string>{"s.tag"}, Files());
}

TEST_F(ToolCliWrite, CharactersShiftJisCannotHoldStopTheConversion) {
    Put("e.tag", "<a>\n<b>x</b>\n<c>ok 😀 y</c></a>");
    const SToolResult r = Run({"fmt", "e.tag", "--to", "sjis", "-o", "out.tag"});
    EXPECT_EQ(1, r.nExit);
    EXPECT_EQ(
        "vorntag: e.tag:3:7: would lose character U+1F600, which Shift-JIS (CP932) does not "
        "have (written as '?')\n"
        "vorntag: e.tag: nothing written: the output would lose content (--lossy writes it "
        "anyway)\n",
        r.strErr);
    EXPECT_EQ(std::vector<std::string>{"e.tag"}, Files());
    // UTF-16 holds it, and the tool then keeps the tree in UTF-8.
    const SToolResult u = Run({"fmt", "e.tag", "--to", "utf16", "-o", "u.tag"});
    EXPECT_EQ(0, u.nExit);
    // U+1F600 is the surrogate pair D83D DE00 in UTF-16; get must join the two into one UTF-8
    // character.
    EXPECT_EQ("ok 😀 y\n", Run({"get", "u.tag", "a/c"}).strOut);
}
