"""qm70.Instrument against the real programs on the stepped clock."""

import os

import numpy as np
import pytest

import qm70
from qm70_testing import fifo_reads

STEPPED = {"QM70_SIM": "clock=stepped noise=0.01"}
# A real-clock run at a fifth of real time: the FIFO's slack is five times as
# long as the board's rate gives, so a loaded machine cannot make it overrun.
SLOWED = "noise=0.01 speed=0.2"


def connect(run, how):
    if how == "socket":
        return qm70.Instrument(run.address)
    import pyvisa
    rm = pyvisa.ResourceManager("@py")
    return qm70.Instrument(rm.open_resource("TCPIP0::%s::SOCKET" % run.address.replace(":", "::")))


@pytest.mark.parametrize("how", ["socket", "pyvisa"])
def test_a_record_is_the_captured_words_as_volts_and_times(start, how):
    run = start("scope", scpi=True, env=dict(STEPPED, QM70_CAPTURE="run.csv"))
    inst = connect(run, how)
    inst.wait()  # the program's first key test: it has read the board's identification by then
    assert inst.idn == "QM70,scope,0xCAFE,%s" % os.environ["QM70_TEST_VERSION"]
    inst.single()
    wave = inst.waveform()
    png = inst.screen()
    inst.key("alt-x")
    inst.close()
    code, _, trace = run.finish()
    assert code == 0, run.stderr

    cap = qm70.read_capture(run.path("run.csv"))
    t, v = cap.channel(0, "Normal")
    assert (wave.kind, wave.number, len(wave)) == ("RECORD", 1, 400)
    assert wave.entries == [(0, "Normal")] and wave.signed and wave.range_code == 1
    assert wave.words.tolist() == fifo_reads(trace)[-400:] == cap.code[-400:].tolist()
    assert np.array_equal(wave.volts[0].astype(np.float32), v[-400:])
    # The capture's times are the board's, to the nanosecond.
    assert np.allclose(wave.times[0], t[-400:], rtol=0, atol=1e-9)
    assert png.startswith(b"\x89PNG\r\n\x1a\n")


def test_a_block_of_fifomode_with_its_preamble(start):
    run = start("fifomode", 100000, scpi=True, trace=False,
                env={"QM70_SIM": SLOWED, "QM70_CAPTURE": "run.csv"})
    inst = qm70.Instrument(run.address)
    wave = None
    while wave is None or wave.number < 3:
        wave = inst.waveform() if inst.count else None
    inst.key("char:x")
    assert run.finish()[0] == 1
    assert wave is not None and (wave.kind, len(wave)) == ("BLOCK", 32000)
    assert wave.entries == [(ch, "Normal") for ch in range(16)]
    assert wave.interval == pytest.approx(1e-5)
    cap = qm70.read_capture(run.path("run.csv"))
    start_row = int(np.argmin(np.abs(cap.time_s - wave.start)))
    assert cap.code[start_row:start_row + 32000].tolist() == wave.words.tolist()
    for ch in range(16):
        assert np.array_equal(wave.volts[ch].astype(np.float32),
                              cap.volts_column[start_row + ch:start_row + 32000:16])


def test_the_instrument_s_errors_are_raised_with_their_codes(start):
    run = start("pollmode", scpi=True, env=STEPPED)
    inst = qm70.Instrument(run.address)
    with pytest.raises(qm70.InstrumentError) as bad:
        inst.write(":BOGus:HEADer 1")
    assert bad.value.code == -113 and "Undefined header" in bad.value.text
    with pytest.raises(qm70.InstrumentError) as conflict:
        inst.write(":SINGle")  # a console program has no single record
    assert conflict.value.code == -221
    with pytest.raises(qm70.InstrumentError) as row:
        inst.text(26)
    assert row.value.code == -222
    assert inst.errors() == []
    inst.wait()  # the screen as the first key test found it: the header is written
    rows = inst.text()
    assert len(rows) == 25 and rows[0].startswith("QM70 polled mode")
    assert inst.text(1) == rows[0]
    inst.key("char:x")
    assert run.finish()[0] == 1


def test_no_acquisition_yet_is_an_error_not_an_empty_waveform(start):
    run = start("scope", scpi=True, env=STEPPED)
    inst = qm70.Instrument(run.address)
    with pytest.raises(qm70.InstrumentError) as none:
        inst.waveform()
    assert none.value.code == -230
    inst.key("alt-x")
    assert run.finish()[0] == 0


# Each setting: a value between entries, the entry it rounds to, and one past
# the far end with that end.
SETTINGS = [
    ("volts_per_division", 0.3, 0.2, 5.0, 1.0),
    ("timebase_scale", 0.0011, 0.001, 1e-6, 0.0005),
    ("points", 3000, 2000, 10 ** 6, 20000),
]


