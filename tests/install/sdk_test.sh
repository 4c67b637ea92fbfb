#!/usr/bin/env bash
# The SDK as an owner meets it: the suite installed into a fresh prefix, its
# examples copied from the installed tree and built out of tree against that
# prefix alone (with CMake, and the logger again with g++ and pkg-config), run
# on the stepped simulated board, and the logger's figures checked against the
# same acquisition's FIFO words taken from the trace, on the simulated bus and
# through the trapped real-port instructions; the stream's subscriber's means
# checked against the capture of the installed fifomode it subscribed to; the
# interrupt-driven logger the same way on the stepped clock and the real one,
# on a line of each controller. The Turbo C programs (a .c file among them,
# built with the page's template) read what they read under Turbo C. Then
# once more against
# the tree of the .debs unpacked into a private root. Every installed header
# compiles alone, with the installed include root only.
#   sdk_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qm70-sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "sdk_test: $*" >&2; exit 1; }
for tool in cmake g++ pkg-config python3 cpack dpkg-deb; do
  command -v "$tool" >/dev/null || fail "no $tool here (scripts/deps.sh installs it)"
done

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
includes=$prefix/include/qm70
[ -f "$includes/board/board.h" ] || fail "no board/board.h under $includes"

# Nothing of the platform's insides is installed: only the facades and what
# they include.
for internal in platform/sim platform/boot platform/ioport platform/capture platform/protocol; do
  [ ! -e "$includes/$internal" ] || fail "$internal is installed"
