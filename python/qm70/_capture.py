"""Reading the files ``QM70_CAPTURE`` writes: a CSV of every FIFO read, or a
float WAV of a paced acquisition, each with the loss marks it carries."""

from __future__ import annotations

import os
import re
import struct
from dataclasses import dataclass, field
from typing import List, Optional, Tuple, Union

import numpy as np

from ._errors import CaptureError

CSV_HEADER = "time_s,channel,input,code,volts"


@dataclass
class Loss:
    """A place where the file says samples may be missing: after ``after``
    samples (CSV: data lines; WAV: frames, where the mark names one), with
    the file's own words."""

    after: Optional[int]
    text: str


@dataclass
class Capture:
    """A capture file as arrays.

    ``entries`` are the scan entries the readings belong to, ``volts[j]`` and
    ``times[j]`` the readings of ``entries[j]`` in order, as a ``Waveform``
    holds them. A CSV's entries are its ``(channel, input)`` pairs in the
    order they first appear (stale and empty reads are kept only in the
    columns); a WAV's are its channels, ``(j, "")`` for the scan list's j-th
    entry, since the file does not say which board channel that was.
    Volts are float32, the values the program wrote (a WAV's samples, a
    CSV's shortest decimal texts of them). The CSV's own columns are kept
    whole in ``time_s``, ``channel_column`` (-1 where none), ``input_column``,
    ``code`` and ``volts_column`` (NaN where the program had not read the
    range).
    """

    path: str
    format: str                              #: "csv" or "wav"
    entries: List[Tuple[int, str]]
    volts: List[np.ndarray]
    times: List[np.ndarray]
    losses: List[Loss] = field(default_factory=list)
    rate: Optional[float] = None             #: a WAV's frame rate, Hz (rounded to a whole hertz by the writer)
    time_s: Optional[np.ndarray] = None
    channel_column: Optional[np.ndarray] = None
    input_column: Optional[List[str]] = None
    code: Optional[np.ndarray] = None
    volts_column: Optional[np.ndarray] = None

    def channel(self, channel: int, mode: Optional[str] = None) -> Tuple[np.ndarray, np.ndarray]:
        """``(times, volts)`` of the first entry of ``channel`` (and ``mode``)."""
        for j, (ch, m) in enumerate(self.entries):
            if ch == channel and (mode is None or m.lower() == mode.lower()):
                return self.times[j], self.volts[j]
        raise KeyError("no readings of channel %d%s in %s"
                       % (channel, " " + mode if mode else "", self.path))


def read_capture(path: Union[str, os.PathLike]) -> Capture:
    """Reads a ``QM70_CAPTURE`` file, ``.csv`` or ``.wav`` by its name (in
    any letter case, as the programs take it)."""
    name = os.fspath(path)
    lower = name.lower()
    if lower.endswith(".csv"):
        return _read_csv(name)
    if lower.endswith(".wav"):
        return _read_wav(name)
    raise CaptureError("%s: a capture's name ends in .csv or .wav" % name)


def capture_files(path: Union[str, os.PathLike]) -> List[str]:
    """A WAV capture and the sequels a change of shape started
    (``FILE.wav``, ``FILE-2.wav``, ...), those that exist, in order."""
    name = os.fspath(path)
    stem, ext = os.path.splitext(name)
    files = [name] if os.path.exists(name) else []
    n = 2
    while os.path.exists("%s-%d%s" % (stem, n, ext)):
        files.append("%s-%d%s" % (stem, n, ext))
        n += 1
    return files


