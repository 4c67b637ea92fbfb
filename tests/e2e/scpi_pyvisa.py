#!/usr/bin/python3
"""The programs driven over SCPI with PyVISA (pure-Python backend), as a lab
script drives an instrument, and checked against the capture, the trace and
the screen. Run by ctest (tests/e2e/CMakeLists.txt), one test case each:
    scpi_pyvisa.py ScpiTest.test_...
with the programs' paths in QM70_TEST_POLLMODE, _FIFOMODE, _SCOPE and the
suite's version in QM70_TEST_VERSION. Every server it starts listens on
127.0.0.1 and ends with its program."""

import csv
import os
import socket
import time
import unittest

import pyvisa

from qm70_testing import GUARD_SECONDS, Program, fifo_reads


def trunc_div(total, n):
    q = abs(total) // n
    return -q if total < 0 else q


class Run(Program):
    """One program with QM70_SCPI on a free loopback port, and its PyVISA
    client."""

    def __init__(self, program, args=(), env=None, scpi=True, trace=True):
        super().__init__(program, args, env, scpi=scpi, trace=trace)
        self.rm = self.inst = None
        self.start()

    def visa(self):
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.rm.open_resource(
            "TCPIP0::127.0.0.1::%d::SOCKET" % self.scpi_port,
            read_termination="\n", write_termination="\n", timeout=GUARD_SECONDS * 1000)
        return self.inst

    def finish(self):
        """Waits for the program's end: (exit code, stdout, trace)."""
        result = super().finish()
        if self.inst is not None:
            self.inst.close()
            self.rm.close()
        return result


