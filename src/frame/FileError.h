// The text of a file error, shared by the file class and the safe file replacement so that
// every file error reads alike: "operation: path: reason".
#pragma once

#include <vorntag/VornString.h>

namespace vorn {

CString DescribeFileError(const char* pszWhat, const CString& strPath, int nErrno);

}  // namespace vorn
