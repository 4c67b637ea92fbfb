"""The acquisitions a program publishes with ``QM70_STREAM``."""

from __future__ import annotations

import json
from typing import Any, Dict, Iterator, Optional

import numpy as np

from ._errors import StreamError
from ._instrument import split_address
from ._waveform import Waveform, parse_entries

#: The message kinds that carry words.
DATA_KINDS = ("block", "record", "channel")


class Stream:
    """Every acquisition a program publishes on its ZeroMQ stream, in order.

    ``Stream("127.0.0.1:5556")`` subscribes (to ``qm70/`` by default: every
    program; ``topic="qm70/fifomode"`` for one) and iterating gives each
    block, record or channel as a :class:`Waveform`, until the program's end
    message. After that, ``exit_code`` holds the program's exit code. Loss is
    counted, never hidden: ``gaps`` is the messages this subscriber did not
    receive (a jump in the sequence numbers), ``dropped`` the part of them the
    program's own queue dropped before sending; a waveform's ``dropped`` is
    the messages missed just before it. ``overrun`` is the header of the
    program's overrun message, when its overrun check fired (no data follows
    it). ``timeout`` (seconds) bounds the wait for each message:
    :class:`StreamError` when it passes.

    ZeroMQ connects in the background: what is published before the
    subscription arrives is not received. :meth:`wait_ready` waits for the
    program's greeting, after which nothing is missed while the subscriber
    keeps up.
    """

    def __init__(self, address: str = "127.0.0.1:5556", topic: str = "qm70/",
                 timeout: Optional[float] = None, context: Any = None) -> None:
        import zmq  # only the stream needs pyzmq
        self._zmq = zmq
        host, port = split_address(address, 5556)
        if ":" in host:
            host = "[%s]" % host
        self._own_context = context is None
        self._ctx = context or zmq.Context()
        self._sock = self._ctx.socket(zmq.SUB)
        self._sock.setsockopt(zmq.LINGER, 0)
        if ":" in host:
            self._sock.setsockopt(zmq.IPV6, 1)
        self._sock.setsockopt(zmq.SUBSCRIBE, topic.encode())
        self._sock.connect("tcp://%s:%d" % (host, port))
        self._timeout = timeout
        self._last: Optional[int] = None
        self.gaps = 0
        self.dropped = 0
        self.exit_code: Optional[int] = None
        self.overrun: Optional[Dict[str, Any]] = None
        self.ended = False

    def wait_ready(self, timeout: float = 30.0) -> None:
        """Returns once the program has greeted this subscription."""
        while True:
            header, _ = self._receive(timeout)
            if header["kind"] == "hello":
                return
            self._account(header)

    def __iter__(self) -> Iterator[Waveform]:
        while not self.ended:
            header, words = self._receive(self._timeout)
            missed = self._account(header)
            if header["kind"] in DATA_KINDS:
                yield _waveform(header, words, missed)

    def _receive(self, timeout: Optional[float]):
        if timeout is not None and not self._sock.poll(int(timeout * 1000)):
            raise StreamError("no message from the stream in %g s" % timeout)
        frames = self._sock.recv_multipart()
        if len(frames) != 3:
            raise StreamError("a stream message has three frames, this one %d" % len(frames))
        try:
            header = json.loads(frames[1])
        except ValueError as e:
            raise StreamError("a stream header that is no JSON: %s" % e) from None
        if not isinstance(header, dict) or "kind" not in header:
            raise StreamError("a stream header without its kind: %r" % frames[1][:200])
        return header, frames[2]

    def _account(self, header: Dict[str, Any]) -> int:
        """Counts the sequence; the messages missed just before this one."""
        kind = header["kind"]
        sequence = int(header.get("sequence", 0))
        if kind == "hello":
            if self._last is None:
                self._last = sequence
            return 0
        missed = sequence - self._last - 1 if self._last is not None else 0
        self._last = sequence
        self.gaps += max(missed, 0)
        self.dropped = int(header.get("drops", self.dropped))
        if kind == "overrun":
            self.overrun = header
        elif kind == "end":
            self.exit_code = int(header["exit_code"])
            self.ended = True
        return max(missed, 0)

    def close(self) -> None:
        """Leaves the stream."""
        self._sock.close(0)
        if self._own_context:
            self._ctx.term()

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


def _waveform(header: Dict[str, Any], words: bytes, missed: int) -> Waveform:
    count = int(header["words"])
    if len(words) != 2 * count:
        raise StreamError("a message says %d words and carries %d bytes" % (count, len(words)))
    rng = header.get("range")
    extra = {k: v for k, v in header.items() if k not in (
        "kind", "sequence", "time_ns", "interval_ns", "scan", "volts_per_code", "signed",
        "range", "words", "drops")}
    return Waveform(kind=header["kind"].upper(), number=int(header["sequence"]),
                    start=int(header["time_ns"]) / 1e9, interval=float(header["interval_ns"]) / 1e9,
                    entries=parse_entries(" ".join(header["scan"])),
                    volts_per_code=float(header["volts_per_code"]), signed=bool(header["signed"]),
                    range_code=int(rng) if rng is not None else 0,
                    words=np.frombuffer(words, dtype="<u2").astype(np.uint16, copy=False),
                    dropped=missed, extra=extra)
