// Unix habits: "-" for standard input and output, -q, help per command, get on an element
// with children, a leading "/", and a closed output pipe.
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

// Runs the tool as a shell user would, with redirected input, "-" as a file name, quiet mode, help
// requests and a reader that has gone away. An SToolRun describes the redirection for RunWith,
// while Run uses none. Results are judged by exit status, by the two streams and often by the list
// of files left, since writing to standard output must not touch the directory.
class ToolUnix : public CToolTest {};

}  // namespace

TEST_F(ToolUnix, DashReadsStandardInputInAnyEncodingAndWritesStandardOutput) {
    for (const char* psz : {"settings.sjis.tag", "settings.utf16.tag", "settings.utf8.tag"}) {
        SCOPED_TRACE(psz);
        SToolRun run;
        run.strStdinFile = FixturePath(psz);
        EXPECT_EQ("山田\n", RunWith(run, {"get", "-", "settings/user@name"}).strOut);
        // With "-" as its file, set has nothing to write in place, so the changed document goes to
        // standard output.
        const SToolResult set = RunWith(run, {"set", "-", "settings/user@name", "x"});
        EXPECT_EQ(0, set.nExit) << set.strErr;
        // The same bytes as set on a file gives the file, and no file is written.
        Copy(psz, "f.tag");
        ASSERT_EQ(0, Run({"set", "f.tag", "settings/user@name", "x"}).nExit);
        EXPECT_EQ(Bytes("f.tag"), set.strOut);
        // Guards the comparison above: it would also hold if set had changed nothing in either
        // run.
        EXPECT_NE(Fixture(psz), set.strOut);
        ASSERT_EQ(0, remove(m_scratch.File("f.tag").c_str()));
        const SToolResult check = RunWith(run, {"check", "-"});
        EXPECT_EQ(0u, check.strOut.find("-: ok (")) << check.strOut;
    }
    Copy("settings.utf8.tag", "u.tag");
    const SToolResult out = Run({"set", "u.tag", "settings/user/app", "x", "-o", "-"});
    EXPECT_EQ(0, out.nExit);
    EXPECT_NE(std::string::npos, out.strOut.find("<app>x</app>"));
    // -o redirects the result, so the file that was read keeps its old content.
    EXPECT_EQ(Fixture("settings.utf8.tag"), Bytes("u.tag"));
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(std::vector<std::string>{"u.tag"}, Files());
}

TEST_F(ToolUnix, ALoadErrorOnStandardInputIsPlacedInIt) {
    SToolRun run;
    run.strStdinFile = FixturePath("broken.tag");
    const SToolResult r = RunWith(run, {"check", "-q", "-"});
    EXPECT_EQ(1, r.nExit);
    EXPECT_EQ("", r.strOut);
    // "-" stands in the place of the file name, followed by line and column as for a named file.
    EXPECT_EQ(0u, r.strErr.find("vorntag: -:3:1: ETAG040 ")) << r.strErr;
}

TEST_F(ToolUnix, QuietCheckPrintsOnlyErrors) {
    Copy("settings.utf8.tag", "good.tag");
    Copy("broken.tag");
    // The same file may be given twice, and both passes stay silent.
    const SToolResult good = Run({"check", "-q", "good.tag", "good.tag"});
    EXPECT_EQ(0, good.nExit);
    EXPECT_EQ("", good.strOut);
    EXPECT_EQ("", good.strErr);
    const SToolResult bad = Run({"check", "--quiet", "good.tag", "broken.tag"});
    EXPECT_EQ(1, bad.nExit);
    EXPECT_EQ("", bad.strOut);
    // The single line belongs to broken.tag; the good file before it adds nothing.
    EXPECT_EQ(1u, Lines(bad.strErr).size());
    EXPECT_EQ(0u, bad.strErr.find("vorntag: broken.tag:"));
}

