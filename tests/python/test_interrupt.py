"""Ctrl-C stops a long study with KeyboardInterrupt, its workers with it,
and the module works on afterwards."""

import os
import signal
import subprocess
import sys
import time

import pytest

from conftest import cpu_seconds, rows_in, wait_until

CHILD = r"""
import sys, time
import ascent
study = {"dispersions": lambda: ascent.dispersions(3, 8.544, runs=200000, seed=1, jobs=2, csv="ctrl_c.csv"),
         "sweep": lambda: ascent.sweep("1:50:0.05", jobs=2)}[sys.argv[1]]
print("flying", flush=True)
try:
    study()
    print("not interrupted", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
print(ascent.dispersions(3, 8.544, runs=20, seed=1, jobs=2).summary["runs"], flush=True)
"""


@pytest.mark.parametrize("study", ["dispersions", "sweep"])
def test_ctrl_c_stops_a_study(scratch, study):
    child = subprocess.Popen([sys.executable, "-c", CHILD, study], stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline() == "flying\n"
        # Well into the study: its first rows written or, of a sweep, which
        # writes its CSV at the end, a fifth of a second of its threads' CPU.
        if study == "dispersions":
            assert wait_until(lambda: rows_in("ctrl_c.csv") > 0)
        else:
            flying = cpu_seconds(child.pid)
            assert wait_until(lambda: cpu_seconds(child.pid) > flying + 0.2)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        words = child.stdout.readline().split()
        assert words[0] == "interrupted"
        # Within 0.2 s on an idle machine; the margin is for a loaded one,
        # far below the study's own length.
        assert float(words[1]) - sent < 20
        assert child.stdout.readline() == "20\n"
        assert child.wait(timeout=60) == 0
    finally:
        child.kill()
        child.wait()
