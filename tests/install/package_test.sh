#!/usr/bin/env bash
# The .deb that cpack makes: exactly the programs, pages and documents, the
# libraries they link declared as dependencies (and present here), and a
# package that dpkg installs (into a private root, never the system's) and
# whose programs then run from it.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg dpkg-query; do
  command -v "$tool" >/dev/null || { echo "package_test: no $tool here" >&2; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qm70-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/out/qm70_*.deb)

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(sort <<'LIST'
./usr/bin/fifomode
./usr/bin/intmode
./usr/bin/pollmode
./usr/bin/qm70-trace
./usr/bin/scope
./usr/share/doc/qm70/README.md
./usr/share/doc/qm70/changelog.gz
./usr/share/doc/qm70/copyright
./usr/share/doc/qm70/docs/scope.png
./usr/share/man/man1/fifomode.1.gz
./usr/share/man/man1/intmode.1.gz
./usr/share/man/man1/pollmode.1.gz
./usr/share/man/man1/qm70-trace.1.gz
./usr/share/man/man1/scope.1.gz
./usr/share/man/man7/qm70.7.gz
LIST
)
[ "$files" = "$expected" ] || fail "the package holds:
$files
and not:
$expected"

[ "$(dpkg-deb -f "$deb" Package)" = qm70 ] || fail "the package is not named qm70"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  grep -qxF -- "$lib" <<<"$names" || fail "Depends ($depends) lacks $lib"
done
# Every package it depends on is one this machine has installed.
for dep in $names; do
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "install ok installed" ||
    fail "the dependency $dep is not an installed package here"
done

# dpkg installs it into a root of its own (its dependencies live in the
# system, so they are not looked for there); without root, where dpkg cannot
# give the files their owner, the package is unpacked there instead.
root=$work/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i failed: $(cat "$work/dpkg.log")"
  dpkg --root="$root" -s qm70 | grep -q "^Status: install ok installed" ||
    fail "dpkg does not count qm70 as installed"
else
  echo "package_test: not root: unpacking the package instead of installing it"
  dpkg-deb -x "$deb" "$root"
fi
out=$(QM70_SIM="clock=stepped" QM70_CONSOLE=screen QM70_KEYS="wait:1 char:x" \
  "$root/usr/bin/pollmode" </dev/null 2>&1) && status=0 || status=$?
[ "$status" -eq 1 ] || fail "the packaged pollmode ended with $status: $out"
grep -qF "QM70 polled mode" <<<"$out" || fail "the packaged pollmode showed: $out"
for page in man1/pollmode.1 man1/fifomode.1 man1/intmode.1 man1/scope.1 man1/qm70-trace.1 man7/qm70.7; do
  MANWIDTH=80 man -l "$root/usr/share/man/$page.gz" 2>/dev/null | grep -q "^NAME" ||
    fail "the packaged $page does not read"
done
