#!/usr/bin/python3
"""The live stream (QM70_STREAM) as a subscriber sees it, with pyzmq: every
block in order and equal to the capture, the end message on every way out,
loss for a slow subscriber alone, and a program that runs the same whoever
subscribes. Run by ctest (tests/e2e/CMakeLists.txt), one test case each:
    stream_zmq.py StreamTest.test_...
with the programs' paths in QM70_TEST_FIFOMODE, _INTMODE. Every socket is on
127.0.0.1 and every program started ends with its test."""

import csv
import json
import os
import signal
import subprocess
import threading
import time
import unittest

import zmq

from qm70_testing import GUARD_SECONDS, Program

BLOCK = 32000  # words of a block: 2000 scans of 16 channels


class Subscriber:
    """A SUB socket on the run's port. `hwm`, `rcvbuf`: its own bounds (a
    slow reader keeps little)."""

    def __init__(self, port, hwm=0, rcvbuf=-1):
        self.sock = zmq.Context.instance().socket(zmq.SUB)
        self.sock.setsockopt(zmq.RCVHWM, hwm)
        if rcvbuf > 0:
            self.sock.setsockopt(zmq.RCVBUF, rcvbuf)
        self.sock.setsockopt(zmq.LINGER, 0)
        self.sock.setsockopt(zmq.SUBSCRIBE, b"qm70/")
        # Connected before the program binds: ZeroMQ retries until it does.
        self.sock.setsockopt(zmq.RECONNECT_IVL, 10)
        self.sock.connect("tcp://127.0.0.1:%d" % port)

    def recv(self, timeout=GUARD_SECONDS):
        """(topic, header, words), or None once nothing came for `timeout` s."""
        if not self.sock.poll(timeout * 1000):
            return None
        topic, header, words = self.sock.recv_multipart()
        return topic.decode(), json.loads(header), words

    def await_hello(self):
        m = self.recv(30)
        assert m is not None, "no greeting within the guard"
        assert m[1]["kind"] == "hello", m[1]
        return m

    def until_end(self, timeout=GUARD_SECONDS, got=None):
        """Every message up to the end message (or a silence of `timeout` s),
        appended to `got` as each arrives."""
        got = [] if got is None else got
        while True:
            m = self.recv(timeout)
            if m is None:
                return got
            got.append(m)
            if m[1]["kind"] == "end":
                return got

    def close(self):
        self.sock.close()


class Run(Program):
    """One program with QM70_STREAM on a free loopback port, started by
    start() once its subscribers are connected, and its capture. With
    `hold`, the program waits at its first trace lines until release(), so
    subscribers attach before its first block."""

    def __init__(self, program, args=(), env=None, stream=True, hold=False, capture=True,
                 trace=True, stdout=subprocess.PIPE):
        super().__init__(program, args, env, stream=stream, trace=trace, hold=hold,
                         stdout=stdout)
        if capture:
            self.env.setdefault("QM70_CAPTURE", self.path("capture.csv"))

    def capture(self):
        """The capture's rows in order, its header and loss marks left out."""
        with open(self.path("capture.csv")) as f:
            rows = [r for r in csv.reader(f) if r and not r[0].startswith("#")][1:]
        return rows


def data(messages):
    return [m for m in messages if m[1]["kind"] not in ("hello", "end", "overrun")]


def sequences(messages):
    return [m[1]["sequence"] for m in messages if m[1]["kind"] != "hello"]


def same_dc_everywhere(volts="1.25"):
    """Every channel the same constant, no noise: a block's FIFO reads fold
    into one trace line, so long runs keep a small trace."""
    return "clock=stepped noise=0 " + " ".join("ch%d=dc:%s" % (c, volts) for c in range(16))


