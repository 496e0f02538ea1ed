// The exported safe replacement of a file's bytes.
#include <vorntag/VornSave.h>

#include <cerrno>

// Placeholder until the save target exports its replacement.
int VornSaveFile(const char*, const void*, size_t, char* pszError, size_t nErrorSize) {
    if (pszError && nErrorSize) pszError[0] = '\0';
    errno = ENOSYS;
    return 0;
}