def _read_csv(path: str) -> Capture:
    with open(path, "r", encoding="ascii", newline="") as f:
        text = f.read()
    lines = text.split("\n")
    if not lines or lines[0].rstrip("\r") != CSV_HEADER:
        raise CaptureError("%s: not a capture CSV (its first line is not %s)" % (path, CSV_HEADER))
    if lines[-1] == "":
        lines.pop()
    times, channels, inputs, codes, volts = [], [], [], [], []
    losses: List[Loss] = []
    for number, line in enumerate(lines[1:], start=2):
        line = line.rstrip("\r")
        if line.startswith("#"):
            losses.append(Loss(after=len(codes), text=line[1:].strip()))
            continue
        f = line.split(",")
        if len(f) != 5:
            raise CaptureError("%s:%d: a capture line has 5 fields, this one %d%s"
                               % (path, number, len(f), " (the file was cut)" if number == len(lines) else ""))
        try:
            times.append(float(f[0]))
            channels.append(int(f[1]) if f[1] else -1)
            inputs.append(f[2])
            codes.append(int(f[3]))
            volts.append(float(f[4]) if f[4] else float("nan"))
        except ValueError as e:
            raise CaptureError("%s:%d: %s" % (path, number, e)) from None
    t = np.array(times, dtype=np.float64)
    ch = np.array(channels, dtype=np.int64)
    code = np.array(codes, dtype=np.uint16)
    v = np.array(volts, dtype=np.float32)  # the floats the program wrote as their shortest text
    entries: List[Tuple[int, str]] = []
    index = {}
    for c, i in zip(channels, inputs):
        if c >= 0 and (c, i) not in index:
            index[(c, i)] = len(entries)
            entries.append((c, i))
    pick = [[] for _ in entries]
    for k, (c, i) in enumerate(zip(channels, inputs)):
        j = index.get((c, i))
        if j is not None:
            pick[j].append(k)
    sel = [np.array(p, dtype=np.int64) for p in pick]
    return Capture(path=path, format="csv", entries=entries,
                   volts=[v[s] for s in sel], times=[t[s] for s in sel], losses=losses,
                   time_s=t, channel_column=ch, input_column=inputs, code=code, volts_column=v)


_FRAME = re.compile(r"after frame (\d+)")
_MARK_START = re.compile(r"; (?=overrun reported at |samples lost: )")


def _read_wav(path: str) -> Capture:
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise CaptureError("%s: not a WAV file" % path)
    at = 12
    fmt = None
    samples = None
    comment = ""
    while at + 8 <= len(data):
        tag = data[at:at + 4]
        size = struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            if len(body) < 16:
                raise CaptureError("%s: a fmt chunk too short" % path)
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            samples = body
        elif tag == b"LIST" and body[:4] == b"INFO":
            sub = 4
            while sub + 8 <= len(body):
                stag = body[sub:sub + 4]
                ssize = struct.unpack_from("<I", body, sub + 4)[0]
                if stag == b"ICMT":
                    comment = body[sub + 8:sub + 8 + ssize].split(b"\0")[0].decode("utf-8", "replace")
                sub += 8 + ssize + (ssize & 1)
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise CaptureError("%s: a WAV file without its fmt or data chunk" % path)
    format_tag, channels, rate, _, _, bits = fmt
    if format_tag != 3 or bits != 32 or channels == 0:
        raise CaptureError("%s: a capture WAV holds 32-bit float samples (this one: format %d, %d bits)"
                           % (path, format_tag, bits))
    frames = len(samples) // (4 * channels)
    flat = np.frombuffer(samples[:frames * 4 * channels], dtype="<f4").astype(np.float32)
    volts = [flat[j::channels] for j in range(channels)]
    t = np.arange(frames, dtype=np.float64) / float(rate)
    losses = []
    # The marks are joined by "; ", which a mark's own text may hold too:
    # each begins with one of the capture's two openings.
    for mark in (_MARK_START.split(comment) if comment else []):
        m = _FRAME.search(mark)
        losses.append(Loss(after=int(m.group(1)) if m else None, text=mark))
    return Capture(path=path, format="wav", entries=[(j, "") for j in range(channels)],
                   volts=volts, times=[t.copy() for _ in range(channels)], losses=losses,
                   rate=float(rate))
