#!/usr/bin/python3
"""SCPI speed, measured over loopback (never asserted; figures for the note):
  - *IDN? round trips: median and 99th percentile of 10 000, plain socket and PyVISA;
  - a write then a query from PyVISA (:WAV:FORM WORD, then *OPC?), 2 000 pairs:
    what a set-up line then a sync costs a lab script;
  - :WAV:DATA? of a scope record of 20 000 words and of a fifomode block of
    32 000 words, in bytes per second, against a plain loopback TCP transfer
    of the same size measured by this script in the same run;
  - fifomode at 570 000/s: its CPU share and its blocks per second, alone and
    with a client polling :WAV:COUN? 1000 times a second;
  - a scope setting by name (:TIMebase:SCALe, one step) to the updated screen
    (*OPC?, then :DISP:DATA?) against the same step by :KEY: medians and their
    ratio;
  - fifomode at 570 000/s, 16 channels, with a client looping on
    :DIGitize;*OPC? and :WAV:DATA?: blocks received against blocks reported,
    any missed, and the CPU that client adds to the program.
Usage: bench/scpi/scpi_bench.py [--instrument]   (--instrument: only the last two;
BUILD=dir chooses the build, by default build-test)"""

import os
import socket
import statistics
import sys
import threading
import time

import pyvisa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import qm70_testing  # noqa: E402

BUILD = qm70_testing.bench_build(sys.argv)


def start(program, *args, sim=""):
    run = qm70_testing.bench_start(os.path.join(BUILD, program), args, {"QM70_SIM": sim},
                                   scpi=True)
    return run.proc, run.scpi_port


class Plain:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.f = self.sock.makefile("rwb")

    def query(self, text):
        self.f.write(text.encode() + b"\n")
        self.f.flush()
        return self.f.readline()

    def block(self, text):
        self.f.write(text.encode() + b"\n")
        self.f.flush()
        digits = int(self.f.read(2)[1:])
        data = self.f.read(int(self.f.read(digits)))
        self.f.readline()
        return data


def visa(port):
    rm = pyvisa.ResourceManager("@py")
    return rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                            write_termination="\n", timeout=60000)


def percentiles(samples):
    s = sorted(samples)
    return statistics.median(s), s[int(len(s) * 0.99)]


def round_trips(port):
    for name, client in (("plain socket", Plain(port)), ("PyVISA", visa(port))):
        times = []
        for _ in range(10000):
            t = time.perf_counter()
            client.query("*IDN?")
            times.append(time.perf_counter() - t)
        m, p = percentiles(times)
        print("*IDN? round trip, %-12s median %6.1f us, 99th percentile %6.1f us" %
              (name, m * 1e6, p * 1e6))


def write_then_query(port, pairs=2000):
    inst = visa(port)
    times = []
    for _ in range(pairs):
        t = time.perf_counter()
        inst.write(":WAV:FORM WORD")
        inst.query("*OPC?")
        times.append(time.perf_counter() - t)
    m, p = percentiles(times)
    print("write then *OPC?, PyVISA      median %6.1f us, 99th percentile %6.1f us" %
          (m * 1e6, p * 1e6))
    inst.close()


