#!/usr/bin/env bash
# Every .deb that cpack makes passes lintian, Debian's package checker, with no
# error and no warning, and no hardening tag of any level (a program built
# without Debian's hardening flags, cmake/Hardening.cmake, is only told as
# information); its informational tags are shown.
#   lintian_test.sh BUILD_DIR [unfortified]
# `unfortified`: the build leaves FORTIFY out by design (the sanitizer builds),
# so hardening-no-fortify-functions is expected there; every other hardening
# tag still fails.
set -euo pipefail
build=$1
expected='^$'
[ "${2:-}" = unfortified ] && expected=': hardening-no-fortify-functions '
command -v lintian >/dev/null || { echo "lintian_test: no lintian (scripts/deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qm70-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  echo "lintian_test: cpack failed: $(cat "$work/cpack.log")" >&2
  exit 1
}
shopt -s nullglob
debs=("$work"/out/*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "lintian_test: cpack made no .deb" >&2; exit 1; }
status=0
lintian --fail-on error,warning --tag-display-limit 0 --display-info "${debs[@]}" \
  >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || echo "lintian_test: lintian found errors or warnings (exit $status)" >&2
if grep -E '^[A-Z]: [^ ]+: hardening-' "$work/lintian.log" | grep -v -E "$expected" >"$work/hardening.log"; then
  echo "lintian_test: built without some of the hardening: $(cut -d' ' -f3 "$work/hardening.log" | sort -u | tr '\n' ' ')" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
