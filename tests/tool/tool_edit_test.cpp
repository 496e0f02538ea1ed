// The editing commands: add, rm, set --create and edit (several edits, all or nothing).
#include <gtest/gtest.h>

#include "Edits.h"
#include "ToolError.h"
#include "ToolRunner.h"

namespace {

class ToolEdit : public CToolTest {
  protected:
    // Runs before each test, so tests do not see each other's edits. The three children differ on
    // purpose: a has a value, b an attribute, c neither.
    void SetUp() override { Put("d.tag", "<r>\n<a>1</a>\n<b x=\"1\"/>\n<c/>\n</r>\n"); }
    // Reads the file back through the tool's own tree command, so an expected outline also depends
    // on that command being right.
    std::string Tree() const { return Run({"tree", "d.tag"}).strOut; }
};

}  // namespace

TEST_F(ToolEdit, AddAppendsOrInsertsAnElementWithValueAndAttributes) {
    // An --attr splits at its first "=", so k=v=w gives k the value v=w. The value loses its outer
    // blanks and its entity is decoded, then written again as &amp;.
    const SToolResult end =
        Run({"add", "d.tag", "r", "d", " x &amp; y ", "--attr", "k=v=w", "--attr", "名前=値"});
    EXPECT_EQ(0, end.nExit) << end.strErr;
    EXPECT_EQ("", end.strOut);
    // An edit writes the whole document anew: lines are indented and <c/> becomes a pair of tags.
    EXPECT_EQ(
        "<r>\n    <a>1</a>\n    <b x=\"1\"></b>\n    <c></c>\n"
        "    <d k=\"v=w\" 名前=\"値\">x &amp; y</d>\n</r>\n",
        Bytes("d.tag"));
    // At a position among the children; the children after it keep their subtrees.
    ASSERT_EQ(0, Run({"add", "d.tag", "/r/b", "inner", "z"}).nExit);
    // Positions count from 0 among the children at that moment, so the order of these calls
    // matters: first, a, b, c, d after this one, and then --at 2 puts mid between a and b.
    ASSERT_EQ(0, Run({"add", "d.tag", "r", "first", "--at", "0"}).nExit);
    ASSERT_EQ(0, Run({"add", "d.tag", "r", "mid", "--at", "2"}).nExit);
    // The path "/" is the document itself, so top becomes a second element beside r.
    ASSERT_EQ(0, Run({"add", "d.tag", "/", "top"}).nExit);
    EXPECT_EQ(
        "r\n  first\n  a = \"1\"\n  mid\n  b x=\"1\"\n    inner = \"z\"\n  c\n"
        "  d k=\"v=w\" 名前=\"値\" = \"x & y\"\ntop\n",
        Tree());
    EXPECT_EQ("z\n", Run({"get", "d.tag", "r/b/inner"}).strOut);
}

TEST_F(ToolEdit, AddRefusesWhatCannotBeAndLeavesTheFile) {
    const std::string strBefore = Bytes("d.tag");
    // Messages are compared from their start only. A path to an attribute is wrong usage and gives
    // 2; the others depend on the document or on a value that cannot be written and give 1.
    const struct {
        std::vector<std::string> args;
        int nExit;
        const char* pszErr;
    } cases[] = {
        {{"add", "d.tag", "r/a", "x"},
         1,
         "vorntag: r/a: would lose the value \"1\": an element with child elements has no value "
         "(--lossy drops it)\n"},
        {{"add", "d.tag", "r", "x", "--at", "5"}, 1, "vorntag: --at 5: r has 3 children\n"},
        {{"add", "d.tag", "r/z", "x"}, 1, "vorntag: r/z: step 2 \"z\" selects nothing"},
        {{"add", "d.tag", "r@x", "x"}, 2, "vorntag: r@x: add needs an element"},
        {{"add", "d.tag", "r", "x", "--attr", "q=a\"b"},
         1,
         "vorntag: --attr q=a\"b: attribute \"q\" has a value that cannot be written"},
    };
    for (const auto& c : cases) {
        // Uses the third and fourth argument, so a new row needs at least four.
        SCOPED_TRACE(c.args[2] + " " + c.args[3]);
        const SToolResult r = Run(c.args);
        EXPECT_EQ(c.nExit, r.nExit);
        EXPECT_EQ(0u, r.strErr.find(c.pszErr)) << r.strErr;
        EXPECT_EQ(strBefore, Bytes("d.tag"));
    }
    // With --lossy the same command succeeds, but the dropped value is still reported on standard
    // error.
    const SToolResult lossy = Run({"add", "d.tag", "r/a", "x", "--lossy"});
    EXPECT_EQ(0, lossy.nExit);
    EXPECT_EQ("vorntag: r/a: dropped the value \"1\"\n", lossy.strErr);
    EXPECT_EQ("r\n  a\n    x\n  b x=\"1\"\n  c\n", Tree());
}

