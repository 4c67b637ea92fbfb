#!/usr/bin/env bash
# Builds everything and runs every test, with CMake's presets (CMakePresets.json)
# and ctest's labels (cmake/testing.cmake):
#   release   the Release build: unit and e2e tests, then the terminal, window and browser tests
#   asan      AddressSanitizer + UndefinedBehaviorSanitizer: the same
#   tsan      ThreadSanitizer: the interrupt and timer tests
#   fuzz      every fuzzer, QM70_FUZZ_SECONDS (default 30) each
# ctest's own exit status decides; its JUnit reports are kept in build-reports/.
# The terminal, window and browser tests depend on real tmux, Xvfb and Chromium on
# a shared machine: a failing one gets up to three tries in all, and every test
# that needed more than one is named at the end, passed or not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
"$here/scripts/deps.sh"
jobs=$(nproc)
((jobs > 8)) && jobs=8

reports=$here/build-reports
rm -rf "$reports"
mkdir -p "$reports"
failed_stages=()
retried=()

# The test cases a JUnit report of ctest gives as failed (none when ctest
# wrote no report).
failed_in() {
  [ -f "$1" ] || return 0
  sed -n 's/.*<testcase name="\([^"]*\)".*status="fail".*/\1/p' "$1"
}

# Configures and builds a preset; a stage that does not build has failed.
build() {
  local preset=$1
  echo "== $preset: build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j"$jobs"; then
    failed_stages+=("$preset (build)")
    return 1
  fi
}

# Runs a test preset once; its report is build-reports/PRESET.xml.
run_tests() {
  local preset=$1
  echo "== $preset: tests"
  ctest --preset "$preset" -j"$jobs" --output-junit "$reports/$preset.xml" ||
    failed_stages+=("$preset")
}

# Runs a test preset of real-terminal and real-window tests with up to three
# tries: the later tries run only what failed before. The reports are
# build-reports/PRESET-TRY.xml.
run_real_tests() {
  local preset=$1 dir=$reports
  echo "== $preset: tests (up to 3 tries)"
  local try=1 status=0
  ctest --preset "$preset" -j"$jobs" --output-junit "$dir/$preset-1.xml" || status=$?
  local first
  first=$(failed_in "$dir/$preset-1.xml")
  while [ "$status" -ne 0 ] && [ $try -lt 3 ]; do
    try=$((try + 1))
    status=0
    echo "== $preset: try $try of what failed"
    ctest --preset "$preset" --rerun-failed -j"$jobs" --output-junit "$dir/$preset-$try.xml" ||
      status=$?
  done
  local name
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    if failed_in "$dir/$preset-$try.xml" | grep -qxF -- "$name"; then
      retried+=("$preset: $name (failed all $try tries)")
    else
      retried+=("$preset: $name (failed on try 1, passed on a later try)")
    fi
  done <<<"$first"
  [ "$status" -eq 0 ] || failed_stages+=("$preset")
}

# Release, then the sanitizers: each builds and runs its unit and e2e tests,
# then its terminal, window and browser tests.
for preset in release asan; do
  if build "$preset"; then
    run_tests "$preset"
    run_real_tests "$preset-real"
  fi
done
# A test without the label of its kind still runs (with the unit and e2e
# tests), but `ctest -L` would never pick it: name it.
unlabelled=$(ctest --test-dir "$here/build-test" -N -LE '^(unit|e2e|terminal|window|browser|fuzz)$' |
  sed -n 's/^ *Test *#[0-9]*: //p' || true)
build tsan && run_tests tsan
build fuzz && run_tests fuzz

# One count over every report; a test counts once per stage, as its last try went.
read -r passed failed skipped < <(
  for r in "$reports"/*.xml; do
    [ -f "$r" ] || continue
    stage=$(basename "$r" .xml)
    stage=${stage%-[0-9]}
    sed -n "s|.*<testcase name=\"\([^\"]*\)\".*status=\"\([a-z]*\)\".*|$stage \1\t\2|p" "$r"
  done | awk -F'\t' '{ last[$1] = $2 }
    END { for (t in last) { if (last[t] == "run") p++; else if (last[t] == "fail") f++; else s++ }
          print p + 0, f + 0, s + 0 }')

if [ ${#retried[@]} -gt 0 ]; then
  echo "Needed more than one try:"
  printf '  %s\n' "${retried[@]}"
fi
if [ -n "$unlabelled" ]; then
  echo "Tests without a kind label (see cmake/testing.cmake):"
  sed 's/^/  /' <<<"$unlabelled"
fi
if [ ${#failed_stages[@]} -gt 0 ]; then
  echo "Failed: ${failed_stages[*]}"
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ ${#failed_stages[@]} -eq 0 ]
