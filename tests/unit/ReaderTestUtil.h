// Helpers of the reader tests: a tree as one line of text, and error-record checks.
#pragma once

#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

#include "TestTree.h"
#include "frame/CodePage.h"

namespace readertest {

// A UTF-8 literal in the system code page in force, as the library stores its messages.
inline std::string Mb(const char* pszUtf8) {
    return vorn::Utf8ToSystem(pszUtf8).Str();
}

// The children of node, in order: name, "?" for a declaration, "(name=value,...)" for the
// attributes, "='value'" when there is a value, "{...}" for the children.
inline std::string Dump(CVornTag1* node) {
    std::string out;
    for (unsigned int i = 0; i < node->GetItemCount(); ++i) {
        CVornTag1* child = node->Item(i);
        if (i) out += ' ';
        out += node->GetItemName(i).Str();
        if (child->GetTagMode() == VORNTAG_TAGMODE_DECL) out += '?';
        if (child->GetAttrCount() > 0) {
            out += '(';
            for (int j = 0; j < child->GetAttrCount(); ++j) {
                CString name, value;
                child->GetAttr(j, name, value);
                out += (j ? "," : "") + name.Str() + "=" + value.Str();
            }
            out += ')';
        }
        CString value = node->GetItemValue(i);
        if (!value.IsEmpty()) out += "='" + value.Str() + "'";
        if (child->GetItemCount()) out += "{" + Dump(child) + "}";
    }
    return out;
}

// The record of a failure: source, code ("" for none) and message (system code page).
inline ::testing::AssertionResult HasError(CVornTag1* tree, const char* pszCode,
                                           const std::string& strMessage) {
    if (!tree->HasVornError()) return ::testing::AssertionFailure() << "no error recorded";
    if (std::string(tree->GetVornErrorSource()) != "VornTAG")
        return ::testing::AssertionFailure() << "source " << tree->GetVornErrorSource();
    if (std::string(tree->GetVornErrorCode()) != pszCode)
        return ::testing::AssertionFailure() << "code " << tree->GetVornErrorCode();
    if (tree->GetVornErrorMessage() != strMessage)
        return ::testing::AssertionFailure() << "message " << tree->GetVornErrorMessage();
    if (tree->GetVornErrorLine() <= 0 || std::string(tree->GetVornErrorFile()).empty() ||
        std::string(tree->GetVornErrorFile()).find('/') != std::string::npos)
        return ::testing::AssertionFailure()
               << "place " << tree->GetVornErrorFile() << ":" << tree->GetVornErrorLine();
    return ::testing::AssertionSuccess();
}

// Sets the system code page for one scope and puts the default back.
class CodePageScope {
  public:
    explicit CodePageScope(const char* pszName) { EXPECT_EQ(1, VornSetSystemCodePage(pszName)); }
    ~CodePageScope() { VornSetSystemCodePage("CP932"); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;
};

}  // namespace readertest
