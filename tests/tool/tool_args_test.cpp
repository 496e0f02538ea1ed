// Command-line parsing of the tool: what each accepted form gives, and that every wrong
// command line is a usage error.
#include <gtest/gtest.h>

#include "Args.h"
#include "ToolError.h"

using namespace vorntool;

namespace {

// The tests feed word lists to ParseArgs and compare the fields of the SOptions it returns, or the
// CToolError it throws. Parse puts a program name in front, as in a real argv, so each test lists
// just what a user would type after it. No tool process is started and the named files need not
// exist, as only the parsed result is looked at. Accepted forms come first, and one table of
// rejected command lines closes the set.
SOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vorntag");
    return ParseArgs(args);
}

}  // namespace

TEST(ToolArgs, NoArgumentsIsTheDemoAndHelpOrVersionNeedNothingElse) {
    EXPECT_EQ(ECommand::Demo, Parse({}).eCommand);
    EXPECT_EQ(ECommand::Help, Parse({"--help"}).eCommand);
    EXPECT_EQ(ECommand::Help, Parse({"-h"}).eCommand);
    EXPECT_EQ(ECommand::Help, Parse({"help"}).eCommand);
    EXPECT_EQ(ECommand::Version, Parse({"--version"}).eCommand);
    // Help after a command wins over its missing operands.
    EXPECT_EQ(ECommand::Help, Parse({"fmt", "--help"}).eCommand);
}

TEST(ToolArgs, OptionsStandAnywhereAfterTheCommandInBothForms) {
    // Options are mixed around the single operand, with values given both as the next word and
    // after "=". Plain "utf16" selects little endian, and the upper-case "SJIS" is accepted.
    const SOptions a =
        Parse({"fmt", "--to", "utf16", "in.tag", "--eol=lf", "-o", "out.tag", "--from=SJIS"});
    EXPECT_EQ(ECommand::Fmt, a.eCommand);
    ASSERT_EQ(1u, a.operands.size());
    EXPECT_EQ("in.tag", a.operands[0]);
    EXPECT_TRUE(a.bTo);
    EXPECT_EQ(EEncoding::Utf16Le, a.eTo);
    EXPECT_EQ(EEol::Lf, a.eEol);
    EXPECT_TRUE(a.bOutput);
    EXPECT_EQ("out.tag", a.strOutput);
    EXPECT_EQ(EFrom::Sjis, a.eFrom);
    EXPECT_FALSE(a.bInPlace);

    // What was not asked for keeps its default: no target encoding, line ends kept, and the source
    // encoding detected.
    const SOptions b = Parse({"fmt", "-i", "x.tag"});
    EXPECT_TRUE(b.bInPlace);
    EXPECT_FALSE(b.bTo);
    EXPECT_EQ(EEol::Keep, b.eEol);
    EXPECT_EQ(EFrom::Auto, b.eFrom);
}

// After "--" the word "-o" is the third operand and no longer an option waiting for a value, so
// bOutput stays false.
TEST(ToolArgs, DoubleDashMakesTheRestOperands) {
    const SOptions o = Parse({"set", "f.tag", "--", "a/b", "-o"});
    ASSERT_EQ(3u, o.operands.size());
    EXPECT_EQ("-o", o.operands[2]);
    EXPECT_FALSE(o.bOutput);
    // A lone "-" is an operand too.
    EXPECT_EQ("-", Parse({"get", "-", "a"}).operands[0]);
}

// Unlike check, tree refuses a second file, as the table of wrong command lines shows.
TEST(ToolArgs, CheckTakesManyFiles) {
    EXPECT_EQ(3u, Parse({"check", "a", "b", "c"}).operands.size());
    EXPECT_TRUE(Parse({"check", "-q", "a"}).bQuiet);
}

