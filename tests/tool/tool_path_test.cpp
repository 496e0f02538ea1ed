// Paths: the accepted syntax, and one usage error for each way a path can be malformed.
#include <gtest/gtest.h>

#include "TagPath.h"
#include "ToolError.h"

using namespace vorntool;

// Covers the path syntax in both directions: ParseTagPath splits a text into steps with an
// optional attribute, and FormatStep and FormatSteps turn steps back into text. A malformed path
// yields no partial result but a CToolError with the usage exit code.
TEST(ToolPath, StepsOccurrencesAndAttribute) {
    const STagPath p = ParseTagPath("settings/window[1]/title");
    ASSERT_EQ(3u, p.steps.size());
    EXPECT_EQ("settings", p.steps[0].strName);
    EXPECT_EQ(0u, p.steps[0].nOccurrence);
    EXPECT_EQ("window", p.steps[1].strName);
    EXPECT_EQ(1u, p.steps[1].nOccurrence);
    EXPECT_FALSE(p.bAttribute);

    // 4294967295 is the largest 32-bit unsigned number. The malformed list holds the next one,
    // which must be refused and not wrap round to 0.
    const STagPath a = ParseTagPath("設定/窓[4294967295]@名前");
    ASSERT_EQ(2u, a.steps.size());
    EXPECT_EQ("設定", a.steps[0].strName);
    EXPECT_EQ(4294967295u, a.steps[1].nOccurrence);
    EXPECT_TRUE(a.bAttribute);
    EXPECT_EQ("名前", a.strAttribute);
}

TEST(ToolPath, ALeadingSlashIsTheRoot) {
    const STagPath p = ParseTagPath("/settings/user@name");
    ASSERT_EQ(2u, p.steps.size());
    EXPECT_EQ("settings", p.steps[0].strName);
    EXPECT_EQ("name", p.strAttribute);
}

// "a[0]" and "a" name the same step, so the shorter form is written. The second argument of
// FormatSteps is how many steps to write, counted from the first.
TEST(ToolPath, FormatWritesOccurrenceZeroWithoutBrackets) {
    const STagPath p = ParseTagPath("a[0]/b[2]/c");
    EXPECT_EQ("a", FormatStep(p.steps[0]));
    EXPECT_EQ("a/b[2]", FormatSteps(p, 2));
    EXPECT_EQ("a/b[2]/c", FormatSteps(p, 3));
}

TEST(ToolPath, MalformedPathsAreUsageErrors) {
    // An attribute may stand only once, at the very end and after at least one step, and an
    // occurrence must be a plain decimal number that closes its step.
    const char* const bad[] = {
        "",
        "/",
        "//a",
        "a/",
        "a//b",
        "[1]",
        "a[",
        "a[]",
        "a[x]",
        "a[-1]",
        "a[1]b",
        "a]",
        "a[1][2]",
        "@x",
        "a@",
        "a@b/c",
        "a@b@c",
        "a@b[1]",
        "a[4294967296]",
        "a[99999999999999999999]",
    };
    for (const char* psz : bad) {
        try {
            ParseTagPath(psz);
            ADD_FAILURE() << "accepted: '" << psz << "'";
        } catch (const CToolError& e) {
            EXPECT_EQ(kExitUsage, e.GetCode()) << psz;
        }
    }
}
