// The version of the library as built, for programs that need the one they run with.
#include <vorntag/VornVersion.h>

extern "C" int VornTagVersion(void) {
    return VORNTAG_VERSION;
}
