// The edits of set, add, rm and edit, applied to a loaded document's tree. Each throws
// CToolError (kExitUsage for a malformed operand, kExitMarkup for a path that selects nothing
// or an edit that cannot be made) and leaves the file alone: writing comes after all edits.
#pragma once

#include <string>
#include <vector>

#include "Args.h"
#include "Document.h"

namespace vorntool {

// set PATH VALUE [--create]
void EditSet(const CDocument& doc, const std::string& strPath, const std::string& strValue,
             bool bCreate);

// add PATH NAME [VALUE] [--attr NAME=VALUE]... [--at N]; PATH "/" is the document.
void EditAdd(const CDocument& doc, const SOptions& opt, bool bLossy);

// rm PATH
void EditRm(const CDocument& doc, const std::string& strPath);

// One edit given as its parsed command line (the FILE operand left out).
void ApplyEdit(const CDocument& doc, const SOptions& step, bool bLossy);

// The words of an -e EDIT, split as a POSIX shell splits them (blanks; '...' literal; "..."
// with \" and \\; \ before any other character outside quotes).
std::vector<std::string> SplitWords(const std::string& strEdit);

}  // namespace vorntool