done
while IFS= read -r header; do
  name=${header#"$includes"/}
  printf '#include "%s"\nint main() {}\n' "$name" >"$work/one.cpp"
  g++ -std=c++20 -fsyntax-only -I "$includes" "$work/one.cpp" 2>"$work/one.log" ||
    fail "the installed $name does not compile alone: $(cat "$work/one.log")"
done < <(find "$includes" -name '*.h' | sort)

# Builds the examples from DOC (an installed doc folder) against PREFIX
# alone, into OUT: OUT/logger/qm70-logger, OUT/turboc/qmpoll and
# OUT/stream/qm70-subscribe.
build_examples() {
  local doc=$1 against=$2 out=$3
  mkdir -p "$out"
  cp -r "$doc/examples" "$out/src"
  for example in logger irqlog turboc tcvolts stream; do
    cmake -S "$out/src/$example" -B "$out/$example" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$against" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$out/$example.log" 2>&1 &&
      cmake --build "$out/$example" >>"$out/$example.log" 2>&1 ||
      fail "the $example example does not build against $against: $(cat "$out/$example.log")"
  done
  grep -q "$against" "$out/logger/CMakeCache.txt" || fail "the logger found QM70 elsewhere than $against"
}
build_examples "$prefix/share/doc/qm70-dev" "$prefix" "$work/cmake"

pc=$work/pkgconfig
mkdir -p "$pc"
pcdir=$(dirname "$(find "$prefix" -name qm70.pc | head -1)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs qm70) ||
  fail "pkg-config finds no qm70 in $pcdir"
# shellcheck disable=SC2086
g++ -O2 "$work/cmake/src/logger/logger.cpp" $flags -o "$pc/qm70-logger" 2>"$pc/build.log" ||
  fail "the logger does not build with pkg-config's flags ($flags): $(cat "$pc/build.log")"

# The logger's CSV for 3 blocks of 400 scans of channels 2..5, and the same
# figures computed from the FIFO words of its trace. CLOCK (default stepped)
# is the clock= word; LINE, when set, the irqlog's interrupt line.
check_logger() {
  local program=$1 name=$2
  local out=$work/$name.csv trace=$work/$name.trace status=0 line=()
  [ -z "${LINE:-}" ] || line=("$LINE")
  QM70_SIM="clock=${CLOCK:-stepped} noise=0.01 seed=3 ch2=sine:1.5:40 ch3=dc:-2.25 ch4=square:1:25:0.5" \
    QM70_CONSOLE=stream QM70_TRACE=$trace "$program" 2 5 8000 3 "${line[@]}" 400 >"$out" 2>&1 </dev/null ||
    status=$?
  [ "$status" -eq 0 ] || fail "$name ended with $status: $(cat "$out")"
  python3 - "$trace" "$out" <<'PY' || fail "$name's figures are not its acquisition's"
import sys
trace, csv = sys.argv[1], sys.argv[2]
words = []
for line in open(trace):
    f = line.split()
    if len(f) >= 4 and f[1] == "in16" and f[2] == "0x0220":
        n = int(f[4][1:]) if len(f) > 4 and f[4].startswith("x") else 1
        words += [int(f[3], 16)] * n
first, count, scans, blocks = 2, 4, 400, 3
assert len(words) == count * scans * blocks, f"{len(words)} FIFO words in the trace"
volts = 5 / 32767  # range 1: -5..+5, signed codes
lines = ["block,channel,mean_code,mean_volts,peak_to_peak_volts"]
for b in range(blocks):
    block = [w - 65536 if w >= 32768 else w for w in words[b * count * scans:(b + 1) * count * scans]]
    for c in range(count):
        s = block[c::count]
        mean = int(sum(s) / scans)  # the integer division truncates toward zero
        lines.append("%d,%d,%d,%.5f,%.5f" % (b + 1, first + c, mean, mean * volts,
                                             (max(s) - min(s)) * volts))
got = open(csv).read().splitlines()
if got != lines:
    print("expected:", *lines, "got:", *got, sep="\n", file=sys.stderr)
    sys.exit(1)
PY
}
check_logger "$work/cmake/logger/qm70-logger" cmake-logger
# The same binary on the real-port code with every port permission off: each
# in and out is trapped and served by the simulated board, the same run.
QM70_BUS=ioport-check check_logger "$work/cmake/logger/qm70-logger" ioport-check-logger
cmp -s "$work/cmake-logger.csv" "$work/ioport-check-logger.csv" ||
  fail "the logger on ioport-check differs from the logger on sim"
check_logger "$pc/qm70-logger" pkgconfig-logger
cmp -s "$work/cmake-logger.csv" "$work/pkgconfig-logger.csv" ||
  fail "the CMake and pkg-config builds of the logger differ"

# The interrupt-driven logger: the same figures, the block announced by the
# board's interrupt, on both clocks and on a line of either controller.
for line in 5 10; do
  for clock in stepped real; do
    LINE=$line CLOCK=$clock check_logger "$work/cmake/irqlog/qm70-irqlog" "irqlog-$line-$clock"
    trace=$work/irqlog-$line-$clock.trace
    vector=$(printf '0x%02x' $((line < 8 ? line + 8 : line - 8 + 0x70)))
    grep -q " setvect $vector\$" "$trace" || fail "irqlog on line $line set no vector $vector"
    [ "$(grep -c " irq $line\$" "$trace")" -ge 3 ] || fail "irqlog on line $line took no 3 interrupts"
    eois=$(grep -A2 " irq $line\$" "$trace" | grep -c " out8 0xa0 0x20\$" || true)
    if [ "$line" -gt 7 ]; then
      [ "$eois" -ge 3 ] || fail "irqlog on line $line sent no end-of-interrupt to the second controller"
    else
      [ "$eois" -eq 0 ] || fail "irqlog on line $line sent an end-of-interrupt to the second controller"
    fi
    # At its end the line is masked again and the old vector is back.
    [ "$(grep " setvect $vector\$" "$trace" | wc -l)" -eq 2 ] || fail "irqlog on line $line did not put the vector back"
  done
done
out=$(QM70_SIM="clock=stepped irq=never" QM70_CONSOLE=stream "$work/cmake/irqlog/qm70-irqlog" \
  0 0 8000 1 5 100 2>&1 </dev/null) && status=0 || status=$?
[ "$status" -eq 2 ] && grep -qF "no interrupt came from the board" <<<"$out" ||
  fail "irqlog with a board that never interrupts ended with $status: $out"

# The Turbo C program: three key tests without a key, then x.
out=$(QM70_SIM="clock=stepped ch0=dc:1.25 noise=0" QM70_CONSOLE=screen QM70_KEYS="wait:3 char:x" \
  "$work/cmake/turboc/qmpoll" 2>&1 </dev/null) && status=0 || status=$?
[ "$status" -eq 0 ] || fail "qmpoll ended with $status: $out"
grep -qF "QM70 channel 0, range register 1" <<<"$out" || fail "qmpoll showed: $out"
grep -qF "conversion     3: code  8192" <<<"$out" || fail "qmpoll showed: $out"

# A Turbo C program reads a word as Turbo C's int held it: negative and
# positive codes in range 1 (signed codes) and in range 3 (unsigned codes,
# whose int is negative from 0x8000 up), the voltages right in both.
tcvolts_check() {
  local range=$1 want=$2 got status=0
  got=$(QM70_SIM="clock=stepped noise=0 range=$range ch0=dc:$3 ch1=dc:$4 ch2=dc:$5 ch3=dc:$6" \
    QM70_CONSOLE=stream "$work/cmake/tcvolts/tcvolts" 2>&1 </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "tcvolts in range $range ended with $status: $got"
  [ "$got" = "$want" ] || fail "tcvolts in range $range showed:
$got
and not:
$want"
}
tcvolts_check 1 "range 1
channel 0: code  -6553  -0.99994 V
channel 1: code   6553   0.99994 V
channel 2: code -32768  -5.00015 V
channel 3: code  32767   5.00000 V" -1 1 -6 6
tcvolts_check 3 "range 3
channel 0: code  13107   1.00000 V
channel 1: code -13108   4.00000 V
channel 2: code     -1   5.00000 V
channel 3: code      0   0.00000 V" 1 4 6 0

# The Turbo C start-up names, from a .c file built with the page's template.
here=$(cd "$(dirname "$0")" && pwd)
cmake -S "$here/tcnames" -B "$work/tcnames" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/tcnames.log" 2>&1 &&
  cmake --build "$work/tcnames" >>"$work/tcnames.log" 2>&1 ||
  fail "tcnames does not build: $(cat "$work/tcnames.log")"
got=$(QM70_SIM="clock=stepped" QM70_CONSOLE=screen QM70_DISPLAY=headless QM70_GRAPHICS=vga \
  QM70_KEYS="char:a up alt-x char:b" "$work/tcnames/tcnames" 2>"$work/tcnames.err" </dev/null |
  sed '/^$/d') || fail "tcnames ended with an error: $got $(cat "$work/tcnames.err")"
want="012|
bioskey(1) 1e61, again 1e61, kbhit 1
getch 97
bioskey(0) 4800
getch 0 then 45
bioskey(0) 3062, bioskey(2) 0
detectgraph 9 2
grapherrormsg Graphics hardware not detected
getmaxcolor 15 getcolor 14 getx 30 gety 40
cleardevice: getx 0 gety 0
ticks 0"
[ "$got" = "$want" ] || fail "tcnames showed:
$got
and not:
$want"
grep -qxF "tcnames: setvect(0x1c): this machine has no timer tick, the handler is never called (qm70-sdk(7))" \
  "$work/tcnames.err" || fail "tcnames said on stderr: $(cat "$work/tcnames.err")"

# An owner's program answers --help and --version with its own texts, the
# Turbo C one too, before it touches any machine.
help_check() {
  local program=$1 option=$2 want=$3 got status=0
  got=$(QM70_SIM="bogus=1" "$program" "$option" 2>&1 </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "$(basename "$program") $option ended with $status: $got"
  [ "$got" = "$want" ] || fail "$(basename "$program") $option gave:
$got
and not:
$want"
}
help_check "$work/cmake/logger/qm70-logger" --version "qm70-logger 1.1 (an example of the QM70 SDK)"
help_check "$work/cmake/logger/qm70-logger" --help "$(sed -n '/^static const char Usage/,/;$/p' \
  "$work/cmake/src/logger/logger.cpp" | sed -n 's/^ *"\(.*\)\\n"[;]*$/\1/p')"
help_check "$work/cmake/turboc/qmpoll" --version "qmpoll 1.0"
help_check "$work/cmake/tcvolts/tcvolts" --version "tcvolts 1.0"
help_check "$work/cmake/turboc/qmpoll" --help "Usage: qmpoll
Shows the code of each conversion of channel 0 of the QM70 at 0x220 until a
key is pressed. Exit codes: 0 a key; 2 no board."

# The stream's subscriber against the installed fifomode on a loopback port
# below the ephemeral range: every block it prints has the means of the
# capture's block of that number (fifomode's messages are its blocks, from 1).
check_subscriber() {
  local subscriber=$1 name=$2 port
  port=$(python3 -c 'import random; print(random.randrange(20000, 32000))')
  local out=$work/$name.txt capture=$work/$name.csv
  "$subscriber" "tcp://127.0.0.1:$port" >"$out" 2>&1 &
  local reader=$!
  # The real clock: the program's start takes two seconds before its first
  # block, time enough for the subscriber to be there.
  QM70_STREAM=$port QM70_CAPTURE=$capture QM70_SIM="clock=real ch2=dc:1.5 ch3=dc:-2.25" \
    QM70_CONSOLE=stream QM70_KEYS="wait:3 char:x" "$prefix/bin/fifomode" 570000 >/dev/null 2>&1 \
    </dev/null || true
  wait "$reader" || fail "$name ended badly: $(cat "$out")"
  python3 - "$capture" "$out" <<'PY' || fail "$name's means are not the capture's"
import csv, sys
rows = [r for r in csv.reader(open(sys.argv[1])) if r and not r[0].startswith("#")][1:]
codes = [int(r[3]) for r in rows if r[4] != ""]  # paced words: the range is known
lines = [l.split() for l in open(sys.argv[2]) if l.split()[1:2] == ["block"]]
assert lines, "no block printed: " + open(sys.argv[2]).read()
assert open(sys.argv[2]).read().splitlines()[-2] == "end: exit code 1"
for fields in lines:
    seq = int(fields[0])
    block = codes[(seq - 1) * 32000:seq * 32000]
    assert len(block) == 32000, "block %d is not in the capture" % seq
    for e, field in enumerate(fields[2:]):
        entry, mean = field.split("=")
        assert entry == "%d:Normal" % e, field
        want = sum(c - 65536 if c >= 32768 else c for c in block[e::16]) / 2000 * 5 / 32767
        assert abs(float(mean) - want) < 2e-5, (seq, field, want)
PY
}
check_subscriber "$work/cmake/stream/qm70-subscribe" cmake-subscriber

# The .debs, unpacked into a root of their own: the examples build against it.
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
# qm70-dev brings qm70 of its own version: its page's qm70(7) is there.
version=$(dpkg-deb -f "$work"/debs/qm70_*.deb Version)
dev_depends=$(dpkg-deb -f "$work"/debs/qm70-dev_*.deb Depends)
grep -qF "qm70 (= $version)" <<<"$dev_depends" ||
  fail "qm70-dev depends on $dev_depends, not on qm70 (= $version)"
root=$work/root
for deb in "$work"/debs/qm70_*.deb "$work"/debs/qm70-dev_*.deb; do
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
  dpkg-deb -x "$deb" "$root"
done
build_examples "$root/usr/share/doc/qm70-dev" "$root/usr" "$work/deb"
check_logger "$work/deb/logger/qm70-logger" deb-logger
