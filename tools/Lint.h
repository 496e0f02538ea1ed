// lint: what loads but may not mean what its writer meant, found in the text by the reader's
// own rules, each at its place.
#pragma once

#include <vector>

#include "Document.h"

namespace vorntool {

std::vector<SFinding> LintFindings(const CDocument& doc);

}  // namespace vorntool
