// Memory the library keeps for reuse is the heap's no more in AddressSanitizer's eyes: it is
// poisoned while kept, so that a use after its owner let it go is still reported.
// VORN_ASAN is defined in an AddressSanitizer build.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VORN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ASAN 1
#endif
#endif

#ifdef VORN_ASAN
#include <sanitizer/asan_interface.h>
#define VORN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VORN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VORN_POISON(p, n) static_cast<void>(0)
#define VORN_UNPOISON(p, n) static_cast<void>(0)
#endif
