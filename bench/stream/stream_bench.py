#!/usr/bin/python3
"""The live stream's cost and reach, measured (never asserted; figures for
the note): fifomode at 570 000/s over 16 channels on the real clock for
SECONDS (default 60), three runs:
  - without QM70_STREAM: the program's CPU share (user + system, of one core);
  - with QM70_STREAM and 8 pyzmq subscribers on loopback, each its own
    process: blocks each received against the blocks the program reported
    on its screen, the program's CPU share above the plain run's, and the
    latency from the block's last word read (the header's host_ns) to its
    receipt (median, 99th percentile, worst), over every subscriber;
  - the same with one of the 8 stopped (SIGSTOP) from its greeting on: what
    the other 7 received, and the program's share;
  - with QM70_STREAM and no subscriber: what finding the acquisitions in the
    bus's accesses costs (the collector, which QM70_SCPI runs too) apart
    from publishing them.
Usage: bench/stream/stream_bench.py [SECONDS]   (BUILD=dir chooses the build, by default
build-test)"""

import json
import multiprocessing
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import zmq

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
import qm70_testing  # noqa: E402

BUILD = qm70_testing.bench_build(sys.argv)
SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
SUBSCRIBERS = 8


def subscriber(port, ready, results):
    """Counts blocks and latencies until the end message."""
    sock = zmq.Context().socket(zmq.SUB)
    sock.setsockopt(zmq.RCVHWM, 0)
    sock.setsockopt(zmq.SUBSCRIBE, b"qm70/")
    sock.connect("tcp://127.0.0.1:%d" % port)
    greeted = False
    blocks, latencies, sequences = 0, [], []
    while True:
        if not sock.poll(30000):
            break
        _, raw, _ = sock.recv_multipart()
        now = time.time_ns()
        h = json.loads(raw)
        if h["kind"] == "hello":
            if not greeted:
                greeted = True
                ready.put(os.getpid())
            continue
        sequences.append(h["sequence"])
        if h["kind"] == "end":
            break
        if h["kind"] == "block":
            blocks += 1
            latencies.append((now - h["host_ns"]) / 1e6)
    gaps = sum(b - a - 1 for a, b in zip(sequences, sequences[1:]))
    results.put((os.getpid(), blocks, gaps, latencies))


def cpu_of(proc):
    """(user + system seconds, wall seconds) of a child, once it has ended."""
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime


def run(stream, stalled=False, subscribers=SUBSCRIBERS):
    port = qm70_testing.free_port()
    env = {k: v for k, v in os.environ.items() if not k.startswith("QM70_")}
    env.update(QM70_CONSOLE="stream", QM70_SIM="clock=real")
    subs = []
    ready, results = multiprocessing.Queue(), multiprocessing.Queue()
    if stream:
        env["QM70_STREAM"] = "127.0.0.1:%d" % port
        for _ in range(subscribers):
            p = multiprocessing.Process(target=subscriber, args=(port, ready, results))
            p.start()
            subs.append(p)
    out = tempfile.TemporaryFile("w+")
    proc = subprocess.Popen([os.path.join(BUILD, "console", "fifomode"), "570000"], env=env,
                            stdout=out, stderr=subprocess.DEVNULL)
    pids = [ready.get(timeout=60) for _ in subs] or [None]
    if stalled:
        os.kill(pids[0], signal.SIGSTOP)
    started = time.monotonic()
    time.sleep(SECONDS)
    proc.send_signal(signal.SIGTERM)
    cpu = cpu_of(proc)
    wall = time.monotonic() - started
    out.seek(0)
    reported = sum(1 for line in out if "Channel 0 " in line)
    out.close()
    got = {}
    if stalled:
        os.kill(pids[0], signal.SIGCONT)
    for _ in subs:
        pid, blocks, gaps, latencies = results.get(timeout=120)
        got[pid] = (blocks, gaps, latencies)
    for p in subs:
        p.join()
    return {"code": proc.returncode, "cpu": cpu, "wall": wall, "reported": reported,
            "got": got, "stalled": pids[0] if stalled else None}


def summary(name, r, plain_share=None):
    share = r["cpu"] / r["wall"]
    print("%s: exit %d, %d blocks reported, program CPU %.2f %% of a core" %
          (name, r["code"], r["reported"], 100 * share))
    if plain_share is not None:
        print("  above the run without the stream: %+.2f %% of a core" % (100 * (share - plain_share)))
    lat = []
    for pid, (blocks, gaps, latencies) in sorted(r["got"].items()):
        who = "stalled" if pid == r["stalled"] else "keeps up"
        print("  subscriber %d (%s): %d blocks received of %d reported (%d lost in gaps "
              "between messages it received)" % (pid, who, blocks, r["reported"], gaps))
        if pid != r["stalled"]:
            lat += latencies
    if lat:
        lat.sort()
        print("  latency, last word read to receipt, over %d receipts: median %.3f ms, "
              "p99 %.3f ms, worst %.3f ms" % (len(lat), statistics.median(lat),
                                              lat[int(0.99 * (len(lat) - 1))], lat[-1]))
    return share


def main():
    plain = run(stream=False)
    base = summary("without QM70_STREAM", plain)
    summary("with 8 subscribers", run(stream=True), base)
    summary("with 8 subscribers, one stopped", run(stream=True, stalled=True), base)
    summary("with no subscriber", run(stream=True, subscribers=0), base)


if __name__ == "__main__":
    main()
