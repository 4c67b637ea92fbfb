#!/usr/bin/env bash
# Runs every program on the stepped clock under a fixed set of machine
# settings and keeps, per run, the trace, the screen and the exit code. Two
# builds that behave the same give byte-identical files, so a change to the
# machine's speed can be checked against the build before it:
#
#   scripts/stepped-runs.sh BUILD OUTDIR             the runs of one build
#   scripts/stepped-runs.sh --compare BUILD_A BUILD_B  both, then a byte comparison
#
# BUILD is a build folder (with console/ and scope/ in it). The comparison
# runs each build twice: a run whose files differ between two runs of the
# same build depends on the host's timing, is named as such and left out of
# the comparison. It exits 1 and names the runs that differ between the builds.
# A trace's line about the lanes ("qm70 lanes avx2: ...") names the code this
# processor runs, not an event of the machine: the comparison leaves it out
# (it does not end a folded run of reads, so the rest stays byte for byte).
set -uo pipefail

# same FILE_A FILE_B: whether two runs' files are the same.
same() {
  case "$1" in
    *.trace) cmp -s <(grep -v '^[0-9]*\.[0-9]* qm70 lanes ' "$1") \
      <(grep -v '^[0-9]*\.[0-9]* qm70 lanes ' "$2") ;;
    *) cmp -s "$1" "$2" ;;
  esac
}

if [ "${1:-}" = "--compare" ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --compare BUILD_A BUILD_B" >&2; exit 2; }
  work=$(mktemp -d /tmp/qm70-stepped.XXXXXX)
  for run in a1 a2; do "$0" "$2" "$work/$run" || exit 2; done
  for run in b1 b2; do "$0" "$3" "$work/$run" || exit 2; done
  timed=""
  for f in "$work"/a1/*; do
    name=$(basename "$f")
    if ! same "$f" "$work/a2/$name"; then timed="$timed ${name%.*}(A)"; fi
    if ! same "$work/b1/$name" "$work/b2/$name"; then timed="$timed ${name%.*}(B)"; fi
  done
  differ=""
  identical=0
  for f in "$work"/a1/*; do
    name=$(basename "$f")
    case "$timed" in *" ${name%.*}("*) continue ;; esac
    if same "$f" "$work/b1/$name"; then identical=$((identical + 1)); else differ="$differ $name"; fi
  done
  [ -n "$timed" ] && echo "host-timed (differ between two runs of one build), not compared:$timed"
  echo "identical: $identical files"
  if [ -n "$differ" ]; then
    echo "differ between the builds:$differ (kept in $work)" >&2
    exit 1
  fi
  rm -rf "$work"
  exit 0
fi

[ $# -eq 2 ] || { echo "usage: $0 BUILD OUTDIR | --compare BUILD_A BUILD_B" >&2; exit 2; }
build=$1
out=$2
for p in console/pollmode console/fifomode console/intmode scope/scope; do
  [ -x "$build/$p" ] || { echo "no $build/$p" >&2; exit 2; }
done
mkdir -p "$out"

# run NAME SIM KEYS PROGRAM ARGS...
run() {
  local name=$1 sim=$2 keys=$3 prog=$4
  shift 4
  rm -f "$out/$name.trace"
  QM70_SIM="clock=stepped $sim" QM70_KEYS="$keys" QM70_CONSOLE=screen QM70_DISPLAY=headless \
    QM70_TRACE="$out/$name.trace" timeout 300 "$build/$prog" "$@" >"$out/$name.screen" 2>&1
  echo "exit $?" >>"$out/$name.screen"
}

# pollmode: both input configurations, every range, signals of every kind.
run poll-single "" "wait:1 char:x" console/pollmode
run poll-diff "inputs=differential" "wait:1 char:x" console/pollmode
run poll-range3 "range=3 ch0=square:2:300:2.5 ch1=sine:2.5:77:2.5 noise=0.01 seed=9" \
  "wait:1 char:x" console/pollmode
run poll-range2 "range=2 inputs=differential ch3=sine:3:1234.5 seed=3" "char:x" console/pollmode

# fifomode: the slowest, a middle and the fastest rate, 8 and 16 channels.
for rate in 1000 5000 100000 570000; do
  run fifo-$rate-16 "" "wait:2 char:x" console/fifomode $rate
  run fifo-$rate-8 "inputs=differential seed=5" "wait:2 char:x" console/fifomode $rate
done
run fifo-overrun "fifo=4096" "wait:2 char:x" console/fifomode 570000
run fifo-stuck "threshold=never" "wait:2 char:x" console/fifomode 570000

# intmode: lines on both controllers, line 2's cascade input, the fastest rate.
run int-5000-5 "" "wait:2 char:x" console/intmode 5000
run int-5000-10 "inputs=differential range=3" "wait:2 char:x" console/intmode 5000 10
run int-20000-2 "mask1=0x00" "wait:1 char:x" console/intmode 20000 2
run int-570000-16 "" "wait:3 char:x" console/intmode 570000
run int-570000-8 "inputs=differential" "wait:3 char:x" console/intmode 570000 15
run int-silent "irq=never" "wait:1 char:x" console/intmode 100000

# scope: every mode, record lengths up to the longest, a slow time base, a
# trigger that never comes.
run scope-modes "" "ins right ins right ins right ins alt-x" scope/scope
run scope-long "" "down down down down down down right right right right ins down ins alt-x" \
  scope/scope
run scope-slow "ch0=sine:2:20 trigger=falling:1" "right right ins down down right right ins alt-x" \
  scope/scope
run scope-none "trigger=none" "right right ins alt-x" scope/scope
exit 0
