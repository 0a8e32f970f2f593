#!/usr/bin/env bash
# Runs the whole test suite: a release build, then the same tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
hux_require_packages "${HUX_BUILD_PACKAGES[@]}" "${HUX_TEST_PACKAGES[@]}"
jobs=$(nproc)

echo "== release build and tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUX_SANITIZE=ON -DHUX_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

# Thread tests under ThreadSanitizer, and the bounded fuzz runs.
for step in scripts/tsan.sh scripts/fuzz.sh; do
  if [ -x "$step" ]; then
    echo "== $step"
    "$step"
  fi
done