TEST_F(ToolEdit, RmRemovesAnElementWithItsSubtreeOrAnAttribute) {
    // The removals build on each other: each one works on the file the last one left.
    ASSERT_EQ(0, Run({"rm", "d.tag", "r/b@x"}).nExit);
    EXPECT_EQ("r\n  a = \"1\"\n  b\n  c\n", Tree());
    ASSERT_EQ(0, Run({"rm", "d.tag", "/r/a"}).nExit);
    EXPECT_EQ("r\n  b\n  c\n", Tree());
    // Removing what is already gone is an error, not a silent success.
    const SToolResult missing = Run({"rm", "d.tag", "r/b@x"});
    EXPECT_EQ(1, missing.nExit);
    EXPECT_EQ("vorntag: r/b@x: \"r/b\" has no attribute \"x\"\n", missing.strErr);
    // The last element gone, nothing is left to write.
    const SToolResult all = Run({"rm", "d.tag", "r"});
    EXPECT_EQ(1, all.nExit);
    EXPECT_EQ("vorntag: d.tag: nothing to write: the document has no elements\n", all.strErr);
    EXPECT_EQ("r\n  b\n  c\n", Tree());
}

TEST_F(ToolEdit, SetCreateAddsAMissingAttributeOnly) {
    const SToolResult plain = Run({"set", "d.tag", "r/c@id", "7"});
    EXPECT_EQ(1, plain.nExit);
    EXPECT_EQ("vorntag: r/c@id: \"r/c\" has no attribute \"id\"\n", plain.strErr);
    ASSERT_EQ(0, Run({"set", "d.tag", "r/c@id", "7", "--create"}).nExit);
    // For an attribute that exists, --create changes nothing about set: x simply goes from 1 to 2.
    ASSERT_EQ(0, Run({"set", "d.tag", "r/b@x", "2", "--create"}).nExit);
    EXPECT_EQ("r\n  a = \"1\"\n  b x=\"2\"\n  c id=\"7\"\n", Tree());
    // c exists, yet the option is refused for an element path, as wrong usage.
    const SToolResult element = Run({"set", "d.tag", "r/c", "v", "--create"});
    EXPECT_EQ(2, element.nExit);
    EXPECT_EQ(0u, element.strErr.find("vorntag: r/c: --create adds attributes"));
}

TEST_F(ToolEdit, EditAppliesAllInOrderOrNothing) {
    const SToolResult ok = Run({"edit", "d.tag", "-e", "set r/a 'two words'", "-e",
                                "add r e \"q \\\"x\\\"\" --attr n=1 --at 1", "-e", "rm r/c", "-e",
                                "set r/e@m 3 --create"});
    EXPECT_EQ(0, ok.nExit) << ok.strErr;
    // The edits see each other's results: e goes in at position 1, after a, and the last edit sets
    // an attribute on it. The tree prints quotes inside a value with a backslash.
    EXPECT_EQ("r\n  a = \"two words\"\n  e n=\"1\" m=\"3\" = \"q \\\"x\\\"\"\n  b x=\"1\"\n",
              Tree());
    const std::string strBefore = Bytes("d.tag");
    // The third edit fails: the first two are not written either.
    const SToolResult bad = Run({"edit", "d.tag", "-e", "set r/a changed", "-e", "rm r/b", "-e",
                                 "rm r/b@x", "-e", "add r never"});
    // The second edit has removed b from the tree in memory, so the third finds no b. Edits are
    // numbered from 1 in the message.
    EXPECT_EQ(1, bad.nExit);
    EXPECT_EQ(
        "vorntag: -e 3 'rm r/b@x': r/b@x: step 2 \"b\" selects nothing: \"r\" has no \"b\" "
        "element (nothing written)\n",
        bad.strErr);
    EXPECT_EQ(strBefore, Bytes("d.tag"));
    // Mistakes in the text of an edit count as wrong usage, exit code 2: a command that is no
    // edit, a missing value, an output option inside a single edit, an open quote.
    const struct {
        std::vector<std::string> args;
        const char* pszErr;
    } usage[] = {
        {{"edit", "d.tag", "-e", "fmt"}, "vorntag: -e 1 'fmt': an edit is 'set ...'"},
        {{"edit", "d.tag", "-e", "set r/a"}, "vorntag: -e 1 'set r/a': usage: vorntag set"},
        {{"edit", "d.tag", "-e", "rm r/a -o x"}, "vorntag: -e 1 'rm r/a -o x': options of"},
        {{"edit", "d.tag", "-e", "rm 'r/a"}, "vorntag: edit 'rm 'r/a': a ' is not closed"},
    };
    for (const auto& c : usage) {
        const SToolResult r = Run(c.args);
        EXPECT_EQ(2, r.nExit) << c.args[3];
        EXPECT_EQ(0u, r.strErr.find(c.pszErr)) << r.strErr;
        EXPECT_EQ(strBefore, Bytes("d.tag"));
    }
}

TEST(ToolEditWords, SplitAsAShellDoes) {
    using vorntool::SplitWords;
    // Runs of blanks and tabs separate words, and those at the ends make no empty ones. The extra
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ((std::vector<std::string>{"set", "a/b", "x y", "z"}),
              SplitWords("  set a/b 'x y'\tz "));
    // Quoted and bare parts that touch form one word: a"'"b is a'b. Inside double quotes a
    // backslash escapes a quote or another backslash; outside, it keeps a blank within the word.
    EXPECT_EQ((std::vector<std::string>{"say \"hi\" \\", "a'b", "c d"}),
              SplitWords("\"say \\\"hi\\\" \\\\\" a\"'\"b c\\ d"));
    // An empty pair of quotes is a word of its own, unlike blanks, so an edit can pass an empty
    // value.
    EXPECT_EQ((std::vector<std::string>{""}), SplitWords("''"));
    EXPECT_TRUE(SplitWords("   ").empty());
    EXPECT_THROW(SplitWords("a \"b"), vorntool::CToolError);
}
