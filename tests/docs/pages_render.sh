#!/usr/bin/env bash
# Each built manual page reads with man(1) as it would installed: no warning
# from the formatter, and every page has its NAME, SYNOPSIS or DESCRIPTION,
# and SEE ALSO sections.
#   pages_render.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  err=$(mktemp)
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$err")
  if [ -s "$err" ]; then
    echo "$page: the formatter warns:" >&2
    cat "$err" >&2
    status=1
  fi
  rm -f "$err"
  for heading in NAME DESCRIPTION "SEE ALSO"; do
    if ! grep -q "^$heading\$" <<<"$text"; then
      echo "$page: no $heading section" >&2
      status=1
    fi
  done
done
exit $status
