// One English line for each code of the library, with the name its message ends with.
#include <gtest/gtest.h>

#include <vorntag/VornTag.h>

#include "Messages.h"
#include "TreeHandle.h"

using namespace vorntool;

// Provokes the library's load and write errors and checks the English line the tool makes from
// each. The tree keeps the last error, so the failing call has to come first and the message
// functions then read the code and text from the tree. Both tests switch the process-wide code
// page to UTF-8, so that names and library messages compare equal to the literals here, and set
// CP932 again at the end.
TEST(ToolMessages, EveryLoadErrorCodeHasItsEnglishLine) {
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    std::string strDeep;
    // One level more than the 1,000 allowed. None of the elements is closed either, but the depth
    // error is the one reported.
    for (int i = 0; i < 1001; ++i) strDeep += "<e>";
    const struct {
        std::string text;
        const char* pszCode;
        const char* pszEnglish;
    } cases[] = {
        {" ", "ETAG010", "there is no tag in the text"},
        {"<a", "ETAG020", "a \"<\" has no \">\" after it"},
        {"<a><b></b>", "ETAG030", "element \"a\" is not closed"},
        {"<設定></b>", "ETAG040", "closing tag does not match the open element \"設定\""},
        {"</b>", "ETAG040", "closing tag where no element is open"},
        {"x<a/>", "ETAG050", "text before the first tag"},
        {"<a/>x", "ETAG060", "text after the last tag"},
        {strDeep, "ETAG070", "elements nested more than 1,000 deep (inside \"e\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCode);
        CTreeHandle tree;
        tree->SetStrType(VORNTAG_STRTYPE_UTF8);
        // Zero is the library's failure result, so each text must be refused before its code is
        // read.
        ASSERT_EQ(0, tree->SetTagString(c.text.c_str()));
        EXPECT_STREQ(c.pszCode, tree->GetVornErrorCode());
        EXPECT_EQ(c.pszEnglish, EnglishFor(*tree));
        const std::string strLine = LoadErrorMessage("f.tag", *tree);
        EXPECT_EQ(0u, strLine.find("f.tag:")) << strLine;
        // The line joins the code, the English text and the library's own message in parentheses,
        // so the original wording is kept.
        EXPECT_NE(std::string::npos, strLine.find(std::string(c.pszCode) + " " + c.pszEnglish +
                                                  " (" + tree->GetVornErrorMessage() + ")"))
            << strLine;
    }
    VornSetSystemCodePage("CP932");
}

TEST(ToolMessages, RefusalsOfTheWriterAreNamed) {
    ASSERT_EQ(1, VornSetSystemCodePage("UTF-8"));
    CTreeHandle tree;
    // The value holds double quotes. Adding it succeeds; the refusal comes only when GetTagString
    // writes the tree.
    tree->AddItem("a", VORNTAG_TAGMODE_TAG)->AddAttr("x", "say \"hi\"");
    CString strText;
    ASSERT_EQ(0, tree->GetTagString(strText));
    EXPECT_EQ(ERefusal::AttributeValue, RefusalOf(*tree));
    EXPECT_EQ("x", RawNameInMessage(*tree));
    EXPECT_EQ(
        "attribute \"x\" has a value that cannot be written (it holds '\"' or '>') "
        "(属性値に出力できない文字があります。属性名 = x)",
        RecordText(*tree));
    VornSetSystemCodePage("CP932");
}
