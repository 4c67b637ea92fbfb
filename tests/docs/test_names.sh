#!/bin/sh
# Every test that ctest lists has a name a reader can use: a parameterised
# test's cases are named by its instantiation's name generator, never by
# their numbers (Suite/Test/0, Suite/Test/1, ...) nor by the bytes of their
# parameter (what ctest shows after "GetParam() =" when a target is
# registered without NO_PRETTY_VALUES).
#   test_names.sh CTEST BUILD
set -eu
"$1" --test-dir "$2" -N | sed -nE 's/^ *Test +#[0-9]+: //p' | awk '
  /GetParam\(\)/ { print "  " $0; bytes = 1; sub(/ +# *GetParam\(\).*/, "") }
  /\/[0-9]+$/ { if (!bytes) print "  " $0; number = 1 }
  END {
    if (bytes) {
      print "test_names: the cases above carry their parameter'"'"'s bytes: register the test target" \
            " with qm70_add_gtests (cmake/testing.cmake), which lists cases with NO_PRETTY_VALUES" \
            > "/dev/stderr"
    }
    if (number) {
      print "test_names: the cases above are named by a number: give their INSTANTIATE_TEST_SUITE_P" \
            " a fourth argument that names each case by the words that say what it is, e.g." \
            > "/dev/stderr"
      print "    [](const auto& info) { return qm70::test::CaseName(info.param.what); }" > "/dev/stderr"
      print "  (#include \"tests/support/case_name.h\"; CaseName makes any text a valid case name)" \
            > "/dev/stderr"
    }
    exit bytes || number
  }' >&2
