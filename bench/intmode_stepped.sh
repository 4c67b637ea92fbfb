#!/usr/bin/env bash
# Which rates intmode holds on the stepped clock, line by line: every rate the
# pacer can run between FASTEST and SLOWEST conversions a second (one per
# divider of the 50 MHz time base), on every line intmode accepts, with 8
# channels and with 16, each for BLOCKS blocks. The fastest rates do not fail
# in one contiguous range on every line, so every divider is tried rather than
# bisected; a summary per line follows: its fastest rate that holds with no
# failure at or below it, and every failing rate below the fastest failure-free
# one.
#
#   bench/intmode_stepped.sh [BLOCKS]      (default 30)
#
# BUILD=dir chooses the build (default build-test); FASTEST and SLOWEST
# (default 570000 and 250000) the span; LINES the lines (default all of them).
# Prints one row per line and configuration:
#   line 10 channels 16: holds <= 331126; fails at 500000 485437 ...
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
blocks=${1:-30}
build=${BUILD:-$here/build-test}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
fastest=${FASTEST:-570000}
slowest=${SLOWEST:-250000}
lines=${LINES:-"2 3 4 5 7 9 10 11 12 15"}
program=$build/console/intmode
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 2; }

# The rate whose divider is D, as intmode takes it (a whole number whose
# divider rounds back to D).
rate_of() { awk -v d="$1" 'BEGIN { printf "%d", 50000000 / d + 0.5 }'; }
first=$(awk -v r="$fastest" 'BEGIN { printf "%d", 50000000 / r + 0.5 }')
last=$(awk -v r="$slowest" 'BEGIN { printf "%d", 50000000 / r + 0.5 }')

for inputs in differential single; do
  channels=8
  [ "$inputs" = single ] && channels=16
  for line in $lines; do
    fails=()
    holds_below=""
    for ((d = first; d <= last; ++d)); do
      rate=$(rate_of "$d")
      status=0
      QM70_SIM="clock=stepped inputs=$inputs" QM70_CONSOLE=stream \
        QM70_KEYS="wait:$blocks char:x" "$program" "$rate" "$line" >/dev/null 2>&1 </dev/null ||
        status=$?
      case $status in
      1) [ -n "$holds_below" ] || holds_below=$rate ;;
      2) fails+=("$rate"); holds_below="" ;;
      *) echo "line $line rate $rate: exit $status" >&2; exit 1 ;;
      esac
    done
    echo "line $line channels $channels: holds <= ${holds_below:-none}; fails at ${fails[*]:-none}"
  done
done
