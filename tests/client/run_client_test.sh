#!/usr/bin/env bash
# usage: run_client_test.sh BUILD_DIR CONSUMER_SRC WORK_DIR
set -euo pipefail
build=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# The client is built with the sanitizers so that a leak in the library's objects fails it.
san="-fsanitize=address,undefined -fno-sanitize-recover=all"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig
"${CXX:-c++}" $san -o "$work/client_pc" "$src/client.cpp" $(pkg-config --cflags --libs vorntag)
"$work/client_pc"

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
readelf -d "$lib" | grep -q 'SONAME.*libvorntag.so.1' || { echo "no versioned SONAME" >&2; exit 1; }
echo "client ok"
