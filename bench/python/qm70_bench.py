#!/usr/bin/python3
"""The qm70 Python package's speed, measured over loopback (never asserted;
figures for the notes):
  - Instrument.waveform() of a 20 000-sample scope record (preamble and data
    of the same acquisition, made into volts and times) against the raw
    PyVISA read of the same words, query_binary_values(":WAV:DATA?"), as
    acquisitions per second: the ratio is the package's share of the raw
    path (goal: at least 0.9);
  - Stream over fifomode at 570 000/s, 16 channels, real clock: blocks
    received against blocks published, and the gaps the iterator counted
    (goal: none).
Usage: bench/python/qm70_bench.py [SECONDS]   (default 20; BUILD=dir chooses the build,
by default build-test)"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
import qm70  # noqa: E402
import qm70_testing  # noqa: E402

BUILD = qm70_testing.bench_build(sys.argv)
SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0


def start(program, *args, sim="", stream=False):
    run = qm70_testing.bench_start(os.path.join(BUILD, program), args, {"QM70_SIM": sim},
                                   scpi=True, stream=stream)
    return run


def rate(fn, reps):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return 1.0 / statistics.median(times)


def in_volts(wave):
    """What a script does first with an acquisition: its volts and times."""
    return wave.volts, wave.times


def waveform_ratio():
    import pyvisa
    run = start("scope/scope", sim="clock=stepped")
    proc, port = run.proc, run.scpi_port
    inst = qm70.Instrument(run.address)
    inst.key("down", "down", "down", "down", "down", "down", *["pgdn"] * 8)  # REC LEN to its longest
    inst.single()
    assert len(inst.waveform()) == 20000
    rm = pyvisa.ResourceManager("@py")
    res = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                           write_termination="\n", timeout=60000)
    via_visa = qm70.Instrument(res)
    rows = []
    for _ in range(3):  # interleaved rounds: the machine's load falls on all alike
        raw = rate(lambda: res.query_binary_values(":WAV:DATA?", datatype="h", container=list), 300)
        raw_np = rate(lambda: res.query_binary_values(":WAV:DATA?", datatype="h"), 300)
        pkg_visa = rate(lambda: in_volts(via_visa.waveform()), 300)
        pkg_sock = rate(lambda: in_volts(inst.waveform()), 300)
        rows.append((raw, raw_np, pkg_visa, pkg_sock))
    raw, raw_np, pkg_visa, pkg_sock = (statistics.median(c) for c in zip(*rows))
    print("20 000-sample record, acquisitions per second (median of 3 rounds of 300):")
    print("  raw PyVISA query_binary_values, list     %8.1f" % raw)
    print("  raw PyVISA query_binary_values, array    %8.1f" % raw_np)
    print("  Instrument(resource).waveform(), volts   %8.1f  ratio %.2f" % (pkg_visa, pkg_visa / raw))
    print("  Instrument('host:port').waveform(), volts%8.1f  ratio %.2f" % (pkg_sock, pkg_sock / raw))
    inst.key("alt-x")
    proc.wait(timeout=60)
    res.close()
    rm.close()


def stream_keeps_up():
    run = start("console/fifomode", "570000", stream=True)
    proc = run.proc
    stream = qm70.Stream(run.stream_address, timeout=30)
    stream.wait_ready()
    received = 0
    end = time.monotonic() + SECONDS
    first = None
    for wave in stream:
        first = wave.number if first is None else first
        received += 1
        if time.monotonic() > end:
            break
    last = wave.number
    proc.terminate()
    for _ in stream:
        pass
    proc.wait(timeout=60)
    print("fifomode 570 000/s, 16 channels, %.0f s: %d blocks received of %d published "
          "(%d..%d), gaps %d, dropped by the program's queue %d, end code %s"
          % (SECONDS, received, last - first + 1, first, last, stream.gaps, stream.dropped,
             stream.exit_code))


if __name__ == "__main__":
    waveform_ratio()
    if hasattr(qm70, "Stream"):
        stream_keeps_up()
