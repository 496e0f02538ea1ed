// The built tool on fixture files: the demonstration, check, tree and get, and the encoding
// detection they share.
#include <gtest/gtest.h>

#include <vorntag/VornVersion.h>

#include "ToolRunner.h"

namespace {

// The outline of the settings fixtures: two blanks per level, attributes after the name, the value
// after " = ", and an index only from the second element of a name on, so window[1] is the second
// window. The declaration shows no encoding, which lets one text serve for inputs in different
// encodings.
const char kOutline[] =
    "xml (declaration) version=\"1.0\"\n"
    "settings\n"
    "  window id=\"main\"\n"
    "    title = \"メイン表示\"\n"
    "    size width=\"800\" height=\"600\"\n"
    "  window[1] id=\"log\"\n"
    "    title = \"ログ & 履歴\"\n"
    "  user name=\"山田\"\n"
    "    kana = \"ﾔﾏﾀﾞ\"\n"
    "    app = \"ソフト\"\n";

class ToolCliRead : public CToolTest {};

}  // namespace

TEST_F(ToolCliRead, DemoShowsOutlineValueAndTheDocumentWrittenBack) {
    const SToolResult r = Run({});
    EXPECT_EQ(0, r.nExit);
    EXPECT_EQ("", r.strErr);
    EXPECT_NE(std::string::npos,
              r.strOut.find("xml (declaration) version=\"1.0\" encoding=\"UTF-8\"\n"));
    EXPECT_NE(std::string::npos, r.strOut.find("    title = \"メインウィンドウ\"\n"));
    EXPECT_NE(std::string::npos, r.strOut.find("settings/window[1]/title):\nログ & 履歴\n"));
    // The document is indented by four blanks per level, the outline above by two, so the two
    // searches cannot match each other's part of the output.
    EXPECT_NE(std::string::npos,
              r.strOut.find("    <window id=\"log\">\n        <title>操作ログ</title>\n"));
    const std::string strEnd = "</settings>\n";
    // Without this guard a shorter output would make the subtraction below wrap around, and substr
    // would throw instead of reporting a failed check.
    ASSERT_GE(r.strOut.size(), strEnd.size());
    EXPECT_EQ(strEnd, r.strOut.substr(r.strOut.size() - strEnd.size()));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ToolCliRead, HelpAndVersion) {
    const SToolResult help = Run({"--help"});
    EXPECT_EQ(0, help.nExit);
    for (const char* psz : {"check FILE", "tree FILE", "get FILE PATH", "set FILE PATH VALUE",
                            "fmt FILE", "--from", "--in-place", "exit status"})
        EXPECT_NE(std::string::npos, help.strOut.find(psz)) << psz;
    const SToolResult version = Run({"--version"});
    EXPECT_EQ(0, version.nExit);
    // The version macro is a string literal, joined to the prefix at compile time, so the tool is
    // held to the version in the library's header. Only the start is compared; more text may
    // follow.
    EXPECT_EQ(0u, version.strOut.find("vorntag " VORNTAG_VERSION_STRING));
}

TEST_F(ToolCliRead, CheckReportsEncodingCountsAndDepth) {
    for (const char* psz :
         {"settings.sjis.tag", "settings.utf8.tag", "settings.utf16.tag", "messy.utf8.tag"})
        Copy(psz);
    const SToolResult r = Run({"check", "settings.sjis.tag", "settings.utf8.tag",
                               "settings.utf16.tag", "messy.utf8.tag"});
    EXPECT_EQ(0, r.nExit);
    EXPECT_EQ("", r.strErr);
    // The declaration is counted apart from the elements. The nine are settings, two windows with
    // a title each, size, user, kana and app; settings/window/title gives depth 3. The lines
    // follow the order of the arguments.
    EXPECT_EQ(
        "settings.sjis.tag: ok (sjis, 9 elements, 1 declaration, depth 3)\n"
        "settings.utf8.tag: ok (utf8, 9 elements, 1 declaration, depth 3)\n"
        "settings.utf16.tag: ok (utf16, 9 elements, 1 declaration, depth 3)\n"
        "messy.utf8.tag: ok (utf8, 4 elements, 1 declaration, depth 3)\n",
        r.strOut);
}

TEST_F(ToolCliRead, CheckGivesTheLibrarysCodeAndMessageAndTheWorstExitCode) {
    Copy("settings.utf8.tag", "good.tag");
    Copy("broken.tag");
    const SToolResult r = Run({"check", "good.tag", "broken.tag"});
    EXPECT_EQ(1, r.nExit);
    EXPECT_EQ("good.tag: ok (utf8, 9 elements, 1 declaration, depth 3)\n", r.strOut);
    const std::string strEnd =
        " ETAG040 closing tag does not match the open element \"window\" "
        "(対応するタグが見つかりません。タグ名 = window)\n";
    // The position is line and column, both counted from 1; after the code comes an English
    // message, then the library's Japanese one with the tag name.
    EXPECT_EQ("vorntag: broken.tag:3:1:" + strEnd, r.strErr);

    // The unreadable file stands in the middle on purpose: its code 3 must win over the 1 before
    // it and the 0 after it, so neither the first nor the last result decides. The good file after
    // the two failures is still checked, which gives the one line on standard output.
    const SToolResult missing = Run({"check", "broken.tag", "none.tag", "good.tag"});
    EXPECT_EQ(3, missing.nExit);
    EXPECT_EQ(2u, Lines(missing.strErr).size());
    EXPECT_NE(std::string::npos, missing.strErr.find("none.tag: cannot open: No such file"));
    EXPECT_EQ(1u, Lines(missing.strOut).size());
}

