"""The errors the package raises."""

from __future__ import annotations


class Qm70Error(Exception):
    """Base of every error this package raises."""


class InstrumentError(Qm70Error):
    """An error the instrument put in its SCPI error queue.

    ``code`` is the SCPI error number (-222 for a value out of range, -241
    for a trigger command on a real board, ...), ``text`` the instrument's
    own description, ``command`` what was sent when it happened. ``others``
    holds any further errors the queue held at the time, oldest first.
    """

    def __init__(self, code: int, text: str, command: str = "",
                 others: "list[tuple[int, str]] | None" = None) -> None:
        self.code = code
        self.text = text
        self.command = command
        self.others = list(others or [])
        where = " (after %r)" % command if command else ""
        super().__init__("%d, %s%s" % (code, text, where))


class CaptureError(Qm70Error):
    """A file that is not a capture the suite wrote, or one cut short."""


class StreamError(Qm70Error):
    """A message on a stream that does not follow the stream's format."""
