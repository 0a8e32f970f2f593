#!/usr/bin/env bash
# Runs the whole test suite: a Release build and the GoogleTest suite, the same again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the thread tests under ThreadSanitizer, and
# bounded fuzz runs of the state-chunk readers. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
hux_require_packages "${HUX_BUILD_PACKAGES[@]}" "${HUX_TEST_PACKAGES[@]}"
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs ctest over a build folder and adds its test count to the total.
passed=0
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j"$jobs" | tee "$log"
  local n
  n=$(sed -n 's/.* tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${n:-0}))
}

echo "== Release build and tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/test -j"$jobs"
run_ctest build/test

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUX_SANITIZE=ON -DHUX_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build/asan
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== ThreadSanitizer"
scripts/tsan.sh

echo "== Fuzzing"
scripts/fuzz.sh

echo "run-tests: $passed passed, 0 failed"
