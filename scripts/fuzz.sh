#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz (AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage over the framework and the effects), seeds their
# corpus with saved state chunks and runs each for a bounded time (HUX_FUZZ_SECONDS, default
# 45). Exits non-zero when a target crashes; the input that did it is left in
# build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
hux_require_packages "${HUX_BUILD_PACKAGES[@]}" "${HUX_TEST_PACKAGES[@]}"
seconds=${HUX_FUZZ_SECONDS:-45}
jobs=$(nproc)
build=build/fuzz
effects=(Reverb Erosion)

# A folder configured with another compiler is started afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUX_FUZZ=ON -DHUX_SANITIZE=ON \
  -DHUX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
build_targets=(hux_fuzz_chunk)
for e in "${effects[@]}"; do build_targets+=("hux_fuzz_state_$e" "hux_fuzz_seeds_$e"); done
cmake --build "$build" -j"$jobs" --target "${build_targets[@]}"

corpus=$build/corpus
mkdir -p "$build/crashes"
seed_dirs=()
for e in "${effects[@]}"; do
  mkdir -p "$corpus/seeds_$e"
  "$build/tests/fuzz/hux_fuzz_seeds_$e" "$corpus/seeds_$e" >/dev/null
  seed_dirs+=("$corpus/seeds_$e")
done

status=0
# run <name> <program> <seed folders...>
run() {
  local name=$1 program=$2
  shift 2
  echo "== fuzz $name for ${seconds}s"
  mkdir -p "$corpus/$name"
  # Standard output closed: the erosion prints a line for every older program it converts.
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -close_fd_mask=1 \
      -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 "$corpus/$name" "$@" \
      >"$build/fuzz_$name.log" 2>&1; then
    echo "fuzz $name: FAILED (see $build/fuzz_$name.log and $build/crashes/)"
    tail -n 60 "$build/fuzz_$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true
    echo "fuzz $name: no crash"
  fi
}

run chunk "$build/tests/fuzz/hux_fuzz_chunk" "${seed_dirs[@]}"
for e in "${effects[@]}"; do
  run "state_$e" "$build/tests/fuzz/hux_fuzz_state_$e" "$corpus/seeds_$e"
done
exit $status
