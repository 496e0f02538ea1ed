// Detection of the string type of a text or a file.
#include <vorntag/VornDetect.h>

// Placeholder until detection is built: everything counts as the system code page.
VORNTAG_STRTYPE VornDetectStrType(const void*, size_t) { return VORNTAG_STRTYPE_MBCS; }

int VornDetectFileStrType(const char*, VORNTAG_STRTYPE*) { return 0; }
