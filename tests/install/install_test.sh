#!/usr/bin/env bash
# cmake --install into a fresh prefix, then each program run by its installed
# name on the simulated board, its manual page found by man, its documents
# in the doc folder.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qm70-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
export PATH="$prefix/bin:$PATH"
for program in pollmode fifomode intmode scope qm70-trace; do
  [ "$(command -v "$program")" = "$prefix/bin/$program" ] || fail "$program is not $prefix/bin/$program"
done

# Runs an installed program on the stepped simulated board; checks its exit
# code and that its output has TEXT.
check() {
  local code=$1 text=$2
  shift 2
  local out status=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QM70_SIM="clock=stepped" QM70_CONSOLE=screen \
    QM70_DISPLAY=headless "$@" 2>&1 </dev/null) || status=$?
  [ "$status" -eq "$code" ] || fail "$* ended with $status, not $code: $out"
  grep -qF -- "$text" <<<"$out" || fail "$* did not show '$text': $out"
}
check 1 "QM70 polled mode: -5 .. +5" env QM70_KEYS="wait:1 char:x" pollmode
check 1 "QM70 Int mode: -5 .. +5" env QM70_KEYS="char:x" fifomode 20000
check 1 "QM70 Int 10 mode: -5 .. +5" env QM70_KEYS="char:x" intmode 5000 10
check 0 "that's all folks..." env QM70_KEYS="ins alt-x" scope
check 0 "Usage: fifomode [RATE]" fifomode --help
check 0 "Usage: qm70-trace records|interrupts|summary|registers TRACE_FILE" qm70-trace --help

export MANPATH="$prefix/share/man"
for page in "1 pollmode" "1 fifomode" "1 intmode" "1 scope" "1 qm70-trace" "7 qm70"; do
  set -- $page
  found=$(man -w "$1" "$2") || fail "man finds no $2($1) in $MANPATH"
  [ "$found" = "$prefix/share/man/man$1/$2.$1.gz" ] || fail "man $1 $2 is $found"
  MANWIDTH=80 man "$1" "$2" 2>/dev/null | grep -q "^NAME" || fail "man $1 $2 shows no NAME"
done
for doc in README.md docs/scope.png; do
  [ -s "$prefix/share/doc/qm70/$doc" ] || fail "no $doc in $prefix/share/doc/qm70"
done