// The topic is the command's name whether help stands before or after it, and it is empty when no
// command is named.
TEST(ToolArgs, HelpForOneCommandInBothForms) {
    EXPECT_EQ("set", Parse({"help", "set"}).strHelpTopic);
    EXPECT_EQ("set", Parse({"set", "--help"}).strHelpTopic);
    EXPECT_EQ("lint", Parse({"lint", "x", "-h"}).strHelpTopic);
    EXPECT_EQ("", Parse({"help"}).strHelpTopic);
}

TEST(ToolArgs, EditingOptionsAreKeptInOrder) {
    // An attribute is kept as one string, further "=" signs included, so "b=2=3" arrives whole.
    const SOptions add = Parse({"add", "f", "p", "n", "--attr", "a=1", "--attr=b=2=3", "--at=4"});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=2=3"}), add.attrs);
    EXPECT_TRUE(add.bAt);
    EXPECT_EQ(4u, add.nAt);
    // The short and long forms fill one list, so edits keep their command-line order even when the
    // forms are mixed.
    const SOptions edit = Parse({"edit", "f", "-e", "rm x", "--edit", "set y 1", "--lossy"});
    EXPECT_EQ((std::vector<std::string>{"rm x", "set y 1"}), edit.edits);
    EXPECT_TRUE(edit.bLossy);
    const SOptions set =
        Parse({"set", "f", "p@a", "v", "--create", "--bom", "no", "--to", "utf16be"});
    EXPECT_TRUE(set.bCreate);
    EXPECT_EQ(EBom::No, set.eBom);
    EXPECT_EQ(EEncoding::Utf16Be, set.eTo);
}

TEST(ToolArgs, WrongCommandLinesAreUsageErrors) {
    // The rows cover unknown commands, wrong operand counts, missing or unknown values, values
    // given to plain switches, and options that belong to another command. Some fail only as a
    // combination: "--to sjis" with "--bom yes", or "-o" together with "--in-place".
    const std::vector<std::vector<std::string>> bad = {
        {"frobnicate"},
        {"--frobnicate"},
        {"check"},
        {"tree"},
        {"tree", "a", "b"},
        {"get", "a"},
        {"set", "a", "b"},
        {"set", "a", "b", "c", "d"},
        {"fmt"},
        {"fmt", "a", "--bogus"},
        {"fmt", "a", "--to"},
        {"fmt", "a", "--to", "latin1"},
        {"fmt", "a", "--bom", "maybe"},
        {"fmt", "a", "--to", "sjis", "--bom", "yes"},
        {"fmt", "-", "--in-place"},
        {"fmt", "a", "--lossy=yes"},
        {"fmt", "a", "-e", "rm a"},
        {"edit", "a"},
        {"add", "a", "b", "c", "--at", "x"},
        {"add", "a", "b", "c", "--attr", "=v"},
        {"add", "a", "b", "c", "--create"},
        {"set", "a", "b", "c", "--attr", "x=1"},
        {"get", "a", "b", "--lossy"},
        {"check", "a", "--create"},
        {"help", "frobnicate"},
        {"help", "a", "b"},
        {"fmt", "a", "--from", "ebcdic"},
        {"fmt", "a", "--eol", "crcr"},
        {"fmt", "a", "-o", "b", "--in-place"},
        {"fmt", "a", "-o", ""},
        {"fmt", "a", "--in-place=yes"},
        {"get", "a", "b", "--to", "utf8"},
        {"set", "a", "b", "c", "--in-place"},
        {"tree", "a", "-o", "b"},
        {"check", "a", "--eol", "lf"},
    };
    for (const auto& args : bad) {
        // The joined words name the row in a failure message, since all rows share the same
        // checks.
        std::string strJoined;
        for (const auto& s : args) strJoined += s + " ";
        try {
            Parse(args);
            // Reached only if Parse returned normally; the failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "accepted: " << strJoined;
        } catch (const CToolError& e) {
            EXPECT_EQ(kExitUsage, e.GetCode()) << strJoined;
            // The message must fit on one line, so a newline anywhere in it fails the row.
            EXPECT_EQ(std::string::npos, std::string(e.what()).find('\n')) << strJoined;
        }
    }
}
