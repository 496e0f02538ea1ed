// Parsing of element and attribute paths.
#include "TagPath.h"

#include <climits>

#include "ToolError.h"

namespace vorntool {

namespace {

// Characters that the path syntax uses and that no name in a path may hold.
const char kReserved[] = "/[]@";

// Never returns, so callers go on without an else, knowing that their check held. strText is the
// path as the user typed it, not the piece being parsed.
[[noreturn]] void Bad(const std::string& strText, const std::string& strWhy) {
    throw CToolError(kExitUsage, "bad path '" + strText + "': " + strWhy);
}

unsigned int ParseOccurrence(const std::string& strText, const std::string& strDigits) {
    if (strDigits.empty()) Bad(strText, "empty occurrence '[]'");
    unsigned long long n = 0;
    for (char ch : strDigits) {
        if (ch < '0' || ch > '9') Bad(strText, "occurrence '" + strDigits + "' is not a number");
        // Leading zeros do no harm: "007" is 7.
        n = n * 10 + static_cast<unsigned>(ch - '0');
        // Checked after every digit, so n is at most UINT_MAX before the next multiplication and
        // cannot overflow the wider type. With a 32-bit unsigned int, 4294967295 passes and
        // 4294967296 does not.
        if (n > UINT_MAX) Bad(strText, "occurrence '" + strDigits + "' is too large");
    }
    return static_cast<unsigned int>(n);
}

// Splits at the first "[". In "window[1]" the name is the first 6 characters, "]" is at 8, the
// last position, and "1" between them is the occurrence.
STagStep ParseStep(const std::string& strText, const std::string& strStep) {
    STagStep step;
    const size_t nOpen = strStep.find('[');
    step.strName = strStep.substr(0, nOpen);
    if (step.strName.empty()) Bad(strText, "a step has no name");
    // ParseTagPath has already cut at "/" and "@", and the name ends before any "[", so "]" is the
    // only reserved character that can turn up here.
    if (step.strName.find_first_of(kReserved) != std::string::npos)
        Bad(strText, "stray ']' in '" + strStep + "'");
    if (nOpen == std::string::npos) return step;
    const size_t nClose = strStep.find(']', nOpen);
    if (nClose == std::string::npos) Bad(strText, "'[' without ']' in '" + strStep + "'");
    // Refuses "a[1]b" as well as a second index, as in "a[1][2]".
    if (nClose + 1 != strStep.size()) Bad(strText, "text after ']' in '" + strStep + "'");
    step.nOccurrence = ParseOccurrence(strText, strStep.substr(nOpen + 1, nClose - nOpen - 1));
    return step;
}

}  // namespace

STagPath ParseTagPath(const std::string& strWhole) {
    if (strWhole.empty()) Bad(strWhole, "it is empty");
    // People type paths as they know them from file systems and XPath: from the root.
    const std::string strText = strWhole[0] == '/' ? strWhole.substr(1) : strWhole;
    // Only one leading slash was dropped, so "//a" gets past this check and fails in the loop as
    // an empty step.
    if (strText.empty()) Bad(strWhole, "'/' alone selects no element");
    STagPath path;
    std::string strElements = strText;
    // The cut is at the first "@". In "a@b@c" or "a@b/c" the attribute part still holds a reserved
    // character, and the check below refuses it.
    const size_t nAt = strText.find('@');
    if (nAt != std::string::npos) {
        path.bAttribute = true;
        path.strAttribute = strText.substr(nAt + 1);
        strElements = strText.substr(0, nAt);
        if (path.strAttribute.empty()) Bad(strWhole, "no attribute name after '@'");
        if (path.strAttribute.find_first_of(kReserved) != std::string::npos)
            Bad(strWhole, "'@attribute' must end the path");
        if (strElements.empty()) Bad(strWhole, "an attribute needs an element before the '@'");
    }
    size_t nStart = 0;
    for (;;) {
        const size_t nSlash = strElements.find('/', nStart);
        // Without a further slash the length is huge and substr stops at the end of the text. A
        // trailing slash, as in "a/", leaves an empty last step, which is refused.
        const std::string strStep = strElements.substr(nStart, nSlash - nStart);
        if (strStep.empty()) Bad(strWhole, "empty step");
        path.steps.push_back(ParseStep(strWhole, strStep));
        // The exit comes after the push, so a returned path has at least one step.
        if (nSlash == std::string::npos) break;
        nStart = nSlash + 1;
    }
    return path;
}

std::string FormatStep(const STagStep& step) {
    // "window[0]" and "window" select the same element, and both are printed as "window".
    if (step.nOccurrence == 0) return step.strName;
    return step.strName + "[" + std::to_string(step.nOccurrence) + "]";
}

std::string FormatSteps(const STagPath& path, size_t nSteps) {
    std::string s;
    // A count beyond the path's length gives the whole path, and 0 gives "".
    for (size_t i = 0; i < nSteps && i < path.steps.size(); ++i) {
        if (i) s += '/';
        s += FormatStep(path.steps[i]);
    }
    return s;
}

}  // namespace vorntool
