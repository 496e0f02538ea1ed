// The built tool on bad input and bad command lines: one line on standard error, the exit
// code for the kind of failure, and no partial or temporary file left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ToolRunner.h"

namespace {

// Deterministic noise, so that a failure can be reproduced.
std::string NoiseBytes(size_t n, bool bWithZeros) {
    // The state of this xorshift generator must not start at 0: a zero state stays zero, and with
    // bWithZeros false the loop would then never end.
    std::string s;
    unsigned long long x = 88172645463325252ULL;
    while (s.size() < n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const char ch = static_cast<char>(x >> 56);
        // A dropped zero byte does not count towards n, so the result has exactly n bytes either
        // way. Both variants start from the same seed, so the one without NUL is the same stream
        // with its zeros left out.
        if (ch != '\0' || bWithZeros) s += ch;
    }
    return s;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

class ToolCliErrors : public CToolTest {};

}  // namespace

TEST_F(ToolCliErrors, BadInputGivesOneLineAndItsExitCode) {
    Copy("settings.utf8.tag", "good.tag");
    Put("noise.bin", NoiseBytes(4096, true));
    Put("noise-nonul.bin", NoiseBytes(4096, false));
    Put("empty.tag", "");
    // The explicit length keeps the NUL, at which a string built from the bare literal would end.
    // <a>x</a> takes bytes 0 to 7, so the NUL is byte 8, the number the message must give, and
    // <b/> brings the total to 13.
    Put("nul.tag", std::string("<a>x</a>\0<b/>", 13));
    ASSERT_EQ(0, mkdir(m_scratch.File("folder").c_str(), 0755));
    // Taken once the inputs are in place, so that an equal list in a later round means the command
    // added and removed nothing.
    const std::vector<std::string> before = Files();
    const struct {
        std::vector<std::string> args;
        int nExit;
        const char* pszErr;  // the start of the line
    } cases[] = {
        {{"tree", "none.tag"}, 3, "vorntag: none.tag: cannot open: No such file or directory"},
        {{"tree", "folder"}, 3, "vorntag: folder: is a directory"},
        {{"get", "folder/none.tag", "a"}, 3, "vorntag: folder/none.tag: cannot open:"},
        {{"tree", "noise.bin"}, 1, "vorntag: noise.bin: not a tag file: NUL character at byte "},
        {{"tree", "nul.tag"}, 1, "vorntag: nul.tag: not a tag file: NUL character at byte 8"},
        {{"fmt", "noise-nonul.bin", "-o", "out.tag"},
         1,
         "vorntag: noise-nonul.bin:1:1: ETAG050 text before the first tag"},
        {{"tree", "empty.tag"},
         1,
         "vorntag: empty.tag: ETAG010 there is no tag in the text (タグが存在しません。)"},
        {{"check", "empty.tag"}, 1, "vorntag: empty.tag: ETAG010 there is no tag in the text"},
        // The library's save names the file and the system's reason.
        {{"fmt", "good.tag", "-o", "nowhere/out.tag"}, 3, "nowhere/out.tag: No such file"},
        {{"fmt", "good.tag", "-o", "folder"}, 3, "folder: Is a directory"},
        {{"fmt", "good.tag", "-o", "/dev/full"}, 3, "/dev/full: No space left on device"},
        {{"set", "good.tag", "settings/user/app", "x", "-o", "good.tag/x"},
         3,
         "good.tag/x: Not a directory"},
        {{"fmt", "empty.tag", "--in-place"}, 1, "vorntag: empty.tag: ETAG010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const SToolResult r = Run(c.args);
        EXPECT_EQ(c.nExit, r.nExit);
        EXPECT_EQ(0u, r.strErr.find("vorntag: ")) << r.strErr;
        // Searched for anywhere in the text: the rows for failed saves begin at the file name,
        // after the program's prefix, which has its own check above.
        EXPECT_NE(std::string::npos, r.strErr.find(c.pszErr)) << r.strErr;
        EXPECT_EQ(1u, Lines(r.strErr).size()) << r.strErr;
        // back() on an empty string is undefined, hence the 0, which makes the comparison fail
        // instead.
        EXPECT_EQ('\n', r.strErr.empty() ? 0 : r.strErr.back());
        EXPECT_EQ("", r.strOut);
        EXPECT_EQ(before, Files());
        EXPECT_TRUE(TempFiles().empty());
    }
    // The list of files holds names only, and several rows read good.tag, so its bytes are
    // compared as well.
    EXPECT_EQ(Fixture("settings.utf8.tag"), Bytes("good.tag"));
}

TEST_F(ToolCliErrors, FullStandardOutputIsAFileError) {
    Copy("settings.utf8.tag", "good.tag");
    // The empty list runs the demonstration, which prints too. Only the first item spells out its
    // type, because the element type of the list is deduced from it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"fmt", "good.tag"}, {"tree", "good.tag"}, {}}) {
        SToolRun run;
        // This device can be opened, but each write to it fails for lack of space. A program that
        // buffers its output may learn of that only when it flushes.
        run.strStdoutFile = "/dev/full";
        const SToolResult r = RunWith(run, args);
        EXPECT_EQ(3, r.nExit) << r.strErr;
        EXPECT_EQ(1u, Lines(r.strErr).size()) << r.strErr;
        EXPECT_NE(std::string::npos, r.strErr.find("standard output")) << r.strErr;
        EXPECT_TRUE(TempFiles().empty());
    }
}

TEST_F(ToolCliErrors, AFailedWriteKeepsTheOldFileAndLeavesNoOtherFile) {
    Copy("settings.sjis.tag", "s.tag");
    SToolRun run;
    // Less than any of the outputs below: each write fails part way.
    run.nFileSizeLimit = 200;
    // Three ways to a file: replacing the input by option, set writing back to its input by
    // default, and a new file.
    const std::vector<std::vector<std::string>> commands = {
        {"fmt", "s.tag", "--in-place", "--to", "utf16"},
        {"set", "s.tag", "settings/user/app", "新しい値"},
        {"fmt", "s.tag", "-o", "new.tag"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(Joined(args));
        const SToolResult r = RunWith(run, args);
        EXPECT_EQ(3, r.nExit);
        EXPECT_NE(std::string::npos, r.strErr.find("File too large")) << r.strErr;
        EXPECT_EQ(1u, Lines(r.strErr).size()) << r.strErr;
        EXPECT_EQ("", r.strOut);
        EXPECT_EQ(Fixture("settings.sjis.tag"), Bytes("s.tag"));
        EXPECT_EQ(std::vector<std::string>{"s.tag"}, Files());
        EXPECT_TRUE(TempFiles().empty());
    }
    // Standard output takes no file: no limit on file sizes stops it.
    const SToolResult r = RunWith(run, {"fmt", "s.tag"});
    EXPECT_EQ(0, r.nExit) << r.strErr;
    // Without options fmt keeps the encoding and the line ends, so this fixture must come out byte
    // for byte; a cut at 200 bytes would show here.
    EXPECT_EQ(Fixture("settings.sjis.tag"), r.strOut);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ToolCliErrors, WrongUsageIsExitTwoWithOneLine) {
    Copy("settings.utf8.tag", "good.tag");
    // These rows are wrong whatever good.tag holds: an unknown command or option, missing
    // operands, an empty path step, an index that is no number, arguments that are not UTF-8 (83
    // 5C is Shift-JIS), an unknown encoding, two targets at once, an option that tree does not
    // take. Exit code 1 is for a sound command line that the document cannot satisfy.
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"--frobnicate"},
        {"tree"},
        {"get", "good.tag"},
        {"get", "good.tag", "settings//window"},
        {"get", "good.tag", "settings/window[x]"},
        {"get", "good.tag", "\xff"},
        {"set", "good.tag", "settings/user/app", "\x83\x5c"},
        {"fmt", "good.tag", "--to", "latin1"},
        {"fmt", "good.tag", "-o", "x.tag", "--in-place"},
        {"tree", "good.tag", "--to", "utf8"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Joined(args));
        const SToolResult r = Run(args);
        EXPECT_EQ(2, r.nExit);
        EXPECT_EQ(1u, Lines(r.strErr).size()) << r.strErr;
        EXPECT_EQ(0u, r.strErr.find("vorntag: ")) << r.strErr;
        EXPECT_EQ("", r.strOut);
    }
    EXPECT_EQ((std::vector<std::string>{"good.tag"}), Files());
}
