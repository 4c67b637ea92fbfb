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
build="$here/build" # the preset `run`: Release, no tests, no benchmarks
cd "$here"
[ -f "$build/CMakeCache.txt" ] || cmake --preset run >/dev/null
cmake --build --preset run --target "$program" -j"$(nproc)" >/dev/null
cd - >/dev/null
exec "$build/$folder/$program" "$@"
