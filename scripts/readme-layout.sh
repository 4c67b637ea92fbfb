#!/usr/bin/env bash
# The README's Layout block names every top-level folder of the source tree
# (build folders and hidden ones aside), and no folder that is not there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
readme=${README:-$here/README.md}
named=$(awk '/^## Layout$/ { in_layout = 1; next }
  in_layout && /^```/ { fenced++; if (fenced == 2) exit; next }
  in_layout && fenced == 1 && /^[a-z0-9_]+\// { sub(/\/.*/, ""); print }' "$readme" | sort)
present=$(cd "$here" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' \
  -printf '%f\n' | sort)
missing=$(comm -13 <(echo "$named") <(echo "$present"))
gone=$(comm -23 <(echo "$named") <(echo "$present"))
[ -z "$missing" ] || echo "readme-layout: the README's Layout names no" $missing >&2
[ -z "$gone" ] || echo "readme-layout: the README's Layout names" $gone "which the tree has not" >&2
[ -z "$missing$gone" ]
