"""A program of the suite as a SCPI instrument (``QM70_SCPI``)."""

from __future__ import annotations

import re
import socket
from typing import Any, List, Optional, Tuple, Union

from ._errors import InstrumentError, Qm70Error
from ._waveform import Waveform, waveform_from_preamble

_ERROR_ANSWER = re.compile(r'^([-+]?\d+),"(.*)"$', re.S)


def split_address(address: str, default_port: int) -> Tuple[str, int]:
    """``"HOST:PORT"``, ``"[IPv6]:PORT"``, ``"HOST"`` or ``"PORT"`` as (host, port)."""
    text = address.strip()
    if text.startswith("["):
        host, _, rest = text[1:].partition("]")
        return host, int(rest[1:]) if rest.startswith(":") else default_port
    if text.isdigit():
        return "127.0.0.1", int(text)
    if text.count(":") == 1:
        host, port = text.split(":")
        return host, int(port)
    return text, default_port


class _SocketLink:
    """Lines and definite-length blocks over a plain TCP socket."""

    def __init__(self, address: str, timeout: float) -> None:
        host, port = split_address(address, 5025)
        self._sock = socket.create_connection((host, port), timeout=timeout)
        self._sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._buf = bytearray()

    def write(self, text: str) -> None:
        self._sock.sendall(text.encode("ascii") + b"\n")

    def _fill(self) -> None:
        chunk = self._sock.recv(1 << 20)
        if not chunk:
            raise Qm70Error("the instrument closed the connection")
        self._buf += chunk

    def read_line(self) -> str:
        while True:
            end = self._buf.find(b"\n")
            if end >= 0:
                line = bytes(self._buf[:end])
                del self._buf[:end + 1]
                return line.decode("latin-1").rstrip("\r")
            self._fill()

    def read_prefix_and_block(self) -> Tuple[str, bytes]:
        """What comes before a block (a preamble and its ``;``), and the block."""
        while True:
            at = self._buf.find(b"#")
            if at >= 0 and len(self._buf) >= at + 2:
                digits = self._buf[at + 1] - 0x30
                if not 0 <= digits <= 9:
                    raise Qm70Error("a bad block header from the instrument")
                if len(self._buf) >= at + 2 + digits:
                    length = int(self._buf[at + 2:at + 2 + digits] or b"0")
                    start = at + 2 + digits
                    while len(self._buf) < start + length + 1:
                        self._fill()
                    prefix = bytes(self._buf[:at]).decode("latin-1")
                    block = bytes(self._buf[start:start + length])
                    end = self._buf.find(b"\n", start + length)
                    while end < 0:
                        self._fill()
                        end = self._buf.find(b"\n", start + length)
                    del self._buf[:end + 1]
                    return prefix, block
            elif self._buf.find(b"\n") >= 0 and at < 0:
                raise Qm70Error("the instrument answered no block: %r" % self.read_line())
            self._fill()

    def close(self) -> None:
        self._sock.close()


class _VisaLink:
    """The same over a PyVISA message-based resource."""

    def __init__(self, resource: Any) -> None:
        self._res = resource
        resource.read_termination = "\n"
        resource.write_termination = "\n"

    def write(self, text: str) -> None:
        self._res.write(text)

    def read_line(self) -> str:
        return self._res.read()

    def read_prefix_and_block(self) -> Tuple[str, bytes]:
        # As PyVISA's own binary reads do: a first read stops at the first
        # line feed, which may lie inside the block; the header says how much
        # is left.
        data = bytes(self._res.read_raw())
        at = data.find(b"#")
        if at < 0 or len(data) < at + 2:
            raise Qm70Error("the instrument answered no block: %r" % data[:80])
        digits = data[at + 1] - 0x30
        length = int(data[at + 2:at + 2 + digits] or b"0")
        start = at + 2 + digits
        missing = start + length + 1 - len(data)
        if missing > 0:
            data += bytes(self._res.read_bytes(missing))
        return data[:at].decode("latin-1"), data[start:start + length]

    def close(self) -> None:
        self._res.close()


