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
log=$(mktemp "${TMPDIR:-/tmp}/qm70-run.XXXXXX")
trap 'rm -f "$log"' EXIT
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run.sh: configuring the build in $build (the first build takes about a minute)" >&2
  cmake --preset run >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
# The build's own lines go to the log (shown in full if it fails); the
# terminal gets one line that says how far it is, and nothing when nothing was
# out of date.
progress() {
  local line shown=-1 working=0
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case $line in *"Building "* | *"Linking "*) working=1 ;; esac
    [[ $working -eq 1 && $line =~ ^\[\ *([0-9]+)%\] ]] || continue
    local percent=${BASH_REMATCH[1]}
    if [ -t 2 ]; then
      printf '\rrun.sh: building %s: %3d%%' "$program" "$percent" >&2
    elif ((percent / 10 != shown / 10)); then
      echo "run.sh: building $program: $percent%" >&2
    fi
    shown=$percent
  done
  if [ -t 2 ] && [ "$shown" -ge 0 ]; then echo >&2; fi
  return 0
}
if ! cmake --build --preset run --target "$program" -j"$(nproc)" 2>&1 | progress; then
  [ -t 2 ] && echo >&2
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
cd - >/dev/null
exec "$build/$folder/$program" "$@"
