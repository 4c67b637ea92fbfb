#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# as the ctest tests labelled `fuzz`.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build="$here/build-fuzz"
jobs=$(nproc)
((jobs > 8)) && jobs=8
CXX=clang++ CC=clang cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM70_FUZZ=ON -DQM70_FUZZ_SECONDS="$seconds" -DQM70_TESTS=ON -DQM70_BENCH=OFF >/dev/null
cmake --build "$build" --target qm70_fuzzers -j"$jobs" >/dev/null
ctest --test-dir "$build" -L fuzz --output-on-failure -j"$jobs"
