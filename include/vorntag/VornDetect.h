// Finding the string type (encoding) that a tag text or file is in.
#pragma once

#include <stddef.h>

#include <vorntag/VornExport.h>
#include <vorntag/VornTagTypes.h>

extern "C" {

// 3 for UTF-16 (a byte-order mark of either order, or zero bytes around "<"), 2 for a UTF-8
// mark or well-formed UTF-8 holding a non-ASCII sequence, else 1; a leading encoding="..."
// decides between 1 and 2 where the bytes cannot.
VORNTAG_API VORNTAG_STRTYPE VornDetectStrType(const void* pBytes, size_t nBytes);

// The string type of a file, judged from at most its first 64 KiB: 1 and *pType set on
// success, 0 (with *pType unchanged) when the file cannot be read.
VORNTAG_API int VornDetectFileStrType(const char* pszPath, VORNTAG_STRTYPE* pType);

}  // extern "C"
