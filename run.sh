#!/usr/bin/env bash
# Builds the suite (once) and runs one program on the simulated board:
#   ./run.sh pollmode | fifomode [RATE] | intmode [RATE [LINE]] | scope
# Machine settings come from the environment (QM70_SIM, QM70_TRACE, ...; see README.md).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-pollmode}
shift || true
case "$program" in
  pollmode|fifomode|intmode) folder=console ;;
  scope) folder=scope ;;
  *) echo "usage: $0 pollmode|fifomode|intmode|scope [arguments]" >&2; exit 2 ;;
esac
"$here/scripts/deps.sh" --run-only
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQM70_TESTS=OFF -DQM70_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "$program" -j"$(nproc)" >/dev/null
exec "$build/$folder/$program" "$@"
