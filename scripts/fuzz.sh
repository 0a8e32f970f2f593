#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz (AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage over the framework and the effect), seeds their corpus
# with saved state chunks and runs each for a bounded time (HUX_FUZZ_SECONDS, default 60).
# Exits non-zero when a target crashes; the input that did it is left in build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
hux_require_packages "${HUX_BUILD_PACKAGES[@]}" "${HUX_TEST_PACKAGES[@]}"
seconds=${HUX_FUZZ_SECONDS:-60}
jobs=$(nproc)
build=build/fuzz
targets=(chunk state)

# A folder configured with another compiler is started afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUX_FUZZ=ON -DHUX_SANITIZE=ON \
  -DHUX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j"$jobs" --target hux_fuzz_seeds $(printf 'hux_fuzz_%s ' "${targets[@]}")

corpus=$build/corpus
mkdir -p "$corpus/seeds" "$build/crashes"
"$build/tests/fuzz/hux_fuzz_seeds" "$corpus/seeds"

status=0
for t in "${targets[@]}"; do
  echo "== fuzz $t for ${seconds}s"
  mkdir -p "$corpus/$t"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/tests/fuzz/hux_fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$build/crashes/$t-" -print_final_stats=1 "$corpus/$t" "$corpus/seeds" \
      >"$build/fuzz_$t.log" 2>&1; then
    echo "fuzz $t: FAILED (see $build/fuzz_$t.log and $build/crashes/)"
    tail -n 60 "$build/fuzz_$t.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz_$t.log" || true
    echo "fuzz $t: no crash"
  fi
done
exit $status
