#!/usr/bin/env bash
# Real-time runs of the built programs on the simulated board, confined to two
# cores, and a summary of what they show:
#   a) fifomode at 570 000/s, 8 and 16 channels: still running after the run
#      (no overrun), blocks reported against blocks made, share of a core
#   b) fifomode at 5000/s, 8 channels: share of a core
#   c) intmode the same as a) and b)
#   d) scope: time from the start of a record to its last FIFO read, per record
#      length, against the record's own duration
#   e) intmode at 5000/s: interrupt latency, real and stepped clock; at
#      570 000/s: interrupts against blocks, reads of an empty FIFO
#
#   scripts/measure.sh [SECONDS]      (default 120 per run; BUILD=dir, default build-test)
# Work files stay in $OUT (default a fresh directory under /tmp).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
build=${BUILD:-$here/build-test} # the README's release build
case "$build" in /*) ;; *) build="$here/$build" ;; esac
cores=${CORES:-0,1}
tick=$(getconf CLK_TCK)
# What the traces show is decoded by the capture's own decoder: qm70-trace.
decode=$build/tools/qm70-trace
for p in console/fifomode console/intmode scope/scope tools/qm70-trace; do
  [ -x "$build/$p" ] || { echo "no $build/$p: build first (BUILD=dir to choose)" >&2; exit 1; }
done
# The work folder comes after the checks.
. "$here/scripts/work_folder.sh"
work_folder measure
echo "build $build, $seconds s per run, cores $cores, work files in $out"

# CPU ticks (user + system, all threads) of a running process.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null; }
now() { date +%s.%N; }

# run NAME SECONDS ENV... -- PROGRAM ARGS...: runs it in the background with
# stdout and stderr to $out/NAME.out, ends it with SIGTERM after SECONDS,
# and sets rc, share (CPU share of one core from 3 s on) and blocks.
run() {
  local name=$1 secs=$2
  shift 2
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  last_out="$out/$name.out"
  env QM70_CONSOLE=stream "${envs[@]}" taskset -c "$cores" "$@" >"$last_out" 2>&1 &
  local pid=$! settle=3 c0 c1 t0 t1
  [ "$secs" -le "$settle" ] && settle=1
  sleep "$settle"
  c0=$(cpu_ticks $pid) t0=$(now)
  sleep $((secs - settle))
  c1=$(cpu_ticks $pid) t1=$(now)
  kill -TERM $pid 2>/dev/null
  wait $pid
  rc=$?
  if [ -n "$c0" ] && [ -n "$c1" ]; then
    share=$(awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v k="$tick" \
      'BEGIN { printf "%.1f%%", 100 * (b - a) / k / (e - s) }')
  else
    share="n/a (ended early)"
  fi
  blocks=$(grep -c 'Channel 0 Data' "$last_out")
}

verdict() {
  case $rc in
    143) echo "still running at SIGTERM (no overrun)" ;;
    2) echo "exit 2: $(grep -a -v '^ *$' "$last_out" | tail -1 | tr -d '\a')" ;;
    *) echo "exit $rc" ;;
  esac
}

# The blocks the board made during the run: the acquisition starts `startup`
# seconds in (fifomode waits 2 s before it), at the rate of the whole divider
# nearest to 50 MHz / RATE (570000 asks for 87.7: 88, 568 182/s).
made() {
  awk -v s="$seconds" -v u="$1" -v r="$2" -v w="$3" \
    'BEGIN { printf "%d", (s - u) * 50e6 / int(50e6 / r + 0.5) / w }'
}

echo
echo "== a, b, c: block programs (real clock, $seconds s each, cores $cores)"
printf '%-10s %7s %4s  %-40s %9s %9s %s\n' program rate ch result reported made "cpu share"
for prog in fifomode intmode; do
  startup=0
  [ $prog = fifomode ] && startup=2
  for rate in 570000 5000; do
    configs=differential
    [ $rate = 570000 ] && configs="differential single"
    for inputs in $configs; do
      ch=8 words=16000
      [ $inputs = single ] && ch=16 words=32000
      name=$prog-$rate-$ch
      run "$name" "$seconds" QM70_SIM="inputs=$inputs" -- "$build/console/$prog" $rate
      n_made=$(made $startup $rate $words)
      note=""
      # More blocks than the board made: some were read from an empty FIFO.
      [ "$blocks" -gt $((n_made + 1)) ] && note="  MORE BLOCKS THAN MADE"
      printf '%-10s %7s %4s  %-40s %9s %9s %s%s\n' $prog $rate $ch "$(verdict)" "$blocks" \
        "$n_made" "$share" "$note"
    done
  done
done

# ---- d) the scope ---------------------------------------------------------------

echo
echo "== d: scope, record start to last FIFO read (real clock, 500 uS/div: 12.5 us a sample)"
keys="ins ins ins down down down down down down"
for i in 1 2 3 4 5; do keys="$keys right ins ins ins"; done
keys="$keys alt-x"
rm -f "$out/scope.trace"
QM70_DISPLAY=headless QM70_TRACE="$out/scope.trace" QM70_KEYS="$keys" \
  taskset -c "$cores" "$build/scope/scope" >"$out/scope.out" 2>&1
echo "scope exit $? (0 expected)"
# A record: from the control write that arms it to its last FIFO read.
"$decode" records "$out/scope.trace" | awk '/^#/ { next }
  BEGIN {
    printf "%6s %10s %10s %8s %9s %10s %7s\n", "n", "record_us", "to_read_us", "late_us", "burst_us",
      "total_us", "ratio"
  }
  {
    start = $1; n = $2; d = n * $3 / 1000; first = $4; last = $5; wait = first - start
    printf "%6d %10.0f %10.0f %8.0f %9.0f %10.0f %7.3f\n", n, d, wait, wait - d, last - first,
      last - start, (last - start) / d
  }' | tee "$out/scope.table"
echo "(to_read: from the control write to the first FIFO read, when the program had seen the"
echo " counter done; late = to_read - record; burst: first to last FIFO read, tracing included;"
echo " total: control write to last read; ratio = total / record)"

# ---- e) intmode's interrupt latency ---------------------------------------------

# Each interrupt is charged to the last block due before it (qm70-trace
# interrupts); a second one for the same block is counted as extra.
latency() {
  local charged="$1.latency"
  "$decode" interrupts "$1" >"$charged"
  awk '!/^#/ && $2 != "extra" { printf "%.3f\n", $1 - $3 }' "$charged" | sort -n | awk '
    { v[++n] = $1 }
    END {
      if (n == 0) { printf "no block interrupts"; exit }
      printf "%d block interrupts, latency us: min %.1f median %.1f max %.1f", n, v[1],
        v[int((n + 1) / 2)], v[n]
    }'
  awk '$2 == "extra" { extra++ } END { printf "; %d interrupts besides", extra }' "$charged"
  echo
}

echo
echo "== e: intmode 5000/s, 8 channels, interrupt latency ($seconds s each)"
for clock in real stepped; do
  rm -f "$out/intmode-$clock.trace"
  run intmode-trace-$clock "$seconds" QM70_SIM="inputs=differential clock=$clock" \
    QM70_TRACE="$out/intmode-$clock.trace" -- "$build/console/intmode" 5000
  echo "$clock clock: $(verdict); $(latency "$out/intmode-$clock.trace")"
done

# At the fastest rate, where a block's burst overlaps the FIFO's passage through
# the threshold: how many interrupts came for the blocks the board made (traced,
# so slower; a short run: the trace grows 15 MB a second). Once a block is read
# early the FIFO no longer lines up with the pacer, so no latency is computed.
fast() {
  local clock=$1 trace="$out/intmode-fast-$1.trace"
  rm -f "$trace"
  run intmode-fast-$clock 5 QM70_SIM="inputs=differential clock=$clock" QM70_TRACE="$trace" \
    -- "$build/console/intmode" 570000
  local board_empty
  board_empty=$(grep -c 'read of empty fifo' "$trace")
  "$decode" summary "$trace" | awk -v clock=$clock -v v="$(verdict)" -v b="$blocks" \
    -v e="$board_empty" '
    !/^#/ {
      made = ($8 / 1e6) * 50e6 / 88 / 16000
      printf "570000/s, %s clock, 5 s: %s\n", clock, v
      printf "  %d interrupts, %d blocks reported, %d made by the board in the run", $2, b, made
      printf " (simulated time), %d reads of an empty FIFO (%d of them seen from the bus)\n", e, $6
    }'
}
fast real
fast stepped
