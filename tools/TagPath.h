// Paths that select an element or an attribute: name[occurrence]/name[occurrence]/...
// with @attribute after the last step; an occurrence left out is 0.
#pragma once

#include <string>
#include <vector>

namespace vorntool {

struct STagStep {
    std::string strName;  // as written on the command line (UTF-8)
    unsigned int nOccurrence = 0;
};

struct STagPath {
    std::vector<STagStep> steps;  // never empty
    bool bAttribute = false;
    std::string strAttribute;
};

// A leading "/" is allowed. Throws CToolError(kExitUsage) naming what is wrong with the text.
STagPath ParseTagPath(const std::string& strText);

// "name" for occurrence 0, else "name[n]".
std::string FormatStep(const STagStep& step);
// The first nSteps steps joined with "/".
std::string FormatSteps(const STagPath& path, size_t nSteps);

}  // namespace vorntool
