"""Runs the suite's programs for the qm70 package's tests, as a lab script
would start them: on the simulated board, their servers on 127.0.0.1 ports
of their own, each ended with its test.

The programs' paths come from QM70_TEST_POLLMODE, _FIFOMODE, _INTMODE and
_SCOPE (tests/python/CMakeLists.txt sets them)."""

import ctypes
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import pytest

# Bounds on waits, never timings: a program that misbehaves fails the test
# instead of hanging it.
GUARD_SECONDS = 120


def _die_with_the_test():
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fifo_reads(trace):
    """The words read from the FIFO port, in order, folded runs unfolded."""
    words = []
    for line in trace.splitlines():
        f = line.split()
        if len(f) >= 4 and f[1] == "in16" and f[2] == "0x0220":
            words += [int(f[3], 16)] * (int(f[4][1:]) if len(f) > 4 else 1)
    return words


class Program:
    """One program run in a folder of its own. With `hold`, its trace goes
    into a FIFO that is read only after release(): the program waits at its
    first trace lines, so that a subscriber can attach before its first
    acquisition."""

    def __init__(self, name, args=(), env=None, scpi=False, stream=False, trace=True,
                 hold=False):
        self.dir = tempfile.mkdtemp(prefix="qm70-python-")
        e = {k: v for k, v in os.environ.items() if not k.startswith("QM70_")}
        e.update(QM70_CONSOLE="screen", QM70_DISPLAY="headless")
        self.fifo = self.reader = None
        self.chunks = []
        if hold:
            os.mkfifo(self.path("trace"))
            self.fifo = os.open(self.path("trace"), os.O_RDONLY | os.O_NONBLOCK)
            fcntl.fcntl(self.fifo, fcntl.F_SETPIPE_SZ, 4096)
        if trace or hold:
            e["QM70_TRACE"] = self.path("trace")
        self.scpi = free_port() if scpi else None
        self.stream = free_port() if stream else None
        if self.scpi:
            e["QM70_SCPI"] = "127.0.0.1:%d" % self.scpi
        if self.stream:
            e["QM70_STREAM"] = "127.0.0.1:%d" % self.stream
        e.update(env or {})
        self.proc = subprocess.Popen([os.environ["QM70_TEST_" + name.upper()], *map(str, args)],
                                     env=e, cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=_die_with_the_test)
        if self.scpi:
            self._await(self.scpi)

    @property
    def address(self):
        return "127.0.0.1:%d" % self.scpi

    @property
    def stream_address(self):
        return "127.0.0.1:%d" % self.stream

    def release(self):
        """Lets a held program run: its trace is read from now on."""
        fcntl.fcntl(self.fifo, fcntl.F_SETFL, 0)

        def drain():
            while True:
                chunk = os.read(self.fifo, 1 << 20)
                if not chunk:
                    return
                self.chunks.append(chunk)

        self.reader = threading.Thread(target=drain, daemon=True)
        self.reader.start()

    def path(self, name):
        return os.path.join(self.dir, name)

    def _await(self, port):
        end = time.monotonic() + GUARD_SECONDS
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise AssertionError("the program ended before it listened: %r"
                                     % self.proc.stderr.read())
            try:
                socket.create_connection(("127.0.0.1", port), timeout=5).close()
                return
            except OSError:
                time.sleep(0.02)
        raise AssertionError("the program never listened")

    def finish(self):
        """Waits for the program's end: (exit code, stdout, trace)."""
        try:
            out, err = self.proc.communicate(timeout=GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("the program did not end: %r" % err)
        self.stderr = err.decode(errors="replace")
        trace = ""
        if self.reader:
            self.reader.join(GUARD_SECONDS)
            trace = b"".join(self.chunks).decode()
        elif os.path.exists(self.path("trace")):
            with open(self.path("trace")) as f:
                trace = f.read()
        return self.proc.returncode, out.decode(errors="replace"), trace

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pipe in (self.proc.stdout, self.proc.stderr):
            if pipe:
                pipe.close()
        if self.fifo is not None:
            os.close(self.fifo)
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def start(request):
    """start(name, *args, env=..., scpi=..., stream=..., trace=...) -> Program."""
    runs = []

    def run(name, *args, **kw):
        p = Program(name, args, **kw)
        runs.append(p)
        return p

    yield run
    for p in runs:
        p.close()
