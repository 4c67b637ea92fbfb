"""The QM70 acquisition suite from Python: lab scripts and notebooks.

- :class:`Instrument` — a program started with ``QM70_SCPI``, by its SCPI
  names: settings as properties read back from the instrument, ``single()``,
  ``digitize()``, ``measure()``, ``screen()``, ``text()``, and ``waveform()``,
  the last acquisition as NumPy arrays of volts and times.
- :class:`Stream` — the acquisitions a program publishes with
  ``QM70_STREAM``, every one, as the same arrays, with gaps counted.
- :func:`read_capture` — a ``QM70_CAPTURE`` file (CSV or WAV) as arrays,
  with the loss marks it carries.

The manual page is qm70-python(7).
"""

from ._capture import Capture, Loss, capture_files, read_capture
from ._errors import CaptureError, InstrumentError, Qm70Error, StreamError
from ._instrument import Instrument
from ._stream import Stream
from ._waveform import Waveform

__all__ = ["Capture", "CaptureError", "Instrument", "InstrumentError", "Loss", "Qm70Error",
           "Stream", "StreamError", "Waveform", "capture_files", "read_capture"]
__version__ = "0.1"
