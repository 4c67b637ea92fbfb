"""Starting the suite's built programs for the Python tests and the bench
scripts, as a user or a lab script would: on the simulated board, in a
folder of their own, every server on 127.0.0.1, every program ended with
its test.

The tests' ctest registrations put this folder on PYTHONPATH; run by hand:
    PYTHONPATH=tests/support /usr/bin/python3 tests/e2e/scpi_pyvisa.py ...
The bench scripts, which people run by hand, add it themselves."""

import atexit
import ctypes
import fcntl
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

# Bounds on waits, never timings: a program that misbehaves fails the test
# instead of hanging it.
GUARD_SECONDS = 120

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# What a program says on stderr, once, of a server started on port 0.
SCPI_LINE = re.compile(r"SCPI instrument: 127\.0\.0\.1:(\d+)$")
WEB_LINE = re.compile(r"web panel: (http://127\.0\.0\.1:(\d+)/\?token=(\S+))$")


def bench_build(argv):
    """The build a bench script runs, as every script of bench/ takes it:
    BUILD=dir, relative to the repository, by default the release build
    build-test. A first argument naming a folder, the Python scripts' older
    way, is taken too (relative to the working directory) and removed from
    argv."""
    if len(argv) > 1 and os.path.isdir(argv[1]):
        return os.path.abspath(argv.pop(1))
    build = os.path.join(REPOSITORY, os.environ.get("BUILD") or "build-test")
    if not os.path.isdir(build):
        raise SystemExit("no build %s: build first (BUILD=dir chooses it)" % build)
    return build


def die_with_the_test():
    """In the child: killed when the test's process goes, however it goes (a
    ctest timeout kills the test without its clean-up)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def free_port():
    """A free port of 127.0.0.1 below the kernel's ephemeral range: a client
    may connect before the program binds (a ZeroMQ subscriber retries until
    it does), and an outgoing connection's own port, one of that range, can
    then never take it, nor the connection meet itself."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low = int(f.read().split()[0])
    rng = random.Random()
    for _ in range(1000):
        port = rng.randrange(10000, low) if low > 10001 else 0
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return s.getsockname()[1]
    raise AssertionError("no free port below %d" % low)


def fifo_reads(trace):
    """The words read from the FIFO port, in order, folded runs unfolded."""
    words = []
    for line in trace.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[1] == "in16" and fields[2] == "0x0220":
            count = int(fields[4][1:]) if len(fields) > 4 else 1
            words += [int(fields[3], 16)] * count
    return words


