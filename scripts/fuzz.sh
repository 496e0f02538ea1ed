#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer (clang, with ASan and UBSan) for SECONDS each
# (default 60), starting from the seed corpus in fuzz/corpus/. New inputs collect in
# build/fuzz/corpus/<target>/, crashes in build/fuzz/artifacts/. FUZZ_PARALLEL=1 runs the
# targets at the same time, one core each; FUZZ_BUILD_DIR chooses another build folder.
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load_string read_file round_trip edit)

dir=${FUZZ_BUILD_DIR:-build/fuzz}
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi
cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNTAG_LIBFUZZER=ON -DVORNTAG_BUILD_TESTS=OFF -DVORNTAG_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" \
  $(printf -- '--target vorntag_fuzz_%s ' "${targets[@]}")
mkdir -p "$dir/artifacts" "$dir/logs"

run_target() {
  local t=$1
  mkdir -p "$dir/corpus/$t"
  # The first folder receives what libFuzzer finds; the seeds stay as they are.
  "$dir/fuzz/vorntag_fuzz_$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -dict=fuzz/tag.dict -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$t-" "$dir/corpus/$t" "fuzz/corpus/$t" \
    >"$dir/logs/$t.log" 2>&1
}

summary() {
  local t=$1 rc=$2 log="$dir/logs/$t.log"
  local execs per_sec units
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  per_sec=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$dir/corpus/$t" "fuzz/corpus/$t" -type f | wc -l)
  printf '%-12s exit %s, %s runs, %s exec/s, corpus %s files (log %s)\n' \
    "$t" "$rc" "${execs:-?}" "${per_sec:-?}" "$units" "$log"
}

declare -A rcs=()
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  declare -A pids=()
  for t in "${targets[@]}"; do run_target "$t" & pids[$t]=$!; done
  for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then rcs[$t]=0; else rcs[$t]=$?; fi
  done
else
  for t in "${targets[@]}"; do
    echo "== fuzz $t for ${secs}s"
    if run_target "$t"; then rcs[$t]=0; else rcs[$t]=$?; fi
  done
fi

failed=0
for t in "${targets[@]}"; do
  summary "$t" "${rcs[$t]}"
  [ "${rcs[$t]}" = 0 ] || failed=1
done
if [ $failed -ne 0 ]; then
  echo "fuzz.sh: a target failed; see the logs and $dir/artifacts/" >&2
  exit 1
fi
