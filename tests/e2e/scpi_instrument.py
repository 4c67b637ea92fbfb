#!/usr/bin/python3
"""The instrument by name over PyVISA: every setting of the scope set and read
back against the same keys from a key script (screens and trace), *LRN? and
*RST, the measurements against the screen and the capture. Run by ctest
(tests/e2e/CMakeLists.txt), one test case each:
    scpi_instrument.py InstrumentTest.test_...
with the programs' paths as scpi_pyvisa.py takes them."""

import csv
import os
import time
import unittest

from scpi_pyvisa import Run

# The scope's controls as its keys reach them: the control's place in the
# column (Down from MODE), its large step (End/PgDn; 1: the same as
# Left/Right), and how a value of the SCPI command is the index its keys step.
VOLTS = [0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1]
SECONDS = [0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1]
POINTS = [400, 1000, 2000, 4000, 10000, 20000]
MODES = ["MAN", "SING", "AUTO", "NORM"]
CONTROLS = {  # command: (place, large step, first value)
    ":ACQ:MODE": (0, 1, 0),
    ":CHAN:SCAL": (1, 1, 11),
    ":TIM:SCAL": (2, 1, 0),
    ":CHAN:POS": (4, 8, 0),
    ":TIM:POS": (5, 10, 0),
    ":ACQ:POIN": (6, 1, 0),
    ":CHAN:NUMB": (7, 1, 0),
}


class Keys:
    """The scope's settings as a person at its keyboard changes them: the
    key script that does what one SCPI setting does, and the settings it
    leaves (index settings as indexes, positions in divisions)."""

    def __init__(self):
        self.now = {c: v[2] for c, v in CONTROLS.items()}

    def limit_v(self):
        v = int(VOLTS[self.now[":CHAN:SCAL"]] * 1e6 + 0.5)
        return (1000000 * 8 - v * 8) // v // 2

    def limit_t(self):
        return (POINTS[self.now[":ACQ:POIN"]] - 400) // 40

    def bounds(self, command):
        return {":ACQ:MODE": (0, 3), ":CHAN:SCAL": (0, 11), ":TIM:SCAL": (0, 10),
                ":ACQ:POIN": (0, 5), ":CHAN:POS": (-self.limit_v(), self.limit_v()),
                ":TIM:POS": (0, self.limit_t()), ":CHAN:NUMB": (0, 7)}[command]

    def to(self, command, target):
        """Keys from MODE to the control, its steps to `target` (bounded as
        the keys bound it), and back to MODE."""
        place, large, _ = CONTROLS[command]
        least, most = self.bounds(command)
        target = min(max(target, least), most)
        keys = ["down"] * place
        now = self.now[command]
        while now != target:
            way = abs(target - now)
            big = large > 1 and way >= large
            step = large if big else 1
            if target > now:
                keys.append("pgdn" if big else "right")
                now += step
            else:
                keys.append("end" if big else "left")
                now -= step
        self.now[command] = target
        if command == ":CHAN:SCAL":
            self.now[":CHAN:POS"] = 0
        if command == ":ACQ:POIN":
            self.now[":TIM:POS"] = 0
        return keys + ["up"] * place


def index_of(table, value):
    return min(range(len(table)), key=lambda i: (abs(table[i] - value), i))


# Every entry of every table and one past each end, a value between two
# entries, the positions at and past their bounds: (command, parameter, what
# the keys step to, whether -222 is due).
def setting_cases():
    cases = []
    for command, table in ((":CHAN:SCAL", VOLTS), (":TIM:SCAL", SECONDS), (":ACQ:POIN", POINTS)):
        for value in table:
            cases.append((command, repr(value), table.index(value), False))
        cases.append((command, repr(table[0] / 2), 0, True))
        cases.append((command, repr(table[-1] * 3), len(table) - 1, True))
        cases.append((command, repr((table[1] + table[2]) / 2 * 0.98), 1, False))
    for mode, index in (("NORMal", 3), ("man", 0), ("SINGLE", 1), ("AUTO", 2), ("NORM", 3),
                        ("MAN", 0)):
        cases.append((":ACQ:MODE", mode, index, False))
    for channel, due in ((3, False), (7, False), (8, True), (0, False), (-1, True)):
        cases.append((":CHAN:NUMB", str(channel), channel, due))
    # V/OFF at 100 mV (L = 36): large and small steps, both bounds and past them.
    cases.append((":CHAN:SCAL", "0.1", 8, False))
    for position, due in ((20, False), (36, False), (37, True), (-36, False), (-100, True),
                          (5, False)):
        cases.append((":CHAN:POS", str(position), position, due))
    cases.append((":CHAN:SCAL", "0.5", 10, False))  # L = 4: the offset back to 0
    cases.append((":CHAN:POS", "6", 6, True))
    # T/OFF on a 20000-sample record (M = 490).
    cases.append((":ACQ:POIN", "20000", 5, False))
    for position, due in ((485, False), (490, False), (491, True), (-1, True), (15, False)):
        cases.append((":TIM:POS", str(position), position, due))
    cases.append((":ACQ:POIN", "1000", 1, False))  # M = 15: T/OFF back to 0
    cases.append((":TIM:POS", "2.6", 3, False))
    return cases


