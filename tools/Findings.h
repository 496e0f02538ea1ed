// What a write would lose, and what lint reports: one finding at one place of the input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorntool {

struct SFinding {
    size_t nOffset;       // into the document's text
    std::string strWhat;  // a noun phrase in UTF-8: "text beside child elements: \"...\""
};

void SortFindings(std::vector<SFinding>& findings);

// A piece of the text (Shift-JIS or UTF-8) for a message: in UTF-8, trimmed, cut to a readable
// length, quoted.
std::string Excerpt(const std::string& strText, bool bSjis);

}  // namespace vorntool