class ScpiTest(unittest.TestCase):
    def start(self, program, *args, **kw):
        run = Run(os.environ["QM70_TEST_" + program.upper()], args, **kw)
        self.addCleanup(run.close)
        return run

    def test_idn_undefined_header_and_event_status(self):
        run = self.start("pollmode", env={"QM70_SIM": "clock=stepped"})
        inst = run.visa()
        self.assertEqual(inst.query("*IDN?"),
                         "QM70,pollmode,0xCAFE,%s" % os.environ["QM70_TEST_VERSION"])
        inst.write(":BOGus:HEADer 1")
        self.assertTrue(inst.query("SYST:ERR?").startswith('-113,"Undefined header'))
        self.assertEqual(inst.query("SYSTem:ERRor:NEXT?"), '0,"No error"')
        self.assertEqual(int(inst.query("*ESR?")), 32)
        self.assertEqual(int(inst.query("*ESR?")), 0)
        inst.write(":KEY char:x")
        code, _, _ = run.finish()
        self.assertEqual(code, 1)

    def test_headless_scope_driven_only_by_scpi(self):
        run = self.start("scope", env={"QM70_SIM": "clock=stepped",
                                       "QM70_CAPTURE": "capture.csv"})
        inst = run.visa()
        inst.write(":KEY RIGHT")  # MODE: Manual to Single
        self.assertEqual(inst.query("*OPC?"), "1")
        inst.write(":SINGle")
        self.assertEqual(inst.query("*OPC?"), "1")
        words = inst.query_binary_values(":WAV:DATA?", datatype="h", is_big_endian=False,
                                         container=list)
        preamble = inst.query(":WAV:PRE?").split(",")
        png = inst.query_binary_values(":DISP:DATA? PNG", datatype="B", container=bytes)
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')
        inst.write(":KEY ALT-X")
        code, _, trace = run.finish()
        self.assertEqual(code, 0, run.stderr)

        self.assertEqual(int(preamble[0]), len(words))
        self.assertEqual(preamble[1], "RECORD")
        self.assertEqual(preamble[2], "1")
        codes = [w & 0xFFFF for w in words]
        with open(run.path("capture.csv")) as f:
            rows = [r for r in csv.DictReader(f) if r["input"] == "Normal"]
        self.assertEqual(codes, [int(r["code"]) for r in rows])
        self.assertEqual(codes, fifo_reads(trace)[-len(codes):])
        self.assertEqual(len(codes), 400)

        # The same keys from a script: the same run, and its shot is the screen.
        script = self.start("scope", scpi=False, env={
            "QM70_SIM": "clock=stepped", "QM70_KEYS": "right ins shot:shot.png alt-x"})
        script_code, _, script_trace = script.finish()
        self.assertEqual(script_code, 0)
        with open(script.path("shot.png"), "rb") as f:
            self.assertEqual(png, f.read())
        self.assertEqual(trace, script_trace)

    def test_a_sync_at_the_start_waits_for_the_screen_the_program_set_up(self):
        # On the real clock the scope's reset delay leaves time to ask before
        # its first key test.
        run = self.start("scope", trace=False)
        with socket.create_connection(("127.0.0.1", run.scpi_port)) as early:
            early.settimeout(GUARD_SECONDS)
            early.sendall(b":DISP:DATA?\n")
            head = early.recv(2)
            self.assertEqual(head[:1], b"#")  # a block, never silence
            digits = early.recv(int(head[1:2]))
            self.assertGreater(int(digits), 0)  # it waited for a screen
        inst = run.visa()
        self.assertEqual(inst.query("*OPC?"), "1")
        png = inst.query_binary_values(":DISP:DATA? PNG", datatype="B", container=bytes)
        inst.write(":KEY ALT-X")
        self.assertEqual(run.finish()[0], 0)

        shot = self.start("scope", scpi=False, trace=False,
                          env={"QM70_KEYS": "shot:first.png alt-x"})
        self.assertEqual(shot.finish()[0], 0)
        with open(shot.path("first.png"), "rb") as f:
            self.assertEqual(png, f.read())

    def test_a_17th_client_is_told_why_and_the_16_go_on(self):
        run = self.start("pollmode", env={"QM70_SIM": "clock=stepped"}, trace=False)
        held = []
        for _ in range(16):
            c = socket.create_connection(("127.0.0.1", run.scpi_port))
            self.addCleanup(c.close)
            c.settimeout(GUARD_SECONDS)
            c.sendall(b"*OPC?\n")
            self.assertEqual(c.recv(2), b"1\n")
            held.append(c)
        inst = run.visa()
        self.assertEqual(inst.query("*IDN?"),
                         '-310,"System error;too many clients: 16 are served at once, '
                         'this connection is closed"')
        held[0].sendall(b":KEY char:x\n")
        self.assertEqual(run.finish()[0], 1)

    def test_scope_record_that_never_starts_is_an_error(self):
        run = self.start("scope", env={"QM70_SIM": "speed=1000 trigger=none"}, trace=False)
        inst = run.visa()
        inst.write(":KEY RIGHT,RIGHT")  # MODE: Auto, which waits for the trigger input
        inst.write(":SING")
        self.assertEqual(inst.query("*OPC?"), "1")
        self.assertTrue(inst.query("SYST:ERR?").startswith("-200,"))
        self.assertEqual(inst.query(":WAV:COUN?"), "0")
        inst.write(":KEY alt-x")
        self.assertEqual(run.finish()[0], 0)

    def test_fifomode_blocks_match_the_screen(self):
        run = self.start("fifomode", "20000", env={"QM70_SIM": "speed=8 noise=0.01"},
                         trace=False)
        inst = run.visa()
        first = int(inst.query(":WAV:COUN?"))
        checked = 0
        for _ in range(400):
            before = int(inst.query(":WAV:COUN?"))
            if before == 0:
                time.sleep(0.05)
                continue
            words = inst.query_binary_values(":WAV:DATA?", datatype="h", container=list)
            preamble = inst.query(":WAV:PRE?").split(",")
            rows = next(csv.reader([inst.query(":DISP:TEXT?")]))
            if int(inst.query(":WAV:COUN?")) != before:
                time.sleep(0.05)
                continue
            self.assertEqual(preamble[:3], ["32000", "BLOCK", str(before)])
            self.assertEqual(preamble[5], "16")
            self.assertEqual(len(words), 32000)
            means = [trunc_div(sum(words[ch::16]), 2000) for ch in range(16)]
            shown = [int(rows[2 + ch].split("Data")[1].split()[0]) for ch in range(16)]
            if shown == means:  # else the block's report was not on screen yet
                checked += 1
                if checked == 2:
                    break
            time.sleep(0.05)
        self.assertEqual(checked, 2)
        self.assertGreater(int(inst.query(":WAV:COUN?")), first)
        inst.write(":KEY char:x")
        self.assertEqual(run.finish()[0], 1)

    def test_console_printscreen_saves_the_text_screen(self):
        # PrintScreen saves the screen as drawn, the picture :DISP:DATA? gives,
        # as the next free PROGRAM-NNN.png: never through a link, never over a
        # file. A screen that never changes (DC inputs, no noise) makes the
        # picture at the key test the one asked for after it.
        for program, args in (("pollmode", ()), ("fifomode", ("5000",))):
            with self.subTest(program=program):
                still = " ".join("ch%d=dc:%g" % (ch, ch / 4 - 2) for ch in range(16))
                run = self.start(program, *args, trace=False,
                                 env={"QM70_SIM": "clock=stepped noise=0 " + still})
                with open(run.path("kept"), "wb") as f:
                    f.write(b"not a picture")
                os.symlink("kept", run.path("%s-001.png" % program))
                inst = run.visa()
                for _ in range(GUARD_SECONDS * 20):
                    if "Channel 15" in inst.query(":DISP:TEXT?"):
                        break
                    time.sleep(0.05)
                inst.write(":KEY PRINTSCREEN")
                self.assertEqual(inst.query("*OPC?"), "1")
                inst.write(":KEY PRINTSCREEN")
                self.assertEqual(inst.query("*OPC?"), "1")
                png = inst.query_binary_values(":DISP:DATA? PNG", datatype="B", container=bytes)
                self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')
                inst.write(":KEY char:x")
                code, _, _ = run.finish()
                self.assertEqual(code, 1, run.stderr)
                for name in ("%s-002.png" % program, "%s-003.png" % program):
                    with open(run.path(name), "rb") as f:
                        self.assertEqual(f.read(), png, name)
                    self.assertIn("%s: screenshot saved as %s\n" % (program, name), run.stderr)
                with open(run.path("kept"), "rb") as f:
                    self.assertEqual(f.read(), b"not a picture")
                self.assertFalse(os.path.exists(run.path("%s-004.png" % program)))

    def test_http_post_executes_nothing_and_changes_nothing(self):
        env = {"QM70_SIM": "clock=stepped", "QM70_KEYS": "wait:300 char:x"}
        run = self.start("fifomode", "5000", env=env)
        with socket.create_connection(("127.0.0.1", run.scpi_port)) as browser:
            browser.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                            b"Content-Type: text/plain\r\nContent-Length: 12\r\n\r\n"
                            b":KEY char:x\n" % run.scpi_port)
            browser.settimeout(GUARD_SECONDS)
            self.assertEqual(browser.recv(100), b"")  # closed, nothing answered
        inst = run.visa()
        # pyvisa-py sees a closed connection only when its read times out: a
        # short bound, so that the program's end under a query ends the loop.
        inst.timeout = 2000
        polls = 0
        try:
            while run.proc.poll() is None:
                int(inst.query(":WAV:COUN?"))
                polls += 1
        except (pyvisa.errors.VisaIOError, ConnectionError, ValueError):
            pass  # the program has ended under the query
        code, screen, trace = run.finish()
        self.assertEqual(code, 1)
        self.assertGreater(polls, 0)

        alone = self.start("fifomode", "5000", scpi=False, env=env)
        alone_code, alone_screen, alone_trace = alone.finish()
        self.assertEqual((code, screen), (alone_code, alone_screen))
        self.assertEqual(trace, alone_trace)


if __name__ == "__main__":
    unittest.main()
