#!/usr/bin/env bash
# Prints the binary interface of a built libvorntag.so: its exported names (mangled), sorted.
# Weak instantiations of the standard library and the sanitizers' own names are left out, so
# the list is the same for g++ and clang builds.
#   scripts/exported-symbols.sh LIB                 print the list
#   scripts/exported-symbols.sh LIB > tests/client/exported_symbols.txt   record a deliberate change
set -euo pipefail
lib=${1:?usage: exported-symbols.sh path/to/libvorntag.so}
nm -D --defined-only "$lib" | awk '$2 != "W" { print $3 }' |
  grep -Ev '^(_ZTI[FPK]|_ZTS[FPK]|_ZNSt|_ZNKSt|_ZSt|_ZTISt|_ZTSSt|_ZN9__gnu_cxx|_ZTIN9__gnu|_ZTSN9__gnu|__asan|__ubsan|__sanitizer|__lsan)' |
  LC_ALL=C sort
