"""The package as a user gets it: from the python3-qm70 .deb that cpack
makes, unpacked into a private root, and from `cmake --install` into a
prefix; imported from there alone, never from the source tree."""

import glob
import os
import subprocess
import sys

import pytest

BUILD = os.environ["QM70_TEST_BUILD"]
SITE = "usr/lib/python3/dist-packages"

# Imported by a python3 that sees only the installed package: it reads a
# capture that pollmode makes, and says where the package came from.
PROBE = r"""
import os, subprocess, sys, tempfile
import qm70
d = tempfile.mkdtemp()
env = dict(os.environ, QM70_SIM="clock=stepped", QM70_CONSOLE="screen",
           QM70_CAPTURE=os.path.join(d, "run.csv"), QM70_KEYS="wait:1 char:x")
subprocess.run([os.environ["QM70_TEST_POLLMODE"]], env=env, stdout=subprocess.DEVNULL, check=False)
cap = qm70.read_capture(os.path.join(d, "run.csv"))
print(qm70.__file__, qm70.__version__, len(cap.entries))
"""


def probe(site, tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = site
    out = subprocess.run([sys.executable, "-c", PROBE], env=env, cwd=tmp_path,
                         capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    where, version, entries = out.stdout.split()
    return where, version, int(entries)


def test_the_debian_package_installs_an_importable_qm70(tmp_path):
    out = tmp_path / "out"
    subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", str(out)],
                   check=True, capture_output=True)
    deb, = glob.glob(str(out / "python3-qm70_*_all.deb"))
    field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True,
                                        text=True, check=True).stdout.strip()
    assert field("Architecture") == "all"
    assert {d.strip().split()[0] for d in field("Depends").split(",")} >= {"python3:any", "python3-numpy"}
    assert {"python3-pyvisa", "python3-pyvisa-py", "python3-zmq"} <= {
        d.strip() for d in field("Recommends").split(",")}
    files = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                           check=True).stdout.split("\n")
    modules = sorted(line.split()[-1] for line in files if line.endswith(".py"))
    assert modules and all(m.startswith("./%s/qm70/" % SITE) for m in modules)
    assert not any("__pycache__" in line for line in files)

    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", deb, str(root)], check=True)
    where, version, entries = probe(str(root / SITE), tmp_path)
    assert where == str(root / SITE / "qm70" / "__init__.py")
    assert version == os.environ["QM70_TEST_VERSION"]
    assert entries == 16


def test_cmake_install_puts_it_where_debian_s_python_looks(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix), "--component", "python"],
                   check=True, capture_output=True)
    where, _, entries = probe(str(prefix / "lib/python3/dist-packages"), tmp_path)
    assert where.startswith(str(prefix)) and entries == 16