def answer_of(command, keys):
    value = keys.now[command]
    return {":CHAN:SCAL": lambda: VOLTS[value], ":TIM:SCAL": lambda: SECONDS[value],
            ":ACQ:POIN": lambda: POINTS[value], ":ACQ:MODE": lambda: MODES[value]}.get(
                command, lambda: value)()


class InstrumentTest(unittest.TestCase):
    def start(self, program, *args, **kw):
        run = Run(os.environ["QM70_TEST_" + program.upper()], args, **kw)
        self.addCleanup(run.close)
        return run

    def shot(self, inst):
        return inst.query_binary_values(":DISP:DATA? PNG", datatype="B", container=bytes)

    def test_scope_settings_by_name_equal_their_keys(self):
        """Each setting set by name reads back as set, queues -222 where it
        is due, and leaves the screen the keys leave; the whole run, a record
        at the end, has the key script's trace."""
        stepped = {"QM70_SIM": "clock=stepped"}
        run = self.start("scope", env=stepped)
        inst = run.visa()
        keys = Keys()
        script, shots = [], []
        for command, parameter, target, due in setting_cases():
            inst.write("%s %s" % (command, parameter))
            errors = inst.query(":SYST:ERR?")
            self.assertEqual(errors.split(",")[0], "-222" if due else "0",
                             (command, parameter, errors))
            script += keys.to(command, target)
            answer = inst.query(command + "?")
            expected = answer_of(command, keys)
            if isinstance(expected, str):
                self.assertEqual(answer, expected, (command, parameter))
            else:
                self.assertEqual(float(answer), expected, (command, parameter))
            shots.append(self.shot(inst))
            script.append("shot:%d.png" % len(shots))
        inst.write(":SINGle")
        self.assertEqual(inst.query("*OPC?"), "1")
        shots.append(self.shot(inst))
        inst.write(":KEY ALT-X")
        code, _, trace = run.finish()
        self.assertEqual(code, 0, run.stderr)

        by_keys = self.start("scope", scpi=False, env={
            **stepped, "QM70_KEYS": " ".join(script + ["ins", "shot:%d.png" % len(shots),
                                                       "alt-x"])})
        keys_code, _, keys_trace = by_keys.finish()
        self.assertEqual(keys_code, 0, by_keys.stderr)
        for n, png in enumerate(shots, 1):
            with open(by_keys.path("%d.png" % n), "rb") as f:
                self.assertTrue(png == f.read(), "screen %d differs from the keys'" % n)
        self.assertEqual(trace, keys_trace)

    def test_learn_round_trip_and_reset(self):
        """*LRN? sent back to a freshly started scope gives the same screen;
        *RST then gives the start screen."""
        env = {"QM70_SIM": "clock=stepped"}
        first = self.start("scope", env=env, trace=False)
        inst = first.visa()
        inst.query("*LRN?")  # the scope is at its first key test, its screen drawn
        start_screen = self.shot(inst)
        inst.write(":ACQ:MODE AUTO;:CHAN:SCAL 0.02;:TIM:SCAL 0.01;:ACQ:POIN 4000")
        inst.write(":CHAN:POS -50;:TIM:POS 33;:CHAN:NUMB 5;:WAV:FORM ASC")
        learnt = inst.query("*LRN?")
        screen = self.shot(inst)
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')

        second = self.start("scope", env=env, trace=False)
        again = second.visa()
        again.write(learnt)
        self.assertEqual(again.query("*LRN?"), learnt)
        self.assertTrue(self.shot(again) == screen)
        self.assertEqual(again.query(":WAV:FORM?"), "ASC")
        again.write("*RST")
        self.assertTrue(self.shot(again) == start_screen)
        self.assertEqual(again.query(":WAV:FORM?"), "WORD")
        self.assertEqual(again.query(":SYST:ERR?"), '0,"No error"')
        for inst_ in (inst, again):
            inst_.write(":KEY ALT-X")
        self.assertEqual(first.finish()[0], 0)
        self.assertEqual(second.finish()[0], 0)

    def test_console_measurements_are_the_screen_lines(self):
        """Every channel's figures by name are the text of its screen line,
        Normal and Reverse on differential inputs."""
        dc = " ".join("ch%d=dc:%s" % (ch, v) for ch, v in enumerate(
            ["1.23456", "-0.5", "4.99", "0.000004", "-4.2", "2.5", "0", "-0.00001",
             "3.3", "-3.3", "0.1", "-0.1", "1e-4", "-5", "5", "0.77777"]))
        for program, args, inputs, passes in (
                ("pollmode", (), "differential", ("NORM", "REV")),
                ("fifomode", ("20000",), "single", ("NORM",))):
            with self.subTest(program=program):
                run = self.start(program, *args, trace=False, env={
                    "QM70_SIM": "speed=8 noise=0 inputs=%s %s" % (inputs, dc)})
                inst = run.visa()
                channels = 8 if inputs == "differential" else 16
                # The screen and the figures are of the same report once the
                # figures stop changing (DC inputs, no noise).
                last_line = 2 + channels - 1 + (len(passes) - 1) * (channels + 1)
                inst.query("*LRN?")  # at the first key test: a screen is shown
                for _ in range(400):
                    rows = next(csv.reader([inst.query(":DISP:TEXT?")]))
                    if rows[last_line].strip():
                        break
                    time.sleep(0.02)
                figures = {}
                for p, mode in enumerate(passes):
                    for ch in range(channels):
                        row = rows[2 + ch + p * (channels + 1)].split()
                        code, mean, pp = row[4], row[5], row[8]
                        asked = [inst.query(":MEAS:%s? %d,%s" % (f, ch, mode))
                                 for f in ("CODE", "VAV", "VPP", "VMAX", "VMIN")]
                        figures[(p, ch)] = asked
                        self.assertEqual(asked[:3], [code, mean, pp], (program, ch, mode, row))
                        self.assertEqual(asked[3], asked[4])  # DC: no spread
                self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')
                inst.write(":MEAS:VPP? %d" % channels)
                self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-222")
                if len(passes) == 1:
                    inst.write(":MEAS:VPP? 0,REV")
                    self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-221")
                inst.write(":MEAS:FREQ? 0")
                self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-221")
                inst.write(":CHAN:SCAL 1")
                self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-221")
                inst.write(":KEY CHAR:x")
                self.assertEqual(run.finish()[0], 1)

    def test_scope_measurements_are_formulas_over_the_record(self):
        run = self.start("scope", env={"QM70_SIM": "clock=stepped ch0=sine:3:1000:0.25 noise=0",
                                       "QM70_CAPTURE": "capture.csv"}, trace=False)
        inst = run.visa()
        inst.write(":ACQ:POIN 2000;:SING")
        self.assertEqual(inst.query("*OPC?"), "1")
        asked = {f: float(inst.query(":MEAS:%s? 0" % f))
                 for f in ("CODE", "VAV", "VPP", "VMAX", "VMIN", "FREQ")}
        self.assertEqual(inst.query(":ACQ:SRAT?"), "80000")
        self.assertEqual(inst.query(":ACQ:CHAN?"), '"0:Normal"')
        inst.write(":MEAS:VPP? 1")
        self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-222")
        inst.write(":KEY ALT-X")
        self.assertEqual(run.finish()[0], 0)

        with open(run.path("capture.csv")) as f:
            rows = list(csv.DictReader(f))[-2000:]
        codes = [int(r["code"]) for r in rows]
        codes = [c - 65536 if c >= 32768 else c for c in codes]
        volts_per_code = 5 / 32767
        mean = sum(codes) / len(codes)
        self.assertAlmostEqual(asked["CODE"], mean, places=9)
        self.assertAlmostEqual(asked["VAV"], mean * volts_per_code, places=9)
        self.assertAlmostEqual(asked["VPP"], (max(codes) - min(codes)) * volts_per_code, places=9)
        self.assertAlmostEqual(asked["VMAX"], max(codes) * volts_per_code, places=9)
        self.assertAlmostEqual(asked["VMIN"], min(codes) * volts_per_code, places=9)
        rising = [i for i in range(1, len(codes)) if codes[i - 1] < mean <= codes[i]]
        period = (rising[-1] - rising[0]) / (len(rising) - 1) / 80000
        self.assertAlmostEqual(asked["FREQ"], 1 / period, places=6)
        self.assertLess(abs(asked["FREQ"] - 1000), 10)

    def test_digitize_collects_every_block_in_order(self):
        """:DIGitize;*OPC? then :WAV:DATA? in a loop: 50 blocks in a row,
        each the capture's words of that block, none missed, none twice."""
        run = self.start("fifomode", "100000", trace=False, env={
            "QM70_SIM": "inputs=differential", "QM70_CAPTURE": "capture.csv"})
        inst = run.visa()
        blocks = []
        for _ in range(50):
            self.assertEqual(inst.query(":DIGitize;*OPC?"), "1")
            number = int(inst.query(":WAV:PRE?").split(",")[2])
            words = inst.query_binary_values(":WAV:DATA?", datatype="H", container=list)
            blocks.append((number, words))
        self.assertEqual(inst.query(":SYST:ERR?"), '0,"No error"')
        inst.write(":KEY CHAR:x")
        self.assertEqual(run.finish()[0], 1, run.stderr)

        numbers = [n for n, _ in blocks]
        self.assertEqual(numbers, list(range(numbers[0], numbers[0] + 50)))
        with open(run.path("capture.csv")) as f:
            codes = [int(r["code"]) for r in csv.DictReader(f)]
        codes = codes[4:]  # the four polled conversions thrown away at the start
        for number, words in blocks:
            self.assertEqual(len(words), 16000)
            self.assertTrue(words == codes[(number - 1) * 16000:number * 16000],
                            "block %d differs from the capture" % number)

    def test_trigger_input_of_the_simulated_board(self):
        run = self.start("scope", trace=False, env={
            "QM70_SIM": "speed=1000 ch0=sine:3:1000 noise=0"})
        inst = run.visa()
        self.assertEqual(inst.query(":TRIG:LEV?;SLOP?;SWE?;SWE:AUTO?"), "0;POS;AUTO;0.05")
        inst.write(":ACQ:MODE AUTO")  # no software trigger: the input starts the record
        volts_per_code = 5 / 32767
        for level, slope in ((1.5, "NEG"), (-2, "POSitive"), (0.5, "POS")):
            inst.write(":TRIG:LEV %r;SLOP %s;:SING" % (level, slope))
            self.assertEqual(inst.query("*OPC?"), "1")
            words = inst.query_binary_values(":WAV:DATA?", datatype="h", container=list)
            first, second = words[0] * volts_per_code, words[1] * volts_per_code
            # The record starts on the crossing: within one sample's rise of
            # the level, on the slope asked for (0.24 V a sample at most).
            self.assertLess(abs(first - level), 0.25, (level, slope, first))
            self.assertEqual(second < first, slope.startswith("NEG"), (level, slope))
        # No crossing of 5 V: AUTO starts the record anyway, NORMal never.
        inst.write(":TRIG:LEV 5;SWE:AUTO 0.001;:SING")
        self.assertEqual(inst.query("*OPC?;:SYST:ERR?"), '1;0,"No error"')
        inst.write(":TRIG:SWE NORM;:SING")
        self.assertEqual(inst.query("*OPC?"), "1")
        self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-200")
        self.assertIn(":TRIG:LEV 5;:TRIG:SLOP POS;:TRIG:SWE:AUTO 0.001;:TRIG:SWE NORM;",
                      inst.query("*LRN?"))
        inst.write(":TRIG:SWE:AUTO 2000")
        self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-222")
        self.assertEqual(inst.query(":TRIG:SWE:AUTO?"), "1000")
        inst.write(":KEY ALT-X")
        self.assertEqual(run.finish()[0], 0)

        # A real board has no trigger input to set: ioport-check's included.
        check = self.start("pollmode", trace=False, env={
            "QM70_BUS": "ioport-check", "QM70_SIM": "speed=8"})
        inst = check.visa()
        for command in (":TRIG:LEV 1", ":TRIG:LEV?", ":TRIG:SLOP NEG", ":TRIG:SWE?"):
            inst.write(command)
            self.assertEqual(inst.query(":SYST:ERR?").split(",")[0], "-241", command)
        self.assertNotIn("TRIG", inst.query("*LRN?"))
        inst.write(":KEY CHAR:x")
        self.assertEqual(check.finish()[0], 1)


if __name__ == "__main__":
    unittest.main()
