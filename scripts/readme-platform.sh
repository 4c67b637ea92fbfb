#!/usr/bin/env bash
# The README's table of the platform's folders follows the CMake targets: one
# row per library of platform/, bottom to top as platform/CMakeLists.txt adds
# them, "facade" where the programs link it, and in brackets the platform
# libraries it links. The build writes what CMake holds to a file, one line a
# folder ("sim - bus clock trace core formats", "bus facade core"):
#   scripts/readme-platform.sh BUILD/platform_folders.txt
# checks the README's table (the rows after the marker line
# "<!-- platform folders -->") against it; the descriptions are the README's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
readme=${README:-$here/README.md}
[ $# -eq 1 ] || { echo "usage: $0 BUILD/platform_folders.txt" >&2; exit 2; }

awk '
  # The links in brackets, sorted, so that their order is the README'"'"'s own.
  function sorted(list,    n, a, i, j, t, out) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    out = ""
    for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") a[i]
    return out
  }
  FNR == NR {
    links = ""
    for (i = 3; i <= NF; i++) links = links (i > 3 ? " " : "") $i
    want[++wanted] = $1 "/ " ($2 == "facade" ? "facade" : "-") " (" sorted(links) ")"
    next
  }
  /^<!-- platform folders -->$/ { in_table = 1; next }
  in_table && /^```/ { fenced++; if (fenced == 2) in_table = 0; next }
  in_table && fenced == 1 && /^[a-z0-9_]+\// {
    folder = $1
    facade = $0 ~ / facade +\(/ ? "facade" : "-"
    links = $0; sub(/.*\(/, "", links); sub(/\).*/, "", links)
    have[++had] = folder " " facade " (" sorted(links) ")"
  }
  END {
    bad = 0
    if (!had) { print "readme-platform: no table after <!-- platform folders --> in the README" > "/dev/stderr"; exit 1 }
    for (i = 1; i <= had; i++) { split(have[i], f, " "); row[f[1]] = have[i]; place[f[1]] = i }
    for (i = 1; i <= wanted; i++) {
      split(want[i], f, " ")
      if (!(f[1] in row)) { printf "readme-platform: the README has no row for %s, CMake has \"%s\"\n", f[1], want[i] > "/dev/stderr"; bad = 1 }
      else if (row[f[1]] != want[i]) { printf "readme-platform: the README has \"%s\", CMake has \"%s\"\n", row[f[1]], want[i] > "/dev/stderr"; bad = 1 }
      known[f[1]] = i
    }
    for (i = 1; i <= had; i++) {
      split(have[i], f, " ")
      if (!(f[1] in known)) { printf "readme-platform: the README has a row for %s, CMake has no such library\n", f[1] > "/dev/stderr"; bad = 1 }
    }
    if (!bad) for (i = 1; i <= wanted; i++) {
      split(want[i], f, " ")
      if (place[f[1]] != i) { printf "readme-platform: row %d of the README is %s, CMake adds it as folder %d\n", place[f[1]], f[1], i > "/dev/stderr"; bad = 1 }
    }
    if (bad) print "readme-platform: a row is: folder/, what it holds, \"facade\" if the programs link it, (the platform libraries it links); in the order platform/CMakeLists.txt adds them." > "/dev/stderr"
    exit bad
  }
' "$1" "$readme"
