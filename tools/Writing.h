// Writing a loaded (and perhaps edited) document back: the form kept or asked for, nothing
// written that loses content unless the user accepts it, the library's refusals placed.
#pragma once

#include <string>

#include "Args.h"
#include "Document.h"

namespace vorntool {

// Writes the document's tree to strTarget ("-": standard output) in the form the options ask
// for, else in the document's own. Throws CToolError: kExitMarkup when the output would lose
// content (each loss already said on standard error) and --lossy was not given, or when the
// library cannot write the tree; kExitFile when the file cannot be written.
void WriteDocument(const CDocument& doc, const SOptions& opt, const std::string& strTarget);

// Every loss, one line each on standard error: "would lose ..." or, when accepted, "dropped".
void ReportLosses(const CDocument& doc, const std::vector<SFinding>& losses, bool bAccepted);

// Throws CToolError(kExitMarkup) naming strWhat when the library would refuse to write an
// element of that name with that attribute (names and values in the system code page).
void CheckWritable(const std::string& strWhat, const std::string& strElement,
                   const std::string* pAttrName, const std::string* pAttrValue);

}  // namespace vorntool