def plain_tcp_rate(size, rounds):
    """A loopback server that answers every request line with `size` bytes
    framed as a block, read by the same client code: the reference."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    payload = b"#%d%d" % (len(str(size)), size) + b"\x55" * size + b"\n"

    def serve():
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        f = conn.makefile("rb")
        while f.readline():
            conn.sendall(payload)
        conn.close()

    thread = threading.Thread(target=serve)
    thread.start()
    client = Plain(listener.getsockname()[1])
    rate = transfer_rate(client, size, rounds)
    client.sock.shutdown(socket.SHUT_RDWR)
    client.sock.close()
    thread.join()
    listener.close()
    return rate


def transfer_rate(client, size, rounds):
    best = []
    for _ in range(rounds):
        t = time.perf_counter()
        data = client.block(":WAV:DATA?")
        best.append(time.perf_counter() - t)
        assert len(data) == size, (len(data), size)
    return size / statistics.median(best)


def waveform(port, words, what):
    client = Plain(port)
    size = 2 * words
    scpi = transfer_rate(client, size, 200)
    tcp = plain_tcp_rate(size, 200)
    print("%-34s %7.1f MB/s, plain loopback TCP %7.1f MB/s: %.2f of it" %
          (":WAV:DATA? " + what, scpi / 1e6, tcp / 1e6, scpi / tcp))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def fifomode_load(poll):
    proc, port = start("console/fifomode", "570000")
    client = Plain(port)
    time.sleep(3)  # past the reset delay and the first blocks
    c0, t0, wall0 = int(client.query(":WAV:COUN?")), cpu_seconds(proc.pid), time.monotonic()
    end = wall0 + 10
    polls = 0
    while time.monotonic() < end:
        if poll:
            client.query(":WAV:COUN?")
            polls += 1
            time.sleep(0.001 - 0.00005)
        else:
            time.sleep(0.1)
    c1, t1, wall1 = int(client.query(":WAV:COUN?")), cpu_seconds(proc.pid), time.monotonic()
    client.query(":KEY char:x")
    code = proc.wait(timeout=60)
    share = (t1 - t0) / (wall1 - wall0)
    print("fifomode 570000/s %-28s CPU %5.1f%% of a core, %5.2f blocks/s (17.81 expected), "
          "%s, exit %d" % ("with %d polls/s of :WAV:COUN?" % (polls / (wall1 - wall0))
                             if poll else "alone", share * 100, (c1 - c0) / (wall1 - wall0),
                             "held" if code == 1 else "NOT held", code))
    return share


def setting_against_key(rounds=5, steps=200):
    proc, port = start("scope/scope", sim="speed=100")
    inst = visa(port)
    inst.write(":KEY DOWN,DOWN")  # T/DIV selected, for the keys
    inst.query("*OPC?")

    def cycle(commands):
        times = []
        for i in range(steps):
            t = time.perf_counter()
            inst.write(commands[i % 2])
            inst.query("*OPC?")
            inst.query_binary_values(":DISP:DATA?", datatype="B", container=bytes)
            times.append(time.perf_counter() - t)
        return times

    by_name, by_key = [], []
    for _ in range(rounds):  # interleaved, so that a busy moment hits both
        by_key += cycle([":KEY RIGHT", ":KEY LEFT"])
        by_name += cycle([":TIM:SCAL 0.001", ":TIM:SCAL 0.0005"])
    name, key = statistics.median(by_name), statistics.median(by_key)
    print("T/DIV step to the updated screen: by name median %6.1f us, by :KEY %6.1f us: "
          "ratio %.3f" % (name * 1e6, key * 1e6, name / key))
    inst.write(":KEY ALT-X")
    proc.wait(timeout=60)
    return name / key


def fifomode_digitize(seconds=10):
    proc, port = start("console/fifomode", "570000")
    client = Plain(port)
    time.sleep(3)  # past the reset delay and the first blocks
    c0, t0, wall0 = int(client.query(":WAV:COUN?")), cpu_seconds(proc.pid), time.monotonic()
    numbers = []
    while time.monotonic() < wall0 + seconds:
        assert client.query(":DIG;*OPC?") == b"1\n"
        numbers.append(int(client.query(":WAV:PRE?").split(b",")[2]))
        assert len(client.block(":WAV:DATA?")) == 64000
    c1, t1, wall1 = int(client.query(":WAV:COUN?")), cpu_seconds(proc.pid), time.monotonic()
    errors = client.query(":SYST:ERR:COUN?").strip().decode()
    client.query(":KEY char:x")
    code = proc.wait(timeout=60)
    missed = sum(b - a - 1 for a, b in zip(numbers, numbers[1:]))
    share = (t1 - t0) / (wall1 - wall0)
    print("fifomode 570000/s, 16 channels, :DIG;*OPC?;:WAV:DATA? loop: %d blocks received of "
          "%d reported (%.2f/s), %d missed, %s errors queued, CPU %5.1f%% of a core, %s, exit %d"
          % (len(numbers), c1 - c0, len(numbers) / (wall1 - wall0), missed, errors,
             share * 100, "held" if code == 1 else "NOT held", code))
    return share


def instrument():
    setting_against_key()
    alone = fifomode_load(False)
    digitized = fifomode_digitize()
    print("CPU added by the :DIGitize client: %.2f%% of a core" % ((digitized - alone) * 100))


def main():
    if "--instrument" in sys.argv[1:]:
        return instrument()
    proc, port = start("scope/scope", sim="speed=100")
    round_trips(port)
    write_then_query(port)
    inst = visa(port)
    # REC LEN (the seventh control) to its largest: 20 000 samples.
    inst.write(":KEY DOWN,DOWN,DOWN,DOWN,DOWN,DOWN" + ",PGDN" * 8 + ",RIGHT" * 20)
    inst.write(":SING")
    inst.query("*OPC?")
    words = int(inst.query(":WAV:POIN?"))
    waveform(port, words, "scope record, %d words" % words)
    inst.write(":KEY ALT-X")
    proc.wait(timeout=60)

    proc, port = start("console/fifomode", "570000")
    client = Plain(port)
    while int(client.query(":WAV:COUN?")) == 0:
        time.sleep(0.05)
    waveform(port, 32000, "fifomode block, 32000 words")
    client.query(":KEY char:x")
    proc.wait(timeout=60)

    alone = fifomode_load(False)
    polled = fifomode_load(True)
    print("CPU added by the polling client: %.2f%% of a core" % ((polled - alone) * 100))
    setting_against_key()
    digitized = fifomode_digitize()
    print("CPU added by the :DIGitize client: %.2f%% of a core" % ((digitized - alone) * 100))


if __name__ == "__main__":
    main()
