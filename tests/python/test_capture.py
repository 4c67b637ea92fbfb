"""qm70.read_capture against the files the programs write."""

import numpy as np
import pytest

import qm70
from qm70_testing import fifo_reads

STEPPED = "clock=stepped noise=0.01"


def test_a_csv_capture_holds_every_fifo_read_by_scan_entry(start):
    run = start("pollmode", env={"QM70_SIM": STEPPED + " inputs=differential",
                                 "QM70_CAPTURE": "run.csv", "QM70_KEYS": "wait:1 char:x"})
    code, _, trace = run.finish()
    assert code == 1, run.stderr
    cap = qm70.read_capture(run.path("run.csv"))

    assert cap.format == "csv" and cap.losses == []
    assert cap.code.tolist() == fifo_reads(trace)
    # Differential inputs: 8 channels, each Normal and Reverse.
    assert sorted(cap.entries) == sorted((ch, m) for ch in range(8) for m in ("Normal", "Reverse"))
    times, volts = cap.channel(2, "Reverse")
    rows = [k for k in range(cap.code.size)
            if cap.channel_column[k] == 2 and cap.input_column[k] == "Reverse"]
    assert times.tolist() == cap.time_s[rows].tolist()
    assert np.array_equal(volts, cap.volts_column[rows], equal_nan=True)
    assert times.size > 0 and times.size % 1000 == 0  # sweeps of 1000 conversions


@pytest.mark.parametrize("program,args", [("fifomode", [100000]), ("intmode", [100000, 10])],
                         ids=["fifomode", "intmode"])
def test_a_wav_capture_has_the_csv_capture_s_volts(start, program, args):
    def captured(name):
        run = start(program, *args, env={"QM70_SIM": STEPPED, "QM70_CAPTURE": name,
                                          "QM70_KEYS": "wait:2 char:x"})
        code, _, _ = run.finish()
        assert code == 1, run.stderr
        return qm70.read_capture(run.path(name))

    csv, wav = captured("run.csv"), captured("run.wav")
    assert wav.format == "wav" and len(wav.entries) == 16
    assert wav.rate == pytest.approx(100000 / 16, abs=0.5)
    assert [m for _, m in csv.entries] == ["Normal"] * 16
    for j, (channel, _) in enumerate(csv.entries):
        # The WAV holds 32-bit floats, the CSV the same floats' shortest text.
        # Before the program reads the range it empties the FIFO: those
        # reads have no volts and are no part of a paced acquisition.
        paced = csv.volts[j][~np.isnan(csv.volts[j])]
        assert wav.volts[j].size == paced.size == 2 * 2000
        assert np.array_equal(wav.volts[j], paced)
        assert channel == j
    assert np.allclose(np.diff(wav.times[0]), 16 / 100000, rtol=1e-3)


def test_loss_marks_are_kept_with_their_place(start):
    def captured(name):
        run = start("fifomode", 570000, env={"QM70_SIM": "clock=stepped fifo=20000",
                                             "QM70_CAPTURE": name, "QM70_KEYS": "wait:3 char:x"})
        run.finish()
        return qm70.read_capture(run.path(name))

    csv, wav = captured("lost.csv"), captured("lost.wav")
    assert csv.losses and wav.losses
    with open(csv.path) as f:
        lines = f.read().splitlines()[1:]
    first_mark = next(k for k, line in enumerate(lines) if line.startswith("#"))
    assert csv.losses[0].after == first_mark
    assert [m.text for m in csv.losses] == [m.text for m in wav.losses]
    assert "samples lost" in csv.losses[-1].text


@pytest.mark.parametrize("content,why", [
    (b"time,channel\n1,2\n", "not a capture CSV"),
    (b"time_s,channel,input,code,volts\n0.1,0,Normal,1\n", "5 fields"),
    (b"time_s,channel,input,code,volts\n0.1,0,Normal,x,1\n", "invalid literal"),
], ids=["other_header", "cut_line", "bad_code"])
def test_a_file_that_is_no_csv_capture_is_refused_with_its_line(tmp_path, content, why):
    path = tmp_path / "bad.csv"
    path.write_bytes(content)
    with pytest.raises(qm70.CaptureError, match=why):
        qm70.read_capture(path)


def test_a_wav_file_that_is_no_capture_is_refused(tmp_path):
    pcm = tmp_path / "pcm.wav"
    pcm.write_bytes(b"RIFF" + (36).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
                    + bytes([1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0])
                    + b"data" + (0).to_bytes(4, "little"))
    with pytest.raises(qm70.CaptureError, match="32-bit float"):
        qm70.read_capture(pcm)
    with pytest.raises(qm70.CaptureError, match=".csv or .wav"):
        qm70.read_capture(tmp_path / "run.txt")
