#!/usr/bin/env bash
# Builds everything and runs every test: the Release build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then a short fuzzing run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh"
jobs=$(nproc)

cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=Release
cmake --build "$here/build-test" -j"$jobs"
ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs"

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM70_SANITIZE=ON -DQM70_BENCH=OFF
cmake --build "$here/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs"

"$here/scripts/fuzz.sh" 30