TEST_F(ToolUnix, EveryCommandHasItsOwnHelpWithAnExample) {
    for (const char* psz : {"check", "lint", "tree", "get", "set", "add", "rm", "edit", "fmt"}) {
        SCOPED_TRACE(psz);
        const SToolResult a = Run({"help", psz});
        const SToolResult b = Run({psz, "--help"});
        // No file some.tag exists here, so help has to be answered before any file is opened.
        const SToolResult c = Run({psz, "some.tag", "-h"});
        EXPECT_EQ(0, a.nExit);
        EXPECT_EQ(0u, a.strOut.find(std::string("usage: vorntag ") + psz + " ")) << a.strOut;
        EXPECT_NE(std::string::npos, a.strOut.find("\nexample:\n  vorntag " + std::string(psz)));
        EXPECT_EQ(a.strOut, b.strOut);
        EXPECT_EQ(a.strOut, c.strOut);
        // Not the text for all commands.
        EXPECT_EQ(std::string::npos, a.strOut.find("exit status"));
    }
    const SToolResult all = Run({"help"});
    EXPECT_EQ(Run({"--help"}).strOut, all.strOut);
    for (const char* psz : {"lint FILE", "add FILE PATH NAME", "rm FILE PATH", "edit FILE -e",
                            "--lossy", "--bom", "-q"})
        EXPECT_NE(std::string::npos, all.strOut.find(psz)) << psz;
    // An unknown command is a usage error, exit 2, also when it is only asked about through help.
    const SToolResult bad = Run({"help", "frobnicate"});
    EXPECT_EQ(2, bad.nExit);
    EXPECT_EQ(0u, bad.strErr.find("vorntag: unknown command 'frobnicate'"));
}

TEST_F(ToolUnix, GetOfAnElementWithChildrenFailsAndALeadingSlashIsTheRoot) {
    Copy("settings.sjis.tag", "s.tag");
    // A parent is refused with a message and not shown as an empty value, so a script can tell the
    // two apart. An element with an empty value, such as settings/window/size, prints just a line
    // end.
    const SToolResult parent = Run({"get", "s.tag", "settings/window"});
    EXPECT_EQ(1, parent.nExit);
    EXPECT_EQ("", parent.strOut);
    EXPECT_EQ(
        "vorntag: settings/window: an element with child elements has no value (see 'vorntag "
        "tree')\n",
        parent.strErr);
    EXPECT_EQ("山田\n", Run({"get", "s.tag", "/settings/user@name"}).strOut);
    EXPECT_EQ("\n", Run({"get", "s.tag", "/settings/window/size"}).strOut);
    // The argument is UTF-8 and the file Shift-JIS, so the half-width kana is converted on the way
    // in and back again for get.
    ASSERT_EQ(0, Run({"set", "s.tag", "/settings/user/kana", "ﾀﾛｳ"}).nExit);
    EXPECT_EQ("ﾀﾛｳ\n", Run({"get", "s.tag", "settings/user/kana"}).strOut);
}

TEST_F(ToolUnix, AClosedOutputPipeEndsTheCommandQuietlyAndLeavesNoFile) {
    std::string s = "<r>\n";
    // Makes nearly 490,000 bytes, so the commands that print the whole document have far more to
    // write than a usual output buffer holds and meet the closed pipe while still writing.
    for (int i = 0; i < 20000; ++i) s += "  <a x=\"" + std::to_string(i) + "\">value</a>\n";
    Put("big.tag", s + "</r>\n");
    SToolRun run;
    run.bClosedStdout = true;
    // The empty argument list runs the tool without a command, which the trace calls "demo".
    for (const std::vector<std::string>& args : {std::vector<std::string>{"fmt", "big.tag"},
                                                 {"tree", "big.tag"},
                                                 {"set", "big.tag", "r/a", "y", "-o", "-"},
                                                 {"check", "big.tag"},
                                                 {}}) {
        SCOPED_TRACE(args.empty() ? "demo" : args[0]);
        const SToolResult r = RunWith(run, args);
        // A reader that stops early is no error: exit 0 and nothing on standard error.
        EXPECT_EQ(0, r.nExit);
        EXPECT_EQ("", r.strErr);
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(std::vector<std::string>{"big.tag"}, Files());
    }
}
