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
#   scripts/measure.sh [SECONDS]      (default 120 per run; BUILD=dir, default build)
# Work files stay in $OUT (default a fresh directory under /tmp).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
build=${BUILD:-$here/build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
out=${OUT:-$(mktemp -d /tmp/qm70-measure.XXXXXX)}
mkdir -p "$out"
cores=${CORES:-0,1}
tick=$(getconf CLK_TCK)
# awk has no hexadecimal input everywhere (mawk).
hexfn='function hex(s,  i, v) { v = 0; s = tolower(s); sub(/^0x/, "", s)
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v }
'

for p in console/fifomode console/intmode scope/scope; do
  [ -x "$build/$p" ] || { echo "no $build/$p: build first (BUILD=dir to choose)" >&2; exit 1; }
done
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
# A record: the control write of 0x201/0x181 starts it, the counter's low
# half (0x425) gives its length, the FIFO reads after it are the burst.
awk "$hexfn"'
  function flush() {
    if (n == "") return
    d = n * 12.5
    printf "%6d %10.0f %10.0f %8.0f %9.0f %10.0f %7.3f\n", n, d, wait, wait - d, last - first,
      last - start, (last - start) / d
  }
  $2 == "out16" && $3 == "0x0222" && $4 == "0x8424" && (pv == "0x0201" || pv == "0x0181") {
    flush(); start = $1; n = ""; first = ""; armed = 1
  }
  $2 == "out16" && $3 == "0x0222" && $4 == "0x8425" && armed && n == "" { n = hex(pv) }
  $2 == "out16" && $3 == "0x0224" { pv = $4 }
  $2 == "in16" && $3 == "0x0220" && armed {
    if (first == "") { first = $1; wait = $1 - start }
    last = $1
  }
  END {
    flush()
  }
  BEGIN {
    printf "%6s %10s %10s %8s %9s %10s %7s\n", "n", "record_us", "to_read_us", "late_us", "burst_us",
      "total_us", "ratio"
  }
' "$out/scope.trace" | tee "$out/scope.table"
echo "(to_read: from the control write to the first FIFO read, when the program had seen the"
echo " counter done; late = to_read - record; burst: first to last FIFO read, tracing included;"
echo " total: control write to last read; ratio = total / record)"

# ---- e) intmode's interrupt latency ---------------------------------------------

# The FIFO reaches the threshold when word k x BlockWords lands: the pacer starts
# when the start command's access completes (1.2 us after it), its conversions
# land 1.75 us after they start, one every divider x 20 ns. Each interrupt is
# charged to the last block due before it; a second one for the same block is
# counted as extra.
latency() {
  awk -v words="$1" "$hexfn"'
    $2 == "out16" && $3 == "0x0224" { pv = $4; next }
    $2 == "out16" && $3 == "0x0222" && $4 == "0x842a" { lo = hex(pv) }
    $2 == "out16" && $3 == "0x0222" && $4 == "0x842b" { hi = hex(pv) }
    $2 == "out16" && $3 == "0x0222" && $4 == "0x8424" && pv == "0x0021" { t0 = $1 }
    $2 == "irq" && t0 != "" {
      period = (lo + 65536 * hi) * 0.020
      k = int(($1 - t0 - 2.95 + period) / (words * period))
      if (k < 1 || k == lastk) { extra++; next }
      lastk = k
      printf "%.3f\n", $1 - (t0 + 1.2 + (k * words - 1) * period + 1.75)
    }
    END { printf "extra %d\n", extra > "/dev/stderr" }
  ' "$2" 2>"$2.extra" | sort -n | awk '
    { v[++n] = $1 }
    END {
      if (n == 0) { printf "no block interrupts"; exit }
      printf "%d block interrupts, latency us: min %.1f median %.1f max %.1f", n, v[1],
        v[int((n + 1) / 2)], v[n]
    }'
  awk '{ printf "; %s interrupts besides", $2 }' "$2.extra"
  echo
}

echo
echo "== e: intmode 5000/s, 8 channels, interrupt latency ($seconds s each)"
for clock in real stepped; do
  rm -f "$out/intmode-$clock.trace"
  run intmode-trace-$clock "$seconds" QM70_SIM="inputs=differential clock=$clock" \
    QM70_TRACE="$out/intmode-$clock.trace" -- "$build/console/intmode" 5000
  echo "$clock clock: $(verdict); $(latency 16000 "$out/intmode-$clock.trace")"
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
  awk -v clock=$clock -v v="$(verdict)" -v b="$blocks" '
    $2 == "irq" { irqs++ }
    /read of empty fifo/ { empty++ }
    END {
      made = ($1 / 1e6) * 50e6 / 88 / 16000
      printf "570000/s, %s clock, 5 s: %s\n", clock, v
      printf "  %d interrupts, %d blocks reported, %d made by the board in the run", irqs, b, made
      printf " (simulated time), %d reads of an empty FIFO\n", empty
    }' "$trace"
}
fast real
fast stepped
