#!/usr/bin/env bash
# usage: run_client_test.sh BUILD_DIR CONSUMER_SRC WORK_DIR
set -euo pipefail
build=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libvorntag.so' | head -n 1)")

# The client is built with the sanitizers so that a leak in the library's objects fails it.
san="-fsanitize=address,undefined -fno-sanitize-recover=all"

# pkg-config leaves the language standard and the run-time search path to the client.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig
flags="$(pkg-config --cflags --libs vorntag)"
if grep -Eq -- '-std=|rpath' <<<"$flags"; then
  echo "pkg-config forces a standard or an rpath on its clients: $flags" >&2
  exit 1
fi
# A C++20 client: the client checks that it was compiled as C++20, which a -std=c++17 of the
# package behind the client's own flag would undo.
"${CXX:-c++}" -std=c++20 -DVORNTAG_CLIENT_CPLUSPLUS=202002L $san -o "$work/client_pc" \
  "$src/client.cpp" $flags
if readelf -d "$work/client_pc" | grep -Eq 'RPATH|RUNPATH'; then
  echo "the pkg-config client was linked with an rpath" >&2
  exit 1
fi
LD_LIBRARY_PATH=$libdir "$work/client_pc"

# The CMake package states C++17 as a minimum on its target, and the client sets no standard.
targets=$(find "$prefix" -name 'VornTagTargets.cmake' | head -n 1)
grep -q 'INTERFACE_COMPILE_FEATURES "cxx_std_17"' "$targets" ||
  { echo "the exported target does not ask for C++17" >&2; exit 1; }
cmake -S "$src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/client"

# Only the public API is exported: no internal helper namespace in the dynamic symbol table.
lib=$(find "$prefix" -name 'libvorntag.so.*' -type f | head -n 1)
if nm -D --defined-only "$lib" | c++filt | grep -E ' vorn::|CVornTagTree|CVornItemIndex'; then
  echo "internal symbols are exported" >&2
  exit 1
fi
readelf -d "$lib" | grep -q 'SONAME.*libvorntag.so.2' || { echo "no versioned SONAME" >&2; exit 1; }

# The exported names are the binary interface: any change to them must be deliberate and
# recorded in exported_symbols.txt (additions only within a major version).
here=$(cd "$(dirname "$0")" && pwd)
if ! diff -u "$here/exported_symbols.txt" <(bash "$here/../../scripts/exported-symbols.sh" "$lib"); then
  echo "the exported names differ from tests/client/exported_symbols.txt (- recorded, + built);" >&2
  echo "if the change is meant, regenerate it with scripts/exported-symbols.sh" >&2
  exit 1
fi
echo "client ok"
