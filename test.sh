#!/usr/bin/env bash
# Builds everything and runs every test: the Release build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then a short fuzzing run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh"
jobs=$(nproc)
passed=0
failed=0

# The tests that drive a real terminal (tmux) or a real X server (Xvfb): they
# depend on servers outside the program, on a shared machine, so a failing one
# is run again (up to three times in all) before it counts as failed.
real='^(Terminal|WindowTest|RealTerminal|RealWindow)\.'

# Runs ctest in a build folder (ARGS... added) and adds its counts to the totals.
run_tests() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log" || status=$?
  local total fails
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  fails=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  rm -f "$log"
  passed=$((passed + ${total:-0} - ${fails:-0}))
  failed=$((failed + ${fails:-0}))
  return $status
}

cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=Release
cmake --build "$here/build-test" -j"$jobs"
run_tests "$here/build-test" -E "$real"
run_tests "$here/build-test" -R "$real" --repeat until-pass:3

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM70_SANITIZE=ON -DQM70_BENCH=OFF
cmake --build "$here/build-asan" -j"$jobs"
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
run_tests "$here/build-asan" -E "$real"
run_tests "$here/build-asan" -R "$real" --repeat until-pass:3

"$here/scripts/fuzz.sh" 30

echo "tests: $passed passed, $failed failed"
