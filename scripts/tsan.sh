#!/usr/bin/env bash
# Builds the thread test and the deliverables it loads with ThreadSanitizer (build/tsan) and
# runs it, one test case per process: deliverables loaded one after another at the same
# address would otherwise confuse the sanitizer's symbols and history. Any report that
# tests/threads/tsan.supp does not name fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUX_TSAN=ON -DHUX_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan --target thread_test -j"$jobs"

test_bin=build/tsan/tests/threads/thread_test
# exitcode: a report makes the process exit non-zero even when every test passed.
# history_size=7: each thread's last 4M accesses (the default keeps 128K). A report whose
# earlier access has left the history has no stack for that side, so a suppression naming
# the function on that side cannot match; on a slow machine the main thread easily makes
# 128K accesses (state loads and saves, an activation at another rate) before the audio
# thread reads what it wrote.
export TSAN_OPTIONS="suppressions=$PWD/tests/threads/tsan.supp exitcode=66 second_deadlock_stack=1 history_size=7 ${TSAN_OPTIONS:-}"

# Kernels with more address randomisation than this sanitizer runtime expects make it stop
# at start ("unexpected memory mapping"); without randomisation it runs.
runner=()
if ! "$test_bin" --gtest_list_tests >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi

# "Suite." lines, then "  Case  # GetParam() = ..." lines.
mapfile -t cases < <("${runner[@]}" "$test_bin" --gtest_list_tests | awk '/^[^ ]/ && /\.$/ {suite=$1} /^  / {print suite $1}')
[ ${#cases[@]} -gt 0 ] || { echo "tsan.sh: no test cases listed"; exit 1; }

failed=()
for c in "${cases[@]}"; do
  if ! "${runner[@]}" "$test_bin" --gtest_filter="$c" --gtest_brief=1; then
    failed+=("$c")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tsan.sh: ${#failed[@]} of ${#cases[@]} cases failed or had reports:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "tsan.sh: ${#cases[@]} cases, no reports"
