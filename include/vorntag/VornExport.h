// Symbol visibility: the library is built with hidden visibility, so only what carries
// VORNTAG_API is part of its binary interface.
#pragma once

#define VORNTAG_API __attribute__((visibility("default")))
// Members of an exported class that stay inside the library.
#define VORNTAG_LOCAL __attribute__((visibility("hidden")))
