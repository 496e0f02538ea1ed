// Walking a path step by step, with a message that tells which step found nothing.
#include "PathLookup.h"

#include "TextConv.h"
#include "ToolError.h"

namespace vorntool {

namespace {

// Only 1 takes the singular: 1 "window" element, 2 "window" elements.
std::string Plural(unsigned int n, const std::string& strName) {
    return std::to_string(n) + " \"" + strName + "\" element" + (n == 1 ? "" : "s");
}

// parent is the last node that was reached and nStep the index, from 0, of the step that failed in
// it. FormatSteps with nStep therefore prints just the steps that worked, while the message
// numbers steps from 1.
[[noreturn]] void StepFailed(CVornTag1& parent, const STagPath& path, size_t nStep,
                             const std::string& strPathText, const std::string& strSystemName) {
    const STagStep& step = path.steps[nStep];
    const std::string strWhere =
        nStep == 0 ? "the document" : "\"" + FormatSteps(path, nStep) + "\"";
    // An empty name means the conversion to the system code page failed, and then the count is 0
    // without asking the library.
    const unsigned int nHave =
        strSystemName.empty() ? 0 : parent.GetItemMapArrayCount(strSystemName.c_str());
    std::string strWhy = nHave == 0 ? strWhere + " has no \"" + step.strName + "\" element"
                                    : strWhere + " has " + Plural(nHave, step.strName);
    // In a document whose settings hold two windows, "settings/window[5]" gives: step 2
    // "window[5]" selects nothing: "settings" has 2 "window" elements.
    throw CToolError(kExitMarkup, strPathText + ": step " + std::to_string(nStep + 1) + " \"" +
                                      FormatStep(step) + "\" selects nothing: " + strWhy);
}

}  // namespace

// Goes down one child per step and returns plain pointers into the tree, so the selection is
// usable only as long as those nodes exist.
SSelection SelectPath(CVornTag1& root, const STagPath& path, const std::string& strPathText,
                      bool bAttributeMayBeMissing) {
    SSelection sel;
    CVornTag1* pNode = &root;
    for (size_t i = 0; i < path.steps.size(); ++i) {
        const STagStep& step = path.steps[i];
        std::string strName;
        // A name the code page cannot hold is the name of no element.
        const bool bHeld = FromUtf8(step.strName, strName);
        CVornTag1* pChild = bHeld ? pNode->Item(strName.c_str(), step.nOccurrence) : nullptr;
        if (!pChild) StepFailed(*pNode, path, i, strPathText, bHeld ? strName : std::string());
        // Overwritten at each step, so after the loop these fields describe the last one; for a
        // path of one step the parent is the root.
        sel.pParent = pNode;
        sel.strName = strName;
        sel.nOccurrence = step.nOccurrence;
        pNode = pChild;
    }
    sel.pNode = pNode;
    if (!path.bAttribute) return sel;
    sel.bAttribute = true;
    const bool bHeld = FromUtf8(path.strAttribute, sel.strAttribute);
    // Leave to miss an attribute does not cover a name that the code page cannot hold; that still
    // throws below.
    if (bHeld && bAttributeMayBeMissing) return sel;
    if (!bHeld || pNode->GetAttrIndex(sel.strAttribute.c_str()) < 0)
        throw CToolError(kExitMarkup, strPathText + ": \"" + FormatSteps(path, path.steps.size()) +
                                          "\" has no attribute \"" + path.strAttribute + "\"");
    return sel;
}

}  // namespace vorntool
