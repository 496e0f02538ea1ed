// Replacing a file's content safely, the way Write does, for bytes a caller made itself.
#pragma once

#include <stddef.h>

#include <vorntag/VornExport.h>

extern "C" {

// Saves nBytes to pszPath as Write saves a tree, so that no partial or wrong file is ever left
// behind (a replaced file keeps its mode, owner and extended attributes; /dev/stdout, pipes and
// devices are written directly): 1 on success; 0 on failure with errno set to the system's
// reason, the old file (if any) unchanged, and, when pszError is not null, "op: path: reason"
// naming pszPath written there (cut to fit nErrorSize bytes, always terminated).
VORNTAG_API int VornSaveFile(const char* pszPath, const void* pBytes, size_t nBytes, char* pszError,
                             size_t nErrorSize);

}  // extern "C"
