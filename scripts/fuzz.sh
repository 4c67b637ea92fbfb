#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build="$here/build-fuzz"
CXX=clang++ CC=clang cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM70_FUZZ=ON -DQM70_TESTS=ON -DQM70_BENCH=OFF >/dev/null
targets=$(grep -ho 'add_executable([a-z_0-9]*_fuzz' -r "$here/tests" | sed 's/add_executable(//' | sort -u)
for t in $targets; do
  cmake --build "$build" --target "$t" -j"$(nproc)" >/dev/null
  bin=$(find "$build" -name "$t" -type f -perm -u+x | head -1)
  corpus="$build/corpus-$t"
  mkdir -p "$corpus"
  echo "fuzzing $t for ${seconds}s"
  "$bin" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -3
done
