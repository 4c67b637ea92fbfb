"""One acquisition: the words the program read, with what they mean."""

from __future__ import annotations

from dataclasses import dataclass, field
from functools import cached_property
from typing import List, Optional, Sequence, Tuple

import numpy as np

#: The input modes a scan entry can have, as the suite names them.
MODES = ("Normal", "Reverse", "Reference", "Ground")


def parse_entries(text: str) -> List[Tuple[int, str]]:
    """``"0:Normal 1:Reverse"`` as ``[(0, "Normal"), (1, "Reverse")]``."""
    entries = []
    for item in text.split():
        channel, _, mode = item.partition(":")
        entries.append((int(channel), mode))
    return entries


@dataclass
class Waveform:
    """A complete acquisition: a scope record, a fifomode or intmode block,
    or pollmode's conversions of one channel.

    ``words`` are the 16-bit FIFO words in the order the program read them;
    word k belongs to scan entry k modulo ``len(entries)``, and the board took
    it at ``start + k * interval`` seconds of the machine's clock. ``volts``
    and ``times`` hold the same per scan entry: ``volts[j][i]`` is the i-th
    reading of entry ``entries[j]``, taken at ``times[j][i]``.
    """

    kind: str                         #: "RECORD", "BLOCK" or "CHANNEL"
    number: int                       #: the acquisition's number in its run (from 1)
    start: float                      #: when the board took the first word, seconds
    interval: float                   #: seconds from one word to the next
    entries: List[Tuple[int, str]]    #: the scan entries (channel, mode), the first word's first
    volts_per_code: float             #: 0 when the program had not read the range
    signed: bool                      #: codes are two's complement (ranges 1 and 2)
    range_code: int                   #: the range jumpers' code (register 0x2D)
    words: np.ndarray                 #: uint16, as read
    dropped: int = 0                  #: acquisitions lost just before this one (a stream's gap)
    extra: dict = field(default_factory=dict)  #: any further fields of the source

    @cached_property
    def codes(self) -> np.ndarray:
        """The words as the board's codes: int16 for signed ranges, else uint16."""
        return self.words.view(np.int16) if self.signed else self.words

    @cached_property
    def volts_flat(self) -> np.ndarray:
        """Every word's volts, in the order read (float64, code × volts per code)."""
        return self.codes.astype(np.float64) * self.volts_per_code

    @cached_property
    def times_flat(self) -> np.ndarray:
        """When the board took each word, seconds of the machine's clock."""
        return self.start + np.arange(self.words.size, dtype=np.float64) * self.interval

    @cached_property
    def volts(self) -> List[np.ndarray]:
        """Volts per scan entry."""
        return self._per_entry(self.volts_flat)

    @cached_property
    def times(self) -> List[np.ndarray]:
        """Sample times per scan entry."""
        return self._per_entry(self.times_flat)

    def channel(self, channel: int, mode: Optional[str] = None) -> Tuple[np.ndarray, np.ndarray]:
        """``(times, volts)`` of the first scan entry of ``channel`` (and of
        ``mode``, when given: ``"Normal"`` or ``"Reverse"``)."""
        for j, (ch, m) in enumerate(self.entries):
            if ch == channel and (mode is None or m.lower() == mode.lower()):
                return self.times[j], self.volts[j]
        raise KeyError("no scan entry of channel %d%s in this acquisition"
                       % (channel, " " + mode if mode else ""))

    def _per_entry(self, flat: np.ndarray) -> List[np.ndarray]:
        n = max(len(self.entries), 1)
        return [flat[j::n] for j in range(n)]

    def __len__(self) -> int:
        return int(self.words.size)


def waveform_from_preamble(preamble: str, data: bytes) -> Waveform:
    """A waveform from ``:WAV:PRE?``'s ten fields and ``:WAV:DATA?``'s block
    of 16-bit little-endian words (the format ``WORD``)."""
    fields = _split_preamble(preamble)
    if len(fields) != 10:
        raise ValueError("a preamble has ten fields, not %d: %r" % (len(fields), preamble))
    points, kind, number, start, interval, count, entries, vpc, signed, rng = fields
    words = np.frombuffer(data, dtype="<u2").astype(np.uint16, copy=False)
    parsed = parse_entries(entries.strip('"'))
    if int(count) != len(parsed):
        raise ValueError("the preamble counts %s entries and lists %d" % (count, len(parsed)))
    if int(points) != words.size:
        raise ValueError("the preamble counts %s words and the data holds %d" % (points, words.size))
    return Waveform(kind=kind, number=int(number), start=float(start), interval=float(interval),
                    entries=parsed, volts_per_code=float(vpc), signed=(signed == "SIGNED"),
                    range_code=int(rng), words=words)


def _split_preamble(text: str) -> Sequence[str]:
    """The fields of a preamble: commas split, except inside the quoted list."""
    fields, current, quoted = [], [], False
    for ch in text.strip():
        if ch == '"':
            quoted = not quoted
        if ch == "," and not quoted:
            fields.append("".join(current))
            current = []
        else:
            current.append(ch)
    fields.append("".join(current))
    return fields
