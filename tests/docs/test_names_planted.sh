#!/bin/sh
# test_names.sh on listings that hold each fault it is there to catch, and on
# one that holds none: a stand-in for ctest prints the listing.
#   test_names_planted.sh TEST_NAMES_SH
set -eu
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '#!/bin/sh\ncat "%s/listing"\n' "$tmp" >"$tmp/ctest"
chmod +x "$tmp/ctest"
fail=0

# expect LISTING CODE [WORDS]: test_names.sh exits CODE on LISTING and, when
# WORDS are given, says them.
expect() {
    printf 'Test project /x\n%s\n\nTotal Tests: 9\n' "$1" >"$tmp/listing"
    code=0
    "$check" "$tmp/ctest" "$tmp" >"$tmp/out" 2>&1 || code=$?
    if [ "$code" != "$2" ] || { [ -n "${3-}" ] && ! grep -qF "$3" "$tmp/out"; }; then
        echo "test_names.sh exited $code (wanted $2) on:"
        cat "$tmp/listing"
        cat "$tmp/out"
        fail=1
    fi
}

expect '  Test  #1: Keys/KeyMapTest.GivesThePcCode/alt_minus
  Test  #2: Capture/RoundTrip.TheCapturePlayedBack/csv
  Test  #3: Plain.Test' 0
expect '  Test  #1: Cards/DriverTest.Detects/vga  # GetParam() = 16-byte object <FD-0B 00-00>' 1 \
    'NO_PRETTY_VALUES'
expect '  Test  #1: Cards/DriverTest.Detects/0
  Test  #2: Cards/DriverTest.Detects/1' 1 'qm70::test::CaseName'
expect '  Test #12: Settings/BadWord.IsRefused/7' 1 'named by a number'
expect '  Test  #1: Cards/DriverTest.Detects/0  # GetParam() = 16-byte object <FD-0B>' 1 \
    'named by a number'
exit $fail
