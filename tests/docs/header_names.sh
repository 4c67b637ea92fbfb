#!/bin/sh
# Every platform header has a name of its own: `#include "x.h"` read alone,
# a file list or a stack trace must never leave a reader guessing which
# folder's x.h is meant. Name a new header by what it does, not by where.
#   header_names.sh SOURCE_DIR
set -u
cd "$1" || exit 2
twins=$(find platform -name '*.h' | sed 's#.*/##' | sort | uniq -d)
[ -z "$twins" ] && exit 0
for name in $twins; do
    echo "header_names: $name is the name of more than one platform header:" >&2
    find platform -name "$name" | sort | sed 's/^/  /' >&2
done
exit 1