class Instrument:
    """A program of the suite started with ``QM70_SCPI``, by its SCPI names.

    ``Instrument("127.0.0.1:5025")`` connects with a plain socket;
    ``Instrument(resource)`` uses an open PyVISA resource, and a VISA
    resource name (``"TCPIP0::127.0.0.1::5025::SOCKET"``) opens one with
    pyvisa-py. Every command is followed by a look at the instrument's error
    queue in the same round trip: an error raises :class:`InstrumentError`
    with the SCPI code and text (a setting beyond its control's ends is
    still set, to the end entry, and raises -222).

    The scope's settings are properties read back from the instrument
    (``timebase_scale``, ``volts_per_division``, ``points``, ``mode``,
    ``volts_offset``, ``time_offset``, ``channel``, and the simulated board's
    ``trigger_level``, ``trigger_slope``, ``trigger_sweep``, ``trigger_auto``),
    in SI units.
    """

    def __init__(self, address: Union[str, Any] = "127.0.0.1:5025", timeout: float = 30.0) -> None:
        if isinstance(address, str) and "::" in address:
            import pyvisa  # only a VISA address needs it
            rm = pyvisa.ResourceManager("@py")
            resource = rm.open_resource(address)
            resource.timeout = int(timeout * 1000)
            self._link: Union[_SocketLink, _VisaLink] = _VisaLink(resource)
        elif isinstance(address, str):
            self._link = _SocketLink(address, timeout)
        else:
            self._link = _VisaLink(address)

    # -- the connection ---------------------------------------------------
    def close(self) -> None:
        """Closes the connection (the program goes on)."""
        self._link.close()

    def __enter__(self) -> "Instrument":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    # -- plain SCPI -------------------------------------------------------
    def write(self, command: str) -> None:
        """Sends one command line and raises the first error it caused."""
        self._link.write(command + "\n:SYSTem:ERRor?")
        self._raise_queued(self._link.read_line(), command)

    def query(self, command: str) -> str:
        """Sends a query and answers its line; an error it caused raises."""
        self._link.write(command + "\n:SYSTem:ERRor?")
        first = self._link.read_line()
        if _ERROR_ANSWER.match(first):
            # The query answered nothing: its error is the error queue's answer.
            self._raise_queued(first, command)
        self._raise_queued(self._link.read_line(), command)
        return first

    def errors(self) -> List[Tuple[int, str]]:
        """Takes every error off the instrument's queue, oldest first."""
        found = []
        while True:
            self._link.write(":SYSTem:ERRor?")
            code, text = _error(self._link.read_line())
            if code == 0:
                return found
            found.append((code, text))

    def _raise_queued(self, answer: str, command: str) -> None:
        code, text = _error(answer)
        if code != 0:
            raise InstrumentError(code, text, command, self.errors())

    # -- the instrument ---------------------------------------------------
    @property
    def idn(self) -> str:
        """``QM70,PROGRAM,ID,VERSION``."""
        return self.query("*IDN?")

    @property
    def program(self) -> str:
        """The program's name: pollmode, fifomode, intmode or scope."""
        return self.idn.split(",")[1]

    def reset(self) -> None:
        """``*RST``: the program's default settings and the instrument's own."""
        self.write("*RST")

    def wait(self) -> None:
        """``*OPC?``: returns once every key and command sent has been taken
        and the acquisition asked for is complete."""
        self.query("*OPC?")

    def single(self) -> None:
        """``:SINGle``, then waits for the acquisition to complete."""
        self.write(":SINGle")
        self.wait()

    def digitize(self) -> None:
        """``:DIGitize``, then waits for the next complete acquisition (the
        scope's record, fifomode's or intmode's next block, pollmode's next
        channel)."""
        self.write(":DIGitize")
        self.wait()

    def key(self, *keys: str) -> None:
        """Keys by the key script's names (``"ins"``, ``"right"``, ``"alt-x"``)."""
        self.write(":KEY " + ",".join('"%s"' % k.replace('"', "") for k in keys))

    def learn(self) -> str:
        """``*LRN?``: the commands that restore every setting in force."""
        return self.query("*LRN?")

    def restore(self, learnt: str) -> None:
        """Sends back what :meth:`learn` gave."""
        self.write(learnt)

    def measure(self, what: str, channel: int, mode: Optional[str] = None) -> float:
        """``:MEASure:<what>? channel[,mode]`` over the last complete
        acquisition: ``"vaverage"``, ``"vpp"``, ``"vmax"``, ``"vmin"``,
        ``"code"`` (the mean code), and on the scope ``"frequency"``."""
        args = str(int(channel)) + ("," + mode if mode else "")
        return float(self.query(":MEASure:%s? %s" % (what.upper(), args)))

    def screen(self) -> bytes:
        """The screen as PNG bytes."""
        self._link.write(":DISPlay:DATA? PNG")
        _, block = self._link.read_prefix_and_block()
        if not block:
            self._raise_queued(self._queued(), ":DISPlay:DATA? PNG")
        return block

    def text(self, row: Optional[int] = None) -> Union[List[str], str]:
        """A console program's 25 text rows (or one row, 1..25)."""
        answer = self.query(":DISPlay:TEXT?" + ("" if row is None else " %d" % row))
        rows = _quoted_list(answer)
        return rows[0] if row is not None else rows

    def waveform(self) -> Waveform:
        """The last complete acquisition with its preamble, read in one
        line so that both describe the same acquisition."""
        self._link.write(":WAVeform:FORMat WORD;PREamble?;DATA?")
        preamble, block = self._link.read_prefix_and_block()
        preamble = preamble.rstrip(";")
        if preamble.split(",", 2)[1:2] == ["NONE"]:
            self._raise_queued(self._queued(), ":WAVeform:DATA?")
        return waveform_from_preamble(preamble, block)

    def _queued(self) -> str:
        self._link.write(":SYSTem:ERRor?")
        return self._link.read_line()

    @property
    def count(self) -> int:
        """Acquisitions completed so far."""
        return int(self.query(":WAVeform:COUNt?"))

    @property
    def sample_rate(self) -> float:
        """Conversions per second in force."""
        return float(self.query(":ACQuire:SRATe?"))

    @property
    def channels(self) -> str:
        """The scan list, as the preamble writes it."""
        return self.query(":ACQuire:CHANnels?").strip('"')

    # -- the scope's settings ---------------------------------------------
    def _setting(name: str, header: str, kind: type, doc: str) -> property:  # noqa: N805
        def get(self: "Instrument") -> Any:
            answer = self.query(header + "?")
            return answer if kind is str else kind(float(answer)) if kind is int else kind(answer)

        def put(self: "Instrument", value: Any) -> None:
            self.write("%s %s" % (header, value))

        return property(get, put, doc=doc)

    mode = _setting("mode", ":ACQuire:MODE", str, "MODE: MANual, SINGle, AUTO or NORMal.")
    volts_per_division = _setting("volts_per_division", ":CHANnel:SCALe", float,
                                  "V/DIV, volts per division (the nearest entry of its table).")
    timebase_scale = _setting("timebase_scale", ":TIMebase:SCALe", float,
                              "T/DIV, seconds per division (the nearest entry of its table).")
    points = _setting("points", ":ACQuire:POINts", int, "REC LEN, samples per record.")
    volts_offset = _setting("volts_offset", ":CHANnel:POSition", float, "V/OFF, divisions.")
    time_offset = _setting("time_offset", ":TIMebase:POSition", float, "T/OFF, divisions.")
    channel = _setting("channel", ":CHANnel:NUMBer", int, "CHAN.")
    trigger_level = _setting("trigger_level", ":TRIGger:LEVel", float,
                             "The simulated board's trigger level, volts.")
    trigger_slope = _setting("trigger_slope", ":TRIGger:SLOPe", str, "POSitive or NEGative.")
    trigger_sweep = _setting("trigger_sweep", ":TRIGger:SWEep", str, "AUTO or NORMal.")
    trigger_auto = _setting("trigger_auto", ":TRIGger:SWEep:AUTO", float,
                            "Seconds after which an AUTO sweep starts a record anyway.")
    del _setting


def _error(answer: str) -> Tuple[int, str]:
    m = _ERROR_ANSWER.match(answer)
    if not m:
        raise Qm70Error("not an error queue's answer: %r" % answer)
    return int(m.group(1)), m.group(2)


def _quoted_list(answer: str) -> List[str]:
    rows, at = [], 0
    while at < len(answer):
        if answer[at] != '"':
            raise Qm70Error("not a list of strings: %r" % answer)
        end = at + 1
        text = []
        while True:
            quote = answer.index('"', end)
            text.append(answer[end:quote])
            if answer[quote + 1:quote + 2] == '"':  # a doubled quote inside
                text.append('"')
                end = quote + 2
                continue
            break
        rows.append("".join(text))
        at = quote + 2  # past the closing quote and its comma
    return rows