class Program:
    """One built program, started by start(), in a folder of its own (or
    `folder`) with no QM70_* setting but the console's and the display's and
    those asked for:

    scpi    QM70_SCPI on a free port, which the program names on stderr;
            start() returns once it does: `scpi_port`, `address`.
    web     QM70_WEB likewise: `url`, `web_port`, `token`.
    stream  QM70_STREAM on free_port(), known before the start, so that a
            subscriber can connect first: `stream_port`, `stream_address`.
    trace   QM70_TRACE into the folder (a trace grows fast: only for runs
            that end by themselves or soon).
    hold    the trace goes into a FIFO that is read only after release():
            the program waits at its first trace lines, so that subscribers
            can attach before its first acquisition.

    stdout is a pipe read at finish() unless `stdout` names another file
    (a program at a high rate on the real clock would fill a pipe)."""

    def __init__(self, path, args=(), env=None, scpi=False, web=False, stream=False,
                 trace=True, hold=False, stdin=None, stdout=subprocess.PIPE, folder=None):
        self.path_of_program = path
        self.args = [str(a) for a in args]
        self.own_folder = folder is None
        self.dir = tempfile.mkdtemp(prefix="qm70-test-") if folder is None else folder
        self.stdin, self.stdout = stdin, stdout
        self.proc = self.reader = self.fifo = None
        self.chunks = []
        self.said = []  # stderr lines read while waiting for the servers
        self.stderr = ""
        self.scpi, self.web = scpi, web
        self.scpi_port = self.web_port = self.url = self.token = None
        e = {k: v for k, v in os.environ.items() if not k.startswith("QM70_")}
        e.update(QM70_CONSOLE="screen", QM70_DISPLAY="headless")
        if hold:
            os.mkfifo(self.path("trace"))
            self.fifo = os.open(self.path("trace"), os.O_RDONLY | os.O_NONBLOCK)
            fcntl.fcntl(self.fifo, fcntl.F_SETPIPE_SZ, 4096)
        if trace or hold:
            e["QM70_TRACE"] = self.path("trace")
        if scpi:
            e["QM70_SCPI"] = "127.0.0.1:0"
        if web:
            e["QM70_WEB"] = "127.0.0.1:0"
        self.stream_port = free_port() if stream else None
        if stream:
            e["QM70_STREAM"] = "127.0.0.1:%d" % self.stream_port
        e.update(env or {})
        self.env = e

    @property
    def address(self):
        return "127.0.0.1:%d" % self.scpi_port

    @property
    def stream_address(self):
        return "127.0.0.1:%d" % self.stream_port

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self):
        # Unbuffered: the lines read before finish() are read from the pipe
        # itself, so that communicate() misses nothing after them.
        self.proc = subprocess.Popen([self.path_of_program, *self.args], env=self.env,
                                     cwd=self.dir, stdin=self.stdin, stdout=self.stdout,
                                     stderr=subprocess.PIPE, bufsize=0,
                                     preexec_fn=die_with_the_test)
        end = time.monotonic() + GUARD_SECONDS
        try:
            while (self.scpi and self.scpi_port is None) or (self.web and self.web_port is None):
                line = self._stderr_line(end)
                self.said.append(line)
                found = SCPI_LINE.search(line)
                if found:
                    self.scpi_port = int(found.group(1))
                found = WEB_LINE.search(line)
                if found:
                    self.url, self.web_port, self.token = (found.group(1), int(found.group(2)),
                                                           found.group(3))
        except BaseException:
            # A start that failed leaves nothing behind, whoever holds the run.
            self.close()
            raise
        return self

    def _stderr_line(self, end):
        line = b""
        while not line.endswith(b"\n"):
            if not select.select([self.proc.stderr], [], [], max(0, end - time.monotonic()))[0]:
                self.proc.kill()
                raise AssertionError("the program never said where it listens: %r"
                                     % self._said(line))
            byte = os.read(self.proc.stderr.fileno(), 1)
            if not byte:
                self.proc.wait()
                raise AssertionError("the program ended (exit code %d) before it listened: %r"
                                     % (self.proc.returncode, self._said(line)))
            line += byte
        return line.decode(errors="replace").rstrip("\n")

    def _said(self, partial):
        return "\n".join(self.said + [partial.decode(errors="replace")])

    def release(self, pace=None):
        """Lets a held program run: its trace is read from now on. With
        `pace`, a function of the FIFO reads the trace has shown so far, the
        trace is read on only while it returns true: the program, waiting on
        its trace, is held back to the pace the test sets."""
        fcntl.fcntl(self.fifo, fcntl.F_SETFL, 0)

        def drain():
            reads = 0
            while True:
                chunk = os.read(self.fifo, 1 << 16)
                if not chunk:
                    return
                self.chunks.append(chunk)
                reads += chunk.count(b" in16 0x0220 ")
                guard = time.monotonic() + GUARD_SECONDS
                while pace and not pace(reads) and time.monotonic() < guard:
                    time.sleep(0.002)

        self.reader = threading.Thread(target=drain, daemon=True)
        self.reader.start()

    def finish(self):
        """Waits for the program's end: (exit code, stdout, trace); its
        stderr is then in `stderr`."""
        try:
            out, err = self.proc.communicate(timeout=GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("the program did not end: %r" % err)
        self.stderr = "".join(line + "\n" for line in self.said) + err.decode(errors="replace")
        if self.reader:
            self.reader.join(GUARD_SECONDS)
            trace = b"".join(self.chunks)
        elif os.path.exists(self.path("trace")):
            with open(self.path("trace"), "rb") as f:
                trace = f.read()
        else:
            trace = b""
        # Byte for byte: two traces compare equal only where their bytes do.
        return (self.proc.returncode, (out or b"").decode(errors="replace"),
                trace.decode(errors="surrogateescape"))

    def close(self):
        if self.proc:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            for pipe in (self.proc.stdout, self.proc.stderr):
                if pipe:
                    pipe.close()
        if self.fifo is not None:
            os.close(self.fifo)
            self.fifo = None
        if self.own_folder:
            shutil.rmtree(self.dir, ignore_errors=True)


def bench_start(path, args=(), env=None, **kw):
    """A program for a bench script, started: its output dropped, no trace,
    and at the script's exit, however it exits, ended and its folder gone."""
    run = Program(path, args, env, trace=False, stdout=subprocess.DEVNULL, **kw)
    atexit.register(run.close)
    return run.start()