class StreamTest(unittest.TestCase):
    def start(self, program, args=(), **kw):
        run = Run(os.environ["QM70_TEST_" + program.upper()], args, **kw)
        self.addCleanup(run.close)
        return run

    def subscriber(self, run, **kw):
        sub = Subscriber(run.stream_port, **kw)
        self.addCleanup(sub.close)
        return sub

    def check_blocks_against_the_capture(self, run, blocks):
        rows = run.capture()
        at = {r[0]: i for i, r in reversed(list(enumerate(rows)))}
        for topic, h, words in blocks:
            self.assertEqual(topic, "qm70/" + h["program"])
            self.assertEqual(len(words), 2 * h["words"])
            first = "%.9f" % (h["time_ns"] / 1e9)
            self.assertIn(first, at, "block %d's first word is not in the capture" % h["sequence"])
            i = at[first]
            span = rows[i:i + h["words"]]
            self.assertEqual(len(span), h["words"], "block %d runs past the capture" % h["sequence"])
            codes = [int(r[3]) for r in span]
            got = [int.from_bytes(words[k:k + 2], "little") for k in range(0, len(words), 2)]
            self.assertEqual(got, codes, "block %d's words" % h["sequence"])
            scan = ["%s:%s" % (r[1], r[2]) for r in span[:len(h["scan"])]]
            self.assertEqual(h["scan"], scan)
            # Word k's time is the first's plus k intervals.
            last = float(span[-1][0])
            self.assertAlmostEqual(h["time_ns"] + (h["words"] - 1) * h["interval_ns"], last * 1e9,
                                   delta=1.0)
            self.assertEqual((h["range"], h["signed"]), (1, True))
            self.assertAlmostEqual(h["volts_per_code"], 5 / 32767)

    # Stepped clock, a subscriber attached before the first block: every
    # block of the run in order, each the capture's words, then the overrun
    # (if the board lost samples) and the end with the program's exit code;
    # the trace is the run's without the stream, byte for byte.
    def test_every_block_in_order_then_the_end(self):
        cases = [
            ("fifomode", ["570000"], "clock=stepped", "wait:6 char:x", 1, False),
            ("intmode", ["200000", "5"], "clock=stepped", "wait:6 char:x", 1, False),
            ("intmode", ["570000"], "clock=stepped fifo=32000", "wait:20 char:x", 2, True),
        ]
        for program, args, sim, keys, code, overrun in cases:
            with self.subTest(program=program, sim=sim):
                env = {"QM70_SIM": sim, "QM70_KEYS": keys}
                run = self.start(program, args, env=env, hold=True)
                sub = self.subscriber(run)
                run.start()
                sub.await_hello()
                run.release()
                status, out, trace = run.finish()
                # Sent before the program ended: all of it is here by now.
                got = sub.until_end(timeout=5)
                self.assertEqual(status, code, run.stderr)
                self.assertEqual(got[-1][1]["kind"], "end")
                self.assertEqual(got[-1][1]["exit_code"], code)
                self.assertEqual(sequences(got), list(range(1, len(got) + 1)))
                blocks = data(got)
                self.assertGreaterEqual(len(blocks), 1 if overrun else 6)
                self.assertEqual({m[1]["kind"] for m in blocks}, {"block"})
                self.assertEqual({m[1]["drops"] for m in got}, {0})
                self.assertEqual([m[1]["kind"] for m in got[len(blocks):]],
                                 ["overrun", "end"] if overrun else ["end"])
                self.check_blocks_against_the_capture(run, blocks)

                plain = self.start(program, args, env=env, stream=False)
                plain.start()
                plain_status, plain_out, plain_trace = plain.finish()
                self.assertEqual(plain_status, status)
                self.assertEqual(plain_out, out)
                self.assertTrue(trace == plain_trace, "the trace differs with the stream on")

    # A subscriber that never reads fills its queue and loses messages; the
    # program runs on exactly as without it.
    def test_a_subscriber_that_never_reads_changes_nothing(self):
        env = {"QM70_SIM": same_dc_everywhere(), "QM70_KEYS": "wait:400 char:x"}
        run = self.start("fifomode", ["570000"], env=env, capture=False)
        stalled = self.subscriber(run, hwm=1, rcvbuf=4096)
        run.start()
        stalled.await_hello()
        status, out, trace = run.finish()
        plain = self.start("fifomode", ["570000"], env=env, capture=False, stream=False)
        plain.start()
        plain_status, plain_out, plain_trace = plain.finish()
        self.assertEqual((status, out), (plain_status, plain_out))
        self.assertTrue(trace == plain_trace, "the trace differs with a stalled subscriber")
        # It did fall behind: what it holds now is not the whole run.
        seq = sequences(stalled.until_end(timeout=2))
        self.assertTrue(seq, "the stalled subscriber holds nothing")
        # The run published a block per key test, 400 and more.
        self.assertLess(len(seq), 400, "the stalled subscriber got everything: it never fell behind")

    # A reader that sleeps loses messages and can count them; a fast one
    # beside it receives every message after its greeting. The program is
    # held to the fast reader's pace (its trace is read only while that
    # reader is at most a few blocks behind), so that however busy the
    # machine, the fast one cannot fall behind.
    def test_a_sleeping_reader_counts_gaps_while_a_fast_one_gets_everything(self):
        env = {"QM70_SIM": same_dc_everywhere(), "QM70_KEYS": "wait:400 char:x"}
        run = self.start("fifomode", ["570000"], env=env, capture=False, hold=True)
        fast = self.subscriber(run)
        slow = self.subscriber(run, hwm=1, rcvbuf=1 << 18)
        run.start()
        greeting = fast.await_hello()[1]
        slow.await_hello()
        got_fast = []
        reader = threading.Thread(target=fast.until_end, kwargs={"got": got_fast}, daemon=True)
        reader.start()
        # Each block's reads fold into one trace line: a line is a block.
        run.release(pace=lambda blocks: len(got_fast) + 8 >= blocks or not reader.is_alive())
        # The sleeper sleeps until half the run has gone by, then reads on.
        guard = time.monotonic() + GUARD_SECONDS
        while len(got_fast) < 250 and reader.is_alive() and time.monotonic() < guard:
            time.sleep(0.05)
        # What it still holds, then whatever reaches it while the run goes on
        # (it may miss the end too: the program does not wait for it).
        got_slow = slow.until_end(timeout=2)
        reader.join(GUARD_SECONDS)
        status, _, _ = run.finish()
        self.assertEqual(status, 1, run.stderr)
        seq = sequences(got_fast)
        self.assertEqual(got_fast[-1][1]["kind"], "end")
        # Its greeting says the last message published before it: it gets
        # every one after.
        self.assertEqual(seq, list(range(greeting["sequence"] + 1, seq[-1] + 1)),
                         "the fast reader lost messages")
        self.assertEqual({m[1]["drops"] for m in got_fast if m[1]["kind"] != "hello"}, {0})
        seq_slow = sequences(got_slow)
        gaps = sum(b - a - 1 for a, b in zip(seq_slow, seq_slow[1:]))
        self.assertGreater(gaps, 0, "the sleeper lost nothing between two messages it got: %s" % seq_slow)
        # What it did get is the run's messages, in order, unchanged: those
        # the fast one has too (the two greetings need not come at the same
        # point: the held program may publish a block or more between them).
        by_sequence = {m[1]["sequence"]: m for m in got_fast if m[1]["kind"] != "hello"}
        for m in got_slow:
            if m[1]["kind"] != "hello" and m[1]["sequence"] > greeting["sequence"]:
                self.assertEqual(m, by_sequence[m[1]["sequence"]])
        self.assertEqual(seq_slow, sorted(set(seq_slow)))

    # Every way out ends with the end message and the exit code the process
    # ends with.
    def test_every_way_out_ends_with_the_end_message(self):
        cases = [
            ("key", "fifomode", {}, "wait:2 char:x", None, 1),
            ("Ctrl-Break", "fifomode", {}, "wait:2 break", None, 255),
            ("SIGTERM", "fifomode", {}, "wait:100000 char:x", signal.SIGTERM, 128 + 15),
            ("SIGHUP", "intmode", {}, "wait:100000 char:x", signal.SIGHUP, 128 + 1),
            ("overrun", "intmode", {"QM70_SIM": "clock=stepped fifo=32000", "RATE": "570000"},
             "wait:20 char:x", None, 2),
            # The screen's rows go to a full disk at the end: found after the
            # last block, in a restore step, and said in the end message too.
            ("failed write", "fifomode", {"STDOUT": "/dev/full"}, "wait:2 char:x", None, 2),
        ]
        for name, program, extra, keys, sig, code in cases:
            with self.subTest(way=name):
                env = {"QM70_SIM": "clock=stepped", "QM70_KEYS": keys}
                env.update(extra)
                rate = env.pop("RATE", "200000")
                stdout = subprocess.PIPE
                if "STDOUT" in env:
                    stdout = open(env.pop("STDOUT"), "wb")
                    self.addCleanup(stdout.close)
                run = self.start(program, [rate], env=env, hold=True, capture=False,
                                 stdout=stdout)
                sub = self.subscriber(run)
                run.start()
                sub.await_hello()
                run.release()
                if sig:
                    first = sub.recv()
                    self.assertIsNotNone(first)
                    run.proc.send_signal(sig)
                status, _, _ = run.finish()
                got = sub.until_end(timeout=5)
                self.assertEqual(status, code, run.stderr)
                self.assertTrue(got, "nothing reached the subscriber")
                self.assertEqual(got[-1][1]["kind"], "end")
                self.assertEqual(got[-1][1]["exit_code"], code)


if __name__ == "__main__":
    unittest.main()
