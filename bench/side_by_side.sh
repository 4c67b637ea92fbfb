#!/usr/bin/env bash
# fifomode's whole pipeline against a peer, on the same machine in the same
# run: channel-samples reduced per CPU-second.
#
#   bench/side_by_side.sh [SECONDS]      (default 10 per measured run)
#
# After the speed search, ROUNDS (default 3) rounds each measure both, one
# after the other; the ratio printed last is the median of the rounds'.
#
# Ours: fifomode at 570 000 conversions a second over 16 channels on the
# simulated board, on the real clock sped up (speed=X) to the fastest that
# still holds (no overrun): every block is read through the bus, converted by
# the model on the way and reduced to its statistics lines. Its CPU time is
# that of all its threads; the channel-samples are the blocks it reported
# times 32 000.
#
# The peer: sigrok-cli's demo driver streaming one analog channel, its
# samples handed to an output module that drops them (-O null), so that the
# driver's own cost is all that is counted. sigrok-cli is a Debian package;
# as root the script installs it, otherwise it says how.
#
# BUILD=dir chooses the build (default build-test); CORES (default 0,1) the two
# cores both run on; ROUNDS (default 3) the measured rounds.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build=${BUILD:-$here/build-test} # the README's release build
case "$build" in /*) ;; *) build="$here/$build" ;; esac
cores=${CORES:-0,1}
rounds=${ROUNDS:-3}
tick=$(getconf CLK_TCK)
out=$(mktemp -d /tmp/qm70-side.XXXXXX)
trap 'rm -rf "$out"' EXIT
[ -x "$build/console/fifomode" ] || { echo "no $build/console/fifomode: build first" >&2; exit 2; }

if ! command -v sigrok-cli >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sigrok-cli >/dev/null ||
      { echo "could not install sigrok-cli" >&2; exit 2; }
  else
    echo "sigrok-cli is missing: sudo apt-get install sigrok-cli" >&2
    exit 2
  fi
fi

# fifomode SPEED SECONDS: runs it; sets rc, cpu (CPU seconds from the acquisition's
# start, 2 simulated seconds in, to the end) and blocks (reported meanwhile).
fifomode() {
  local speed=$1 secs=$2
  QM70_CONSOLE=stream QM70_SIM="speed=$speed inputs=single" taskset -c "$cores" \
    "$build/console/fifomode" 570000 >"$out/fifo.out" 2>&1 &
  local pid=$! c0 c1 b0
  # Its 2 s start-up wait runs sped up as well.
  sleep "$(awk -v s="$speed" 'BEGIN { printf "%.3f", 2.5 / s + 0.5 }')"
  c0=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null)
  b0=$(grep -c 'Channel 0 Data' "$out/fifo.out")
  sleep "$secs"
  c1=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null)
  blocks=$(($(grep -c 'Channel 0 Data' "$out/fifo.out") - b0))
  kill -TERM $pid 2>/dev/null
  wait $pid
  rc=$?
  if [ -n "$c0" ] && [ -n "$c1" ]; then
    cpu=$(awk -v a="$c0" -v b="$c1" -v k="$tick" 'BEGIN { printf "%.3f", (b - a) / k }')
  else
    cpu=""
  fi
}

# The fastest speed that holds: doubled from 4 until a short run overruns,
# then the last one that held, checked again over the measured run.
speed=4
held=""
while :; do
  fifomode $speed 3
  [ $rc -eq 143 ] || break
  held=$speed
  speed=$((speed * 2))
  [ $speed -le 4096 ] || break
done
[ -n "$held" ] || { echo "fifomode does not hold 570000/s even at speed 4" >&2; exit 1; }
# Between the last speed that held and the first that did not.
lo=$held hi=$speed
while [ $((hi - lo)) -gt $((lo / 8)) ]; do
  mid=$(((lo + hi) / 2))
  fifomode $mid 3
  if [ $rc -eq 143 ]; then lo=$mid; else hi=$mid; fi
done
speed=$lo

# A measured run of fifomode; where it does not hold (the machine may have
# got busier), the speed comes down until one does.
measured_run() {
  fifomode $speed "$seconds"
  while [ $rc -ne 143 ] && [ $speed -gt 4 ]; do
    speed=$((speed * 7 / 8))
    fifomode $speed "$seconds"
  done
}

# sigrok-cli: as many samples as take about SECONDS of its CPU time, from a
# short run's rate.
peer_run() {
  /usr/bin/time -f "%U %S" -o "$out/time" taskset -c "$cores" sigrok-cli \
    -d demo:analog_channels=1:logic_channels=0 --channels A0 -c samplerate=10m \
    --samples "$1" -O null >/dev/null 2>"$out/sigrok.err"
  peer_cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$out/time")
}
peer_run 1000000
samples=$(awk -v c="$peer_cpu" -v s="$seconds" 'BEGIN { n = 1e6 / (c > 0.01 ? c : 0.01) * s
  printf "%d", n < 1e6 ? 1e6 : n }')

# ROUNDS rounds, each a measured run of both, one after the other, so that
# a change in the machine's load meanwhile touches both alike; the ratio is
# the median of the rounds' ratios.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-64s %14s\n' "" "channel-samples per CPU-second"
: >"$out/ratios"
for round in $(seq 1 "$rounds"); do
  measured_run
  if [ $rc -ne 143 ] || [ -z "$cpu" ]; then
    echo "round $round: fifomode did not hold even at speed $speed; round left out" >&2
    continue
  fi
  ours=$(awk -v b="$blocks" -v c="$cpu" 'BEGIN { printf "%.0f", b * 32000 / c }')
  peer_run "$samples"
  peer=$(awk -v n="$samples" -v c="$peer_cpu" 'BEGIN { printf "%.0f", n / c }')
  printf '%-64s %14s\n' "round $round: fifomode, 16 channels at 570000/s x speed $speed ($blocks blocks, $cpu CPU-s)" "$ours"
  printf '%-64s %14s\n' "round $round: sigrok-cli demo driver, 1 analog channel ($samples samples, $peer_cpu CPU-s)" "$peer"
  awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f\n", a / b }' >>"$out/ratios"
done
[ -s "$out/ratios" ] || { echo "no round held" >&2; exit 1; }
echo "ratio: $(median <"$out/ratios" | awk '{ printf "%.1f", $1 }') x (median of $(wc -l <"$out/ratios") rounds: $(sort -g "$out/ratios" | tr '\n' ' '))"
