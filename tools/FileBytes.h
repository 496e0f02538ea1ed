// Reading a whole input file, with one clear message for each way it can fail.
#pragma once

#include <string>

namespace vorntool {

// Larger inputs are refused: the library's strings count their bytes in an int, and UTF-16
// input grows by half when it becomes UTF-8.
const size_t kMaxInputBytes = 256u * 1024 * 1024;

// The file's bytes ("-": standard input's); throws CToolError(kExitFile) naming the file.
std::string ReadFileBytes(const std::string& strPath);

// "PATH: what: reason" for an errno value.
std::string FileMessage(const std::string& strPath, const char* pszWhat, int nErrno);

}  // namespace vorntool