@pytest.mark.parametrize("name,between,nearest,beyond,end", SETTINGS, ids=[s[0] for s in SETTINGS])
def test_a_setting_is_rounded_to_its_table_and_read_back(start, name, between, nearest, beyond, end):
    run = start("scope", scpi=True, trace=False, env=STEPPED)
    inst = qm70.Instrument(run.address)
    default = getattr(inst, name)
    setattr(inst, name, between)
    assert getattr(inst, name) == pytest.approx(nearest)
    with pytest.raises(qm70.InstrumentError) as past:
        setattr(inst, name, beyond)
    assert past.value.code == -222
    assert getattr(inst, name) == pytest.approx(end)  # set all the same, to the end entry
    inst.reset()
    assert getattr(inst, name) == pytest.approx(default)
    inst.key("alt-x")
    assert run.finish()[0] == 0


def test_learnt_settings_restore_a_fresh_scope(start):
    first = start("scope", scpi=True, trace=False, env=STEPPED)
    inst = qm70.Instrument(first.address)
    inst.mode = "SINGle"
    inst.volts_per_division = 0.5
    inst.volts_offset = 3
    inst.timebase_scale = 0.002
    inst.points = 4000
    inst.time_offset = 20
    learnt = inst.learn()
    shown = (inst.mode, inst.volts_per_division, inst.volts_offset, inst.timebase_scale,
             inst.points, inst.time_offset)
    inst.key("alt-x")
    assert first.finish()[0] == 0

    second = start("scope", scpi=True, trace=False, env=STEPPED)
    fresh = qm70.Instrument(second.address)
    fresh.restore(learnt)
    assert (fresh.mode, fresh.volts_per_division, fresh.volts_offset, fresh.timebase_scale,
            fresh.points, fresh.time_offset) == shown == ("SING", 0.5, 3, 0.002, 4000, 20)
    assert fresh.sample_rate == pytest.approx(40 / 0.002)
    fresh.key("alt-x")
    assert second.finish()[0] == 0


def test_the_console_programs_measurements_are_their_screen_s_figures(start):
    run = start("fifomode", 20000, scpi=True, trace=False, env={"QM70_SIM": "noise=0.01"})
    inst = qm70.Instrument(run.address)
    while True:  # a block's figures, read while its report is on the screen
        rows = inst.text()
        try:
            figures = [(inst.measure("code", ch), inst.measure("vaverage", ch),
                        inst.measure("vpp", ch)) for ch in range(16)]
        except qm70.InstrumentError as none_yet:
            assert none_yet.code == -230  # no block reported yet
            continue
        if inst.text() == rows:
            break
    inst.key("char:x")
    inst.close()
    assert run.finish()[0] == 1
    for ch in range(16):
        fields = rows[2 + ch].split("Data")[1].split()
        assert figures[ch] == (int(fields[0]), float(fields[1]), float(fields[4])), rows[2 + ch]


def test_digitize_hands_out_every_block_in_turn(start):
    run = start("fifomode", 100000, scpi=True, trace=False,
                env={"QM70_SIM": SLOWED, "QM70_CAPTURE": "run.csv"})
    inst = qm70.Instrument(run.address)
    waves = []
    for _ in range(6):
        inst.digitize()
        waves.append(inst.waveform())
    inst.key("char:x")
    inst.close()
    assert run.finish()[0] == 1
    numbers = [w.number for w in waves]
    assert numbers == list(range(numbers[0], numbers[0] + 6))  # none missed, none twice
    cap = qm70.read_capture(run.path("run.csv"))
    for wave in waves:
        at = int(np.searchsorted(cap.time_s, wave.start - 1e-10))
        assert cap.code[at:at + len(wave)].tolist() == wave.words.tolist()


def test_the_simulated_trigger_by_name_and_a_real_board_s_refusal(start):
    run = start("scope", scpi=True, trace=False, env=STEPPED)
    inst = qm70.Instrument(run.address)
    inst.trigger_level = 1.5
    inst.trigger_slope = "NEGative"
    assert (inst.trigger_level, inst.trigger_slope) == (1.5, "NEG")
    inst.key("alt-x")
    assert run.finish()[0] == 0

    real = start("scope", scpi=True, trace=False,
                 env={"QM70_BUS": "ioport-check", "QM70_SIM": "clock=stepped"})
    board = qm70.Instrument(real.address)
    with pytest.raises(qm70.InstrumentError) as refused:
        board.trigger_level = 1.5
    assert refused.value.code == -241
    board.key("alt-x")
    assert real.finish()[0] == 0
