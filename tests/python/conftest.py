"""Runs the suite's programs for the qm70 package's tests, as a lab script
would start them: on the simulated board, their servers on 127.0.0.1 ports
of their own, each ended with its test.

The programs' paths come from QM70_TEST_POLLMODE, _FIFOMODE, _INTMODE and
_SCOPE (tests/python/CMakeLists.txt sets them)."""

import os

import pytest

from qm70_testing import Program


@pytest.fixture
def start(request):
    """start(name, *args, env=..., scpi=..., stream=..., trace=..., hold=...)
    -> a started qm70_testing.Program."""
    runs = []

    def run(name, *args, **kw):
        p = Program(os.environ["QM70_TEST_" + name.upper()], args, **kw)
        runs.append(p)
        return p.start()

    yield run
    for p in runs:
        p.close()
