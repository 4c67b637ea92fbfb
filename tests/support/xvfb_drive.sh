#!/usr/bin/env bash
# Runs a program in a window on a private X server (Xvfb) and drives it like a
# person would: wait for its window, type keys, look at the screen.
#
#   xvfb_drive.sh [--stdout FILE] [--stderr FILE] [--timeout SECONDS] STEP... -- PROGRAM [ARGS...]
#
# Steps run in the order given, after the program has started:
#   --window REGEX    wait until a visible window whose title matches REGEX is
#                     mapped, then give it the keyboard (every later step acts on it)
#   --keys "K1 K2"    type keys, one after the other (xdotool key names:
#                     Up Down Left Right Home End Prior Next Insert Delete
#                     ctrl+Home alt+x Escape Return space a F1 ...)
#   --wait-for TEXT   wait until the program's standard output contains TEXT
#   --wait-trace TEXT wait until the program's trace (the file QM70_TRACE
#                     names) contains TEXT: the machine has got that far
#                     (the lines come a few kilobytes at a time); '' waits
#                     until the trace is made, at the program's first board access
#   --shot FILE.png   save what the window shows (ImageMagick's import), once
#                     the picture has stopped changing: a program presents
#                     what it drew when it waits for a key, a moment after
#                     it printed anything
#   --close HELPER    close the window as its close button would, with the
#                     x_close_window program that tests/support builds
#   --destroy HELPER  destroy the window from another client (x_close_window
#                     --destroy), under the program's feet
#   --kill-server     end the X server under the program (a dropped ssh -X)
#   --signal NAME     send the program a signal (kill -NAME)
#   --sleep SECONDS   pause (prefer --wait-for)
# Then it waits for the program to end and exits with the program's exit code.
#
# Each wait gives up after --timeout seconds (default 20): the program is
# killed and the exit code is 124, with the step that timed out on stderr.
# Exit code 77 (the automake/CTest convention for a skipped test) when Xvfb,
# xdotool or import is missing. The program's standard output goes to
# --stdout (default: discarded unless it is needed for --wait-for, then a
# temporary file). The server picks a free display itself (-displayfd), so
# runs in parallel never collide; it is stopped on every way out.
set -u

stdout_file="" stderr_file=/dev/null timeout=20
steps=()
while [ $# -gt 0 ]; do
  case "$1" in
    --stdout) stdout_file=$2; shift 2 ;;
    --stderr) stderr_file=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --window|--keys|--wait-for|--wait-trace|--shot|--close|--destroy|--signal|--sleep) steps+=("$1" "$2"); shift 2 ;;
    --kill-server) steps+=("$1" ""); shift ;;
    --) shift; break ;;
    *) echo "xvfb_drive.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "xvfb_drive.sh: no program given (after --)" >&2; exit 2; }

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "xvfb_drive.sh: $tool is not installed" >&2; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-drive.XXXXXX")
[ -n "$stdout_file" ] || stdout_file=$work/stdout
xvfb_pid="" program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset: by default an X server resets when its last client leaves and
# drops every connection still in its setup. The readiness check below is such
# a last client; on a busy machine the server may take its leaving and the
# program's connection in one round, and the program then finds no display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 $((timeout * 10))); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "xvfb_drive.sh: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
# The server has said its number; wait until it also takes connections, so
# that a busy machine cannot make the program find no display.
ready=""
for _ in $(seq 1 $((timeout * 10))); do
  xdotool getdisplaygeometry >/dev/null 2>"$work/xdotool.err" && { ready=1; break; }
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "xvfb_drive.sh: the X server on $DISPLAY takes no connections:" >&2
  cat "$work/xdotool.err" "$work/xvfb.log" >&2
  exit 1
fi

"$@" >"$stdout_file" 2>"$stderr_file" </dev/null &
program_pid=$!

fail() {
  echo "xvfb_drive.sh: $*" >&2
  exit 124
}

# Said with a failure: a program that found no display may have lost the
# server, and the server's own log tells why.
server_state() {
  if kill -0 "$xvfb_pid" 2>/dev/null; then
    printf ' (the X server on %s still runs)' "$DISPLAY"
  else
    printf ' (the X server on %s has ended; its log:\n%s)' "$DISPLAY" "$(cat "$work/xvfb.log")"
  fi
}

# Polls `condition` (a command) every 0.1 s until it holds or time runs out.
wait_until() {
  local what=$1; shift
  for _ in $(seq 1 $((timeout * 10))); do
    "$@" && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for $what$(server_state)"
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

find_window() { window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1); [ -n "$window" ]; }
output_has() { grep -qF -- "$1" "$stdout_file"; }
trace_has() {
  if [ -z "$1" ]; then [ -e "$QM70_TRACE" ]; else grep -qF -- "$1" "$QM70_TRACE" 2>/dev/null; fi
}
# The same picture twice, a quarter of a second apart.
window_settled() {
  import -window "$window" -depth 8 "rgb:$work/before" 2>/dev/null || return 1
  sleep 0.25
  import -window "$window" -depth 8 "rgb:$work/after" 2>/dev/null || return 1
  cmp -s "$work/before" "$work/after"
}

window=""
i=0
while [ $i -lt ${#steps[@]} ]; do
  step=${steps[$i]} arg=${steps[$((i + 1))]}
  i=$((i + 2))
  case "$step" in
    --window)
      wait_until "a window named '$arg'" find_window "$arg"
      # No window manager runs here: the keyboard goes where the pointer is,
      # and the focus is set as well.
      xdotool mousemove --window "$window" 5 5
      xdotool windowfocus "$window" 2>/dev/null
      ;;
    --keys)
      [ -n "$window" ] || fail "--keys needs a --window step before it"
      for key in $arg; do
        xdotool key --delay 20 "$key" || fail "xdotool cannot type '$key'"
        sleep 0.05
      done
      ;;
    --wait-for) wait_until "'$arg' in the output" output_has "$arg" ;;
    --wait-trace)
      [ -n "${QM70_TRACE:-}" ] || fail "--wait-trace needs QM70_TRACE set to the trace file"
      wait_until "'$arg' in the trace $QM70_TRACE" trace_has "$arg"
      ;;
    --shot)
      [ -n "$window" ] || fail "--shot needs a --window step before it"
      wait_until "the window's picture to settle" window_settled
      import -window "$window" "$arg" || fail "cannot save the window as $arg"
      ;;
    --close)
      [ -n "$window" ] || fail "--close needs a --window step before it"
      "$arg" "$window" || fail "cannot close the window with $arg"
      ;;
    --destroy)
      [ -n "$window" ] || fail "--destroy needs a --window step before it"
      "$arg" --destroy "$window" || fail "cannot destroy the window with $arg"
      ;;
    --kill-server)
      kill -KILL "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
      xvfb_pid=""
      ;;
    --signal) kill -"$arg" "$program_pid" || fail "cannot send SIG$arg to the program" ;;
    --sleep) sleep "$arg" ;;
  esac
done

program_done() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_until "the program to end" program_done
wait "$program_pid"
code=$?
program_pid=""
exit "$code"
