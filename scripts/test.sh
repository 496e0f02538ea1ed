#!/usr/bin/env bash
# Checks the formatting, then builds the library and runs every test, first in a normal build,
# then with AddressSanitizer and UndefinedBehaviorSanitizer; both runs include the replay of the
# fuzz corpus and the examples. Then the thread stress test alone under ThreadSanitizer, and a
# quick subset of the unit tests under valgrind's memcheck where valgrind is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

# Every C++ file as .clang-format has it: a difference fails the run before anything builds.
bash scripts/format.sh --check

jobs=$(nproc 2>/dev/null || echo 2)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

run_suite() {
  local dir=$1; shift
  echo "== configure $dir"
  cmake -S . -B "$dir" "${gen[@]}" -DVORNTAG_WERROR=ON "$@" >/dev/null
  echo "== build $dir"
  cmake --build "$dir" -j "$jobs"
  echo "== test $dir"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600)
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The sanitizer build prefers clang, whose UndefinedBehaviorSanitizer also checks the
# arguments of library calls (a null pointer passed to memcmp with a length of 0).
san_dir=build/sanitize
san_cxx=()
if command -v clang++ >/dev/null 2>&1; then
  san_dir=build/sanitize-clang
  san_cxx=(-DCMAKE_CXX_COMPILER=clang++)
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$san_dir" -DCMAKE_BUILD_TYPE=Debug -DVORNTAG_SANITIZE=ON "${san_cxx[@]}"

# ThreadSanitizer: the library's objects and the stress test only.
tsan=-fsanitize=thread
echo "== configure build/tsan"
cmake -S . -B build/tsan "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$tsan" \
  -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" \
  -DVORNTAG_BUILD_TOOLS=OFF -DVORNTAG_BUILD_FUZZ=OFF >/dev/null
echo "== build build/tsan (stress test)"
cmake --build build/tsan -j "$jobs" --target vorntag_stress
echo "== test build/tsan"
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/stress/vorntag_stress --seconds 10 --threads 8

# Memcheck of the unit tests that run quickly under valgrind (the deep-tree and large-input
# suites and the random property runs would take minutes there).
if command -v valgrind >/dev/null 2>&1; then
  echo "== valgrind memcheck (quick subset of the unit tests)"
  quick='Spine*:Platform*:CodeStr*:CodePage*:Tree*:Reader*:Writer*:BothKinds/Writer*:Robust*'
  slow='CodePageProperty.*:TreeCopyDeep.*:ReaderBuild.*:*WriterOutput.*:*WriterRoundTrip.*:RobustDepth.*'
  slow="$slow:*WriterUnwritableNames.*ExactlyWhen*:ReaderInputWindowLoad.*"
  timeout 600 valgrind -q --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --child-silent-after-fork=yes \
    --suppressions=scripts/valgrind.supp \
    build/test/tests/vorntag_tests --gtest_filter="$quick-$slow" --gtest_brief=1
else
  echo "== valgrind not found: memcheck stage skipped"
fi
echo "all tests passed"
