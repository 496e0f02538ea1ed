#!/usr/bin/env bash
# Builds the vorntag tool (and the library under it) if needed and runs it with the given
# arguments; with none it shows what the library does on its built-in sample.
# usage: scripts/run.sh [vorntag arguments...]
# File arguments are taken relative to the folder it is run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/run
log=$build.log

# Everything but the tool's own output goes to standard error, so that the output can be
# piped and compared as that of the tool itself.
bash "$root/scripts/setup-deps.sh" >&2

if [ ! -f "$build/CMakeCache.txt" ]; then
  gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  mkdir -p "$root/build"
  if ! cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORNTAG_BUILD_TESTS=OFF >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: configuring failed (log: $log)" >&2
    exit 3
  fi
fi
if ! cmake --build "$build" --target vorntag_cli -j "$(nproc 2>/dev/null || echo 2)" \
    >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: building failed (log: $log)" >&2
  exit 3
fi
exec "$build/tools/vorntag" "$@"
