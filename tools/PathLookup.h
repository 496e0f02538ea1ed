// Finding what a path selects in a loaded tree.
#pragma once

#include <string>

#include <vorntag/VornTag.h>

#include "TagPath.h"

namespace vorntool {

struct SSelection {
    CVornTag1* pParent = nullptr;  // holds pNode
    CVornTag1* pNode = nullptr;    // the element the steps select
    std::string strName;           // pNode's name in the system code page
    unsigned int nOccurrence = 0;
    bool bAttribute = false;
    std::string strAttribute;  // in the system code page
};

// What the path selects under root. Throws CToolError(kExitMarkup) naming the step that
// selects nothing, or the attribute the element does not have (unless bAttributeMayBeMissing).
SSelection SelectPath(CVornTag1& root, const STagPath& path, const std::string& strPathText,
                      bool bAttributeMayBeMissing = false);

}  // namespace vorntool