TEST_F(ToolCliRead, TreeIsTheSameFromEveryEncodingAndByteOrderMark) {
    const std::string utf16 = Fixture("settings.utf16.tag");
    // The UTF-16 fixture is little-endian and has no mark, so the big-endian bytes come from
    // swapping each pair, and the marks are put in front by hand. The rows without a mark can be
    // told apart only by their content. The name that check prints gives the byte order but not
    // whether there was a mark: "utf16" is little-endian with or without one.
    const struct {
        const char* pszName;
        std::string bytes;
        const char* pszEncoding;
    } cases[] = {
        {"sjis.tag", Fixture("settings.sjis.tag"), "sjis"},
        {"utf8.tag", Fixture("settings.utf8.tag"), "utf8"},
        {"utf8-bom.tag", "\xEF\xBB\xBF" + Fixture("settings.utf8.tag"), "utf8"},
        {"utf16le.tag", utf16, "utf16"},
        {"utf16le-bom.tag", "\xFF\xFE" + utf16, "utf16"},
        {"utf16be.tag", SwapPairs(utf16), "utf16be"},
        {"utf16be-bom.tag", "\xFE\xFF" + SwapPairs(utf16), "utf16be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Put(c.pszName, c.bytes);
        const SToolResult tree = Run({"tree", c.pszName});
        EXPECT_EQ(0, tree.nExit);
        EXPECT_EQ(kOutline, tree.strOut);
        EXPECT_EQ("", tree.strErr);
        const SToolResult check = Run({"check", c.pszName});
        EXPECT_EQ(std::string(c.pszName) + ": ok (" + c.pszEncoding +
                      ", 9 elements, 1 declaration, depth 3)\n",
                  check.strOut);
    }
}

TEST_F(ToolCliRead, ForcedEncodingOverridesDetection) {
    Copy("settings.utf8.tag", "u.tag");
    const SToolResult r = Run({"get", "--from", "sjis", "u.tag", "settings/user/app"});
    // Reading with the wrong encoding is no error here: the command succeeds and prints other
    // text.
    EXPECT_EQ(0, r.nExit);
    // The UTF-8 bytes of ソフト read as Shift-JIS are other characters.
    EXPECT_NE("ソフト\n", r.strOut);
    // The same command with the right encoding gives the text back, so the difference above comes
    // from the option alone.
    EXPECT_EQ("ソフト\n", Run({"get", "--from", "utf8", "u.tag", "settings/user/app"}).strOut);
}

TEST_F(ToolCliRead, GetPrintsValuesAndAttributesInUtf8) {
    Copy("settings.sjis.tag", "s.tag");
    // A step without an index means [0], and @ takes an attribute of the element before it. An
    // element without a value, such as size, prints an empty line and still succeeds. The
    // declaration is reached under the name xml. Half-width kana stay half-width in the output.
    const struct {
        const char* pszPath;
        const char* pszOut;
    } cases[] = {
        {"settings/window/title", "メイン表示\n"},
        {"settings/window[0]/title[0]", "メイン表示\n"},
        {"settings/window[1]/title", "ログ & 履歴\n"},
        {"settings/window[1]@id", "log\n"},
        {"settings/user@name", "山田\n"},
        {"settings/user/kana", "ﾔﾏﾀﾞ\n"},
        {"settings/window/size@height", "600\n"},
        {"settings/window/size", "\n"},
        {"xml@version", "1.0\n"},
    };
    for (const auto& c : cases) {
        const SToolResult r = Run({"get", "s.tag", c.pszPath});
        EXPECT_EQ(0, r.nExit) << c.pszPath;
        EXPECT_EQ(c.pszOut, r.strOut) << c.pszPath;
        EXPECT_EQ("", r.strErr) << c.pszPath;
    }
}

TEST_F(ToolCliRead, PathsThatSelectNothingNameTheStep) {
    Copy("settings.utf16.tag", "s.tag");
    // Steps are counted from 1 but indexes from 0: window[2] is step 2 and asks for a third window
    // where there are two. The message names the part of the path that was found, index included,
    // and uses "no", "1 ... element" or "2 ... elements" by count. Attribute names are
    // case-sensitive, so @ID does not find id.
    const struct {
        const char* pszPath;
        const char* pszErr;
    } cases[] = {
        {"setting",
         "setting: step 1 \"setting\" selects nothing: the document has no \"setting\" element"},
        {"settings[1]",
         "settings[1]: step 1 \"settings[1]\" selects nothing: the document has 1 \"settings\" "
         "element"},
        {"settings/window[2]/title",
         "settings/window[2]/title: step 2 \"window[2]\" selects nothing: \"settings\" has 2 "
         "\"window\" elements"},
        {"settings/window[1]/size",
         "settings/window[1]/size: step 3 \"size\" selects nothing: \"settings/window[1]\" has no "
         "\"size\" element"},
        {"settings/user/名前",
         "settings/user/名前: step 3 \"名前\" selects nothing: \"settings/user\" has no \"名前\" "
         "element"},
        {"settings/user@age", "settings/user@age: \"settings/user\" has no attribute \"age\""},
        {"settings/window[1]@ID",
         "settings/window[1]@ID: \"settings/window[1]\" has no attribute \"ID\""},
    };
    for (const auto& c : cases) {
        const SToolResult r = Run({"get", "s.tag", c.pszPath});
        // The paths are well formed and only fail to match this document, hence 1 and not the 2 of
        // wrong usage.
        EXPECT_EQ(1, r.nExit) << c.pszPath;
        EXPECT_EQ("", r.strOut) << c.pszPath;
        EXPECT_EQ(std::string("vorntag: ") + c.pszErr + "\n", r.strErr);
    }
}

TEST_F(ToolCliRead, DeepNestingIsWalkedWithoutRecursionUpToTheReadersLimit) {
    std::string strDeep, strTooDeep;
    for (int i = 0; i < 1000; ++i) strDeep += "<e>";
    strDeep += "x";
    for (int i = 0; i < 1000; ++i) strDeep += "</e>";
    // One more level around the same text makes 1,001, the first depth that must be refused, while
    // 1,000 must still pass.
    strTooDeep = "<e>" + strDeep + "</e>";
    Put("deep.tag", strDeep);
    Put("toodeep.tag", strTooDeep);
    // With no declaration in the document, the report leaves that count out.
    EXPECT_EQ("deep.tag: ok (utf8, 1000 elements, depth 1000)\n",
              Run({"check", "deep.tag"}).strOut);
    const SToolResult tree = Run({"tree", "deep.tag"});
    EXPECT_EQ(0, tree.nExit);
    const std::vector<std::string> lines = Lines(tree.strOut);
    // Must stop the test on failure: back() below needs a line to return.
    ASSERT_EQ(1000u, lines.size());
    // The innermost element is at level 1,000 and so has 999 levels above it, each worth two
    // blanks.
    EXPECT_EQ(std::string(999 * 2, ' ') + "e = \"x\"", lines.back());
    // Written back through the serializer at every depth the reader takes.
    const SToolResult fmt = Run({"fmt", "deep.tag", "--eol", "lf"});
    EXPECT_EQ(0, fmt.nExit) << fmt.strErr;
    // The innermost element takes one line and each of the 999 around it takes two, an opening and
    // a closing one: 999 + 1 + 999 = 1,999. Index 999 is therefore the innermost. The input has no
    // line end to keep, so the count rests on the --eol option.
    EXPECT_EQ(1999u, Lines(fmt.strOut).size());
    EXPECT_EQ(std::string(999 * 4, ' ') + "<e>x</e>", Lines(fmt.strOut)[999]);
    const SToolResult tooDeep = Run({"check", "toodeep.tag"});
    EXPECT_EQ(1, tooDeep.nExit);
    EXPECT_EQ(0u, tooDeep.strErr.find("vorntag: toodeep.tag:")) << tooDeep.strErr;
    EXPECT_NE(std::string::npos,
              tooDeep.strErr.find(" ETAG070 elements nested more than 1,000 deep (inside \"e\") "
                                  "(タグの階層が深すぎます。タグ名 = e)\n"))
        << tooDeep.strErr;
}

TEST_F(ToolCliRead, ALoadErrorIsPlacedInTheInputOfEveryEncoding) {
    // The closing tag that does not match stands on line 2, column 7, in characters.
    const std::u16string text = u"<設定>\r\n  <値>x</設定>";
    // The low byte of each unit goes first, whatever the byte order of the machine. The characters
    // used here take one unit each, so no surrogate pairs arise.
    std::string le;
    for (char16_t c : text) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
    }
    const std::string utf8 = "<設定>\r\n  <値>x</設定>";
    const struct {
        const char* pszName;
        std::string bytes;
    } cases[] = {
        {"u.tag", utf8},
        {"ub.tag", "\xEF\xBB\xBF" + utf8},
        {"s.tag", "<\x90\xdd\x92\xe8>\r\n  <\x92\x6c>x</\x90\xdd\x92\xe8>"},
        {"le.tag", "\xFF\xFE" + le},
        {"be.tag", SwapPairs(le)},
    };
    for (const auto& c : cases) {
        Put(c.pszName, c.bytes);
        const SToolResult r = Run({"check", c.pszName});
        EXPECT_EQ(1, r.nExit);
        // The message is in UTF-8 whatever the encoding of the file, so one expected text serves
        // for these rows.
        EXPECT_EQ(std::string("vorntag: ") + c.pszName +
                      ":2:7: ETAG040 closing tag does not match the open element \"値\" "
                      "(対応するタグが見つかりません。タグ名 = 値)\n",
                  r.strErr);
    }
}
