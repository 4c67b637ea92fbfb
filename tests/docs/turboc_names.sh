#!/usr/bin/env bash
# The Turbo C names on qm70-sdk(7) are the headers' own: every name the page
# gives for a header is defined there (a function or a macro), and the names
# the page says are left out are the header's own "Left out" list, none of
# them defined.
#   turboc_names.sh SOURCE_DIR
set -euo pipefail
root=$1
page=$root/docs/man/qm70-sdk.7.md
status=0
# The backquoted names of the row of HEADER in the table after HEADING.
row_names() {
  awk -v heading="$1" -v header="\`turboc/$2.h\`" '
    index($0, heading) == 1 { on = 1; next }
    on && /^#/ { on = 0 }
    on && index($0, "| " header " |") == 1 { print }' "$page" |
    sed 's/^| `turboc\/[a-z]*\.h` |//' | grep -o '`[A-Za-z_][A-Za-z0-9_]*`' | tr -d '`' | sort -u
}
for name in dos conio bios graphics; do
  header=$root/turboc/$name.h
  listed=$(awk '/^\/\/.*has the same list:$/ { on = 1; next } on && /^\/\/   / { print; next } { on = 0 }' "$header" |
    sed 's|^//||' | tr ' ' '\n' | sed '/^$/d' | sort -u)
  [ -n "$listed" ] || { echo "turboc/$name.h has no list of the names it leaves out ("... has the same list:")" >&2; status=1; continue; }
  left=$(row_names "### Left out" "$name")
  if [ "$listed" != "$left" ]; then
    echo "turboc/$name.h leaves out other names than qm70-sdk(7) says:" >&2
    diff <(echo "$listed") <(echo "$left") | sed 's/^</  header:/; s/^>/  page:/' | grep ':' >&2 || true
    status=1
  fi
  for n in $listed; do
    if grep -qE "^(inline|#define) [^(]*\\b$n\\b *\\(|^#define $n\\b" "$header"; then
      echo "turboc/$name.h defines $n, which it lists as left out" >&2
      status=1
    fi
  done
  for n in $(row_names "## TURBO C NAMES" "$name"); do
    case $n in [A-Z]*) continue ;; esac # the BGI's constants, words of the table
    grep -qE "^inline [^(]*\\b$n\\(|^#define $n\\b" "$header" ||
      { echo "qm70-sdk(7) gives $n for turboc/$name.h, which does not define it" >&2; status=1; }
  done
done
exit $status
