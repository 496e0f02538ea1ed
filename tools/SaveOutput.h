// Writing a tree out through the library's Write so that a failure never leaves a partial
// file: an existing file is replaced by the library only when all was written; a new file is
// written under a temporary name beside it and renamed into place; standard output gets a
// copy of a finished temporary file.
#pragma once

#include <string>

#include <vorntag/VornTag.h>

namespace vorntool {

// Writes the tree in its string type and line ends. An empty path means standard output.
// Throws CToolError: kExitMarkup when the library refuses the content, kExitFile when the
// file cannot be written.
void SaveTree(CVornTag1& root, const std::string& strPath);

}  // namespace vorntool
