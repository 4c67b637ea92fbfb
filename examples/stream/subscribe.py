#!/usr/bin/python3
"""Subscribes to a QM70 program's live stream (QM70_STREAM, qm70(7)) and
prints, for every acquisition, its sequence number and each channel's mean
in volts, from the header alone; gaps in the sequence are counted and said.

    subscribe.py [ENDPOINT [COUNT]]     e.g. subscribe.py tcp://127.0.0.1:5570 10

ENDPOINT defaults to tcp://127.0.0.1:5570; with COUNT it stops after COUNT
acquisitions, else at the program's end message. Needs python3-zmq and
python3-numpy."""

import json
import sys

import numpy as np
import zmq


def volts_per_channel(header, words):
    """{"CHANNEL:MODE": volts array} of one data message."""
    codes = np.frombuffer(words, dtype="<i2" if header["signed"] else "<u2")
    volts = codes * header["volts_per_code"]
    scan = header["scan"]
    # Word i belongs to scan entry i modulo the entries.
    return {entry: volts[i::len(scan)] for i, entry in enumerate(scan)}


def main():
    endpoint = sys.argv[1] if len(sys.argv) > 1 else "tcp://127.0.0.1:5570"
    count = int(sys.argv[2]) if len(sys.argv) > 2 else None
    sub = zmq.Context.instance().socket(zmq.SUB)
    sub.setsockopt(zmq.SUBSCRIBE, b"qm70/")
    sub.setsockopt(zmq.RCVHWM, 0)  # keep what arrives: the program is bounded on its side
    sub.connect(endpoint)
    last = None
    lost = taken = 0
    while count is None or taken < count:
        topic, raw, words = sub.recv_multipart()
        header = json.loads(raw)
        kind = header["kind"]
        if kind == "hello":
            continue
        if last is not None and header["sequence"] != last + 1:
            gap = header["sequence"] - last - 1
            lost += gap
            print("gap: %d message(s) before %d" % (gap, header["sequence"]))
        last = header["sequence"]
        if kind == "end":
            print("end: exit code %d" % header["exit_code"])
            break
        if kind == "overrun":
            print("overrun: the board lost samples; no more data follows")
            continue
        means = {entry: v.mean() for entry, v in volts_per_channel(header, words).items()}
        print("%d %s %s" % (header["sequence"], kind,
                            " ".join("%s=%.5f" % (e, m) for e, m in means.items())))
        taken += 1
    print("%d acquisitions, %d messages lost" % (taken, lost))


if __name__ == "__main__":
    main()
