#!/usr/bin/env bash
# A soak of the block programs at the board's fastest rate on the real clock:
# fifomode and intmode at 570 000/s with 16 channels and with 8, each confined
# to two cores, for SECONDS each (default 600). Per run: whether it was still
# running at the end (no overrun), the blocks it reported against the blocks
# the board made, its CPU share (all threads, from 10 s in) and its resident
# memory 10 s in and at the end.
#
#   scripts/soak.sh [SECONDS]
#
# BUILD=dir chooses the build (default build-test). The four runs go one after
# another on CORES (default 0,1); with PAIRS="0,1 2,3 4,5 6,7" they run at
# once, one pair each. Work files stay in $OUT (default a fresh directory).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${BUILD:-$here/build-test} # the README's release build
case "$build" in /*) ;; *) build="$here/$build" ;; esac
tick=$(getconf CLK_TCK)
settle=10
[ "$seconds" -gt $((2 * settle)) ] || { echo "SECONDS must be over $((2 * settle))" >&2; exit 2; }
for p in fifomode intmode; do
  [ -x "$build/console/$p" ] || { echo "no $build/console/$p: build first (BUILD=dir)" >&2; exit 2; }
done
# The work folder comes after the checks.
. "$here/scripts/work_folder.sh"
work_folder soak

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# soak NAME PROGRAM INPUTS CORES: one run; its summary line goes to $out/NAME.result.
soak() {
  local name=$1 prog=$2 inputs=$3 cores=$4
  QM70_CONSOLE=stream QM70_SIM="inputs=$inputs" taskset -c "$cores" \
    "$build/console/$prog" 570000 >"$out/$name.out" 2>&1 &
  local pid=$! c0 c1 t0 t1 r0 r1 rc
  sleep $settle
  c0=$(cpu_ticks $pid) r0=$(rss_kb $pid) t0=$(date +%s.%N)
  sleep $((seconds - settle))
  c1=$(cpu_ticks $pid) r1=$(rss_kb $pid) t1=$(date +%s.%N)
  kill -TERM $pid 2>/dev/null
  wait $pid
  rc=$?
  local verdict="exit $rc"
  [ $rc -eq 143 ] && verdict="running to the end (no overrun)"
  [ $rc -eq 2 ] && verdict="exit 2: $(grep -a -v '^ *$' "$out/$name.out" | tail -1 | tr -d '\a')"
  local words=16000
  [ "$inputs" = single ] && words=32000
  # fifomode waits 2 s before it starts the pacer; the divider nearest to
  # 50 MHz / 570 000 is 88 (568 182 conversions a second).
  local startup=0
  [ "$prog" = fifomode ] && startup=2
  local blocks made share
  blocks=$(grep -c 'Channel 0 Data' "$out/$name.out")
  made=$(awk -v s="$seconds" -v u=$startup -v w=$words 'BEGIN { printf "%d", (s - u) * 50e6 / 88 / w }')
  if [ -n "$c0" ] && [ -n "$c1" ]; then
    share=$(awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v k="$tick" \
      'BEGIN { printf "%.1f%%", 100 * (b - a) / k / (e - s) }')
  else
    share="n/a (ended early)"
    r0=${r0:-?} r1=${r1:-?}
  fi
  printf '%-9s %3s %-6s %-40s %8s %8s %9s %7s -> %-7s\n' "$prog" "$((words / 2000))" "$cores" \
    "$verdict" "$blocks" "$made" "$share" "${r0}k" "${r1}k" >"$out/$name.result"
}

echo "build $build, $seconds s per run, work files in $out"
printf '%-9s %3s %-6s %-40s %8s %8s %9s %7s    %-7s\n' program ch cores result reported made \
  "cpu share" "rss" "rss end"
runs=("fifomode single" "fifomode differential" "intmode single" "intmode differential")
if [ -n "${PAIRS:-}" ]; then
  read -r -a pairs <<<"$PAIRS"
  [ ${#pairs[@]} -ge 4 ] || { echo "PAIRS needs four core pairs" >&2; exit 2; }
  for i in 0 1 2 3; do
    set -- ${runs[$i]}
    soak "$1-$2" "$1" "$2" "${pairs[$i]}" &
  done
  wait
else
  for i in 0 1 2 3; do
    set -- ${runs[$i]}
    soak "$1-$2" "$1" "$2" "${CORES:-0,1}"
  done
fi
for i in 0 1 2 3; do
  set -- ${runs[$i]}
  cat "$out/$1-$2.result"
done
