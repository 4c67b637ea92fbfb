#!/bin/sh
# Every test that ctest lists has a name a reader can use: a parameterised
# test's cases are named by its instantiation's name generator, never by
# their numbers (Suite/Test/0, Suite/Test/1, ...) nor by the bytes of their
# parameter.
#   test_names.sh CTEST BUILD
set -eu
"$1" --test-dir "$2" -N | sed -nE 's/^ *Test +#[0-9]+: //p' | awk '
  /GetParam\(\)/ { print; bad = 1; next }
  /\/0$/ { sub(/\/0$/, ""); zero[$0] = 1; next }
  /\/1$/ { sub(/\/1$/, ""); one[$0] = 1; next }
  END {
    for (t in zero) if (t in one) { print t "/0, " t "/1, ..."; bad = 1 }
    if (bad) print "test_names: the cases above have no readable name: give their INSTANTIATE_TEST_SUITE_P a name generator" > "/dev/stderr"
    exit bad
  }'
