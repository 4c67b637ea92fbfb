"""qm70.Stream over a program's QM70_STREAM, on the stepped clock: the
program is held at its start until the subscriber is greeted."""

import numpy as np
import pytest

import qm70
from qm70_testing import fifo_reads


def subscribed_run(start, program, *args, sim="clock=stepped noise=0.01", keys="wait:4 char:x"):
    run = start(program, *args, stream=True, hold=True,
                env={"QM70_SIM": sim, "QM70_CAPTURE": "run.csv", "QM70_KEYS": keys})
    stream = qm70.Stream(run.stream_address, timeout=120)
    stream.wait_ready()
    run.release()
    waves = list(stream)
    stream.close()
    code, _, trace = run.finish()
    return run, stream, waves, code, trace


def test_every_block_of_a_run_in_order_with_the_captured_words(start):
    run, stream, blocks, code, trace = subscribed_run(start, "fifomode", 100000)
    assert code == 1 and stream.exit_code == 1, run.stderr
    assert (stream.gaps, stream.dropped, stream.overrun) == (0, 0, None)
    assert [b.number for b in blocks] == list(range(1, len(blocks) + 1)) and len(blocks) == 4
    assert all(b.kind == "BLOCK" and len(b) == 32000 and b.dropped == 0 for b in blocks)
    assert blocks[0].entries == [(ch, "Normal") for ch in range(16)]
    assert blocks[0].interval == pytest.approx(1e-5)

    cap = qm70.read_capture(run.path("run.csv"))
    paced = ~np.isnan(cap.volts_column)  # the FIFO emptied at the start has no volts
    words = np.concatenate([b.words for b in blocks])
    assert words.tolist() == cap.code[paced].tolist() == fifo_reads(trace)[-words.size:]
    starts = cap.time_s[paced][::32000]
    assert np.allclose([b.start for b in blocks], starts, rtol=0, atol=1e-9)
    for ch in range(16):
        volts = np.concatenate([b.volts[ch] for b in blocks]).astype(np.float32)
        assert np.array_equal(volts, cap.volts_column[paced][ch::16])


def test_an_overrun_ends_the_data_and_the_end_tells_the_exit_code(start):
    # intmode at the top rate with a FIFO of one block falls behind
    run, stream, blocks, code, _ = subscribed_run(start, "intmode", 570000,
                                                  sim="clock=stepped fifo=32000",
                                                  keys="wait:20 char:x")
    assert code == 2 and stream.exit_code == 2, run.stderr
    assert stream.overrun is not None and stream.overrun["kind"] == "overrun"
    assert stream.gaps == 0
    assert all(b.number < stream.overrun["sequence"] for b in blocks)


def test_a_subscriber_that_came_late_counts_what_it_missed():
    stream = qm70.Stream("127.0.0.1:1")  # nothing listens: only the accounting is used
    try:
        for sequence in (5, 6, 9):
            stream._account({"kind": "block", "sequence": sequence, "drops": 1})
        stream._account({"kind": "end", "sequence": 10, "drops": 1, "exit_code": 255})
    finally:
        stream.close()
    assert (stream.gaps, stream.dropped, stream.exit_code, stream.ended) == (2, 1, 255, True)
