#!/bin/sh
# A test preset that picks its tests by name (CMakePresets.json) picks some
# with every alternative of its pattern: a suite renamed or removed must not
# leave a sanitizer stage silently running fewer tests than it says.
#   preset_filters.sh CTEST BUILD PRESETS_JSON
set -eu
"$1" --test-dir "$2" -N | sed -nE 's/^ *Test +#[0-9]+: //p' >"${TMPDIR:-/tmp}/qm70-preset-names.$$"
trap 'rm -f "${TMPDIR:-/tmp}/qm70-preset-names.$$"' EXIT
python3 - "$3" "${TMPDIR:-/tmp}/qm70-preset-names.$$" <<'PY'
import json, re, sys
presets = json.load(open(sys.argv[1])).get("testPresets", [])
names = open(sys.argv[2]).read().split()
bad = 0
for p in presets:
    pattern = p.get("filter", {}).get("include", {}).get("name")
    if not pattern:
        continue
    # ^(A|B|...)SUFFIX: each alternative on its own, with the suffix.
    m = re.fullmatch(r"\^\(([^()]*)\)(.*)", pattern)
    alternatives = ["^" + a + m.group(2) for a in m.group(1).split("|")] if m else [pattern]
    for a in alternatives:
        if not any(re.search(a, n) for n in names):
            print("preset_filters: %s: %s picks no test" % (p["name"], a), file=sys.stderr)
            bad = 1
sys.exit(bad)
PY
