#!/usr/bin/env bash
# The README's tables of settings, keys and exit codes are copies of tables
# in the manual page sources (docs/man/*.md); the pages are where they are
# edited. In the README each copy follows a marker line naming its page and
# section:
#   <!-- table: qm70.7 QM70_SIM -->
# and is the first table of that section.
#   scripts/readme-tables.sh           checks that every copy is the page's table
#   scripts/readme-tables.sh --update  rewrites the copies from the pages
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
readme=${README:-$here/README.md}
pages=$here/docs/man
mode=${1:---check}

wanted=$(mktemp)
trap 'rm -f "$wanted"' EXIT
awk -v pages="$pages" '
  # The first table of section `section` in page `page`, or "" if none.
  function table_of(page, section,    file, line, in_section, text, found) {
    file = pages "/" page ".md"
    text = ""; in_section = 0; found = 0
    while ((getline line < file) > 0) {
      if (line ~ /^##+ /) {
        if (found) break
        sub(/^##+ +/, "", line)
        in_section = line == section
        continue
      }
      if (in_section && line ~ /^\|/) { text = text line "\n"; found = 1; continue }
      if (found) break
    }
    close(file)
    return text
  }
  /^<!-- table: [^ ]+ .* -->$/ {
    print
    marker = $0
    sub(/^<!-- table: /, "", marker); sub(/ -->$/, "", marker)
    page = marker; sub(/ .*/, "", page)
    section = marker; sub(/^[^ ]+ /, "", section)
    t = table_of(page, section)
    if (t == "") { print "readme-tables: no table in " page " section " section > "/dev/stderr"; bad = 1 }
    printf "%s", t
    skipping = 1
    next
  }
  skipping && /^\|/ { next }
  { skipping = 0; print }
  END { exit bad }
' "$readme" >"$wanted"

if [ "$mode" = "--update" ]; then
  cp "$wanted" "$readme"
  exit 0
fi
if ! diff -u "$readme" "$wanted" >&2; then
  echo "readme-tables: the README's tables differ from the manual pages' (above: README, then pages)." >&2
  echo "Edit docs/man/*.md and run scripts/readme-tables.sh --update." >&2
  exit 1
fi
