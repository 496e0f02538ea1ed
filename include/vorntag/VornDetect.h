// Finding the string type (encoding) that a tag text or file is in.
#pragma once

#include <stddef.h>

#include <vorntag/VornExport.h>
#include <vorntag/VornTagTypes.h>

extern "C" {

// 3 for UTF-16 (a byte-order mark of either order, or no mark and "<" with its zero byte as
// the first unit but blanks); 2 for a UTF-8 mark or well-formed UTF-8 holding a non-ASCII
// sequence; else 1. An encoding="..." in a leading <?...?> decides where the bytes fit the
// encoding it names: UTF-8 gives 2, Shift_JIS, CP932 or another 8-bit code page iconv knows 1.
VORNTAG_API VORNTAG_STRTYPE VornDetectStrType(const void* pBytes, size_t nBytes);

// The string type of a file, judged from at most its first 64 KiB (a character cut there is
// not ill-formed): 1 and *pType set, or 0 (*pType unchanged) when it cannot be read.
VORNTAG_API int VornDetectFileStrType(const char* pszPath, VORNTAG_STRTYPE* pType);

}  // extern "C"
