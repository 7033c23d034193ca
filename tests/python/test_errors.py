"""Bad arguments raise UsageError naming the keyword; a run-time error
raises Error with the program's line and number; neither ends the
interpreter, and a study goes on after them."""

import os

import numpy as np
import pytest

import ascent
from conftest import run

PROFILE = np.loadtxt(os.path.join(os.path.dirname(__file__), "..", "..", "data", "s1.dat"))

MISUSE = [
    (lambda: ascent.fly(0.5, 8), "turn_time: must be from 1 to 1e9 s, got 0.5"),
    (lambda: ascent.fly(float("nan"), 8), "turn_time: expected a finite decimal number, got nan"),
    (lambda: ascent.fly(200, 8), "turn_time 200: the turn would end after the thrust profile s1.dat"),
    (lambda: ascent.fly(3, float("inf")), "maxa: expected a finite decimal number, got inf"),
    # as the commands refuse them
    (lambda: ascent.fly(3, 95), "maxa: must be between -90 and 90 degrees, both excluded, got 95"),
    (lambda: ascent.dispersions(3, 95, runs=1, seed=1), "maxa: must be between -90 and 90 degrees, both excluded, got 95"),
    (lambda: ascent.payload(3, target=-1), "target: must be from 0 to 1e6 km, got -1"),
    (lambda: ascent.payload(3, tolerance=0), "tolerance: must be greater than 0, got 0"),
    (lambda: ascent.payload(0.5), "turn_time: expected best or a turn time from 1 to 1e9 s, got 0.5"),
    (lambda: ascent.fly(3, 8, charset="ebcdic"), "charset: ebcdic not in {utf8,latin1,cp437}"),
    (lambda: ascent.fly(3, 8, out=""), "out: expected a path, got an empty name"),
    (lambda: ascent.fly(3, 8, profile=np.zeros((4, 3))), "profile: expected a path or an N x 2 array"),
    (lambda: ascent.fly(3, 8, profile=[1, 2]), "profile: expected a path or an N x 2 array"),
    (lambda: ascent.solve(3, tolerance=0), "tolerance: must be greater than 0, got 0"),
    (lambda: ascent.solve(3, target=-1), "target: must be from 0 to 1e6 km, got -1"),
    # A text is refused in the command line's words; a tuple names both forms.
    (lambda: ascent.sweep("3:2:0.1"), "turn_time: expected FROM:TO:STEP with 1 <= FROM <= TO"),
    (lambda: ascent.sweep((3, 2, 0.1)), "turn_time: expected FROM:TO:STEP or (FROM, TO, STEP)"),
    (lambda: ascent.sweep("1:1000:0.5"), "turn_time: expected FROM:TO:STEP"),
    (lambda: ascent.sweep((0.5, 2, 0.1)), "turn_time: expected FROM:TO:STEP"),
    (lambda: ascent.sweep(3, jobs=0), "jobs: expected a whole number from 1 to 4096, got 0"),
    (lambda: ascent.sweep(3, jobs=2.5), "jobs: expected a whole number from 1 to 4096, got 2.5"),
    (lambda: ascent.dispersions(3, 8, runs=10), "seed: required (or summarize=FILES)"),
    (lambda: ascent.dispersions(3, 8, runs=0, seed=1), "runs: expected a whole number from 1 to 10000000, got 0"),
    (lambda: ascent.dispersions(3, 8, runs=1, seed=-1), "seed: expected a whole number from 0 to 2^64 - 1, got -1"),
    (lambda: ascent.dispersions(3, 8, runs=1, seed=2**64), "seed: expected a whole number from 0 to 2^64 - 1, got 18446744073709551616"),
    (lambda: ascent.dispersions(3, 8, runs=1, seed=1, sigma="gust=1%"), "sigma: unknown figure gust; expected one of"),
    (lambda: ascent.dispersions(3, 8, runs=1, seed=1, sigma={"drag": -1}), "sigma: expected a fraction or a percentage not below 0"),
    (lambda: ascent.dispersions(3, 8, runs=1, seed=1, sigma={"drag": None}), "sigma: expected a fraction or a percentage for drag"),
    (lambda: ascent.dispersions(3, 8, runs=1, seed=1, shard=(3, 3)), "shard: expected K/M or (K, M) with 0 <= K < M"),
    (lambda: ascent.dispersions(3, summarize="a.csv"), "turn_time: cannot be given with summarize"),
    (lambda: ascent.dispersions(summarize=[]), "summarize: expected the CSV files of a study, got none"),
]


@pytest.mark.parametrize("call,says", MISUSE)
def test_misuse_names_the_keyword(scratch, call, says):
    with pytest.raises(ascent.UsageError) as e:
        call()
    assert str(e.value).startswith(says)
    assert e.value.status == 64 and isinstance(e.value, ValueError) and isinstance(e.value, ascent.Error)


def test_wrong_types_and_names_are_type_errors(scratch):
    for call, says in ((lambda: ascent.fly("3", 8), "fly() argument 'turn_time': expected a number, got '3'"),
                       (lambda: ascent.fly(3, 8, turntime=3), "fly() got an unexpected keyword argument 'turntime'"),
                       (lambda: ascent.fly(3, 8, False, 1), "fly() takes at most 3 positional arguments (4 given)"),
                       (lambda: ascent.fly(3, 8, maxa=8), "fly() got multiple values for argument 'maxa'"),
                       (lambda: ascent.solve(), "solve() missing required argument 'turn_time'"),
                       # of an orbit's two figures, the first that is wrong
                       (lambda: ascent.fly(3, guidance="orbit", orbit=("a", "b")), "fly() argument 'orbit': expected a number, got 'a'")):
        with pytest.raises(TypeError) as e:
            call()
        assert str(e.value) == says


FAILURES = [
    # (arguments of the command, the call, status)
    (["fly", "--turn-time", 3, "--maxa", 8, "--profile", "missing.dat"], lambda: ascent.fly(3, 8, profile="missing.dat"), 2),
    (["fly", "--turn-time", 3, "--maxa", 8, "--out", "s1.dat"], lambda: ascent.fly(3, 8, out="s1.dat"), 5),
    (["fly", "--turn-time", 3, "--maxa", 8, "--csv", "no/such/t.csv"], lambda: ascent.fly(3, 8, csv="no/such/t.csv"), 3),
    (["solve", "--turn-time", 3, "--profile", "missing.dat"], lambda: ascent.solve(3, profile="missing.dat"), 2),
    (["sweep", "--turn-time", 3, "--csv", "height.dat"], lambda: ascent.sweep(3, csv="height.dat"), 5),
    (["dispersions", "--summarize", "s1.dat"], lambda: ascent.dispersions(summarize="s1.dat"), 106),
]


@pytest.mark.parametrize("args,call,status", FAILURES)
def test_a_failure_carries_the_programs_line_and_number(scratch, args, call, status):
    cli_status, _, err = run(*args)
    with pytest.raises(ascent.Error) as e:
        call()
    assert (e.value.status, str(e.value)) == (cli_status, err.rstrip("\r\n"))
    assert status == cli_status
    # The interpreter goes on, and so does the engine.
    assert ascent.fly(3, 8.544).record["outcome"] == "completed"


def test_a_profile_array_is_checked_as_the_file(scratch):
    backwards = PROFILE.copy()
    backwards[3, 0] = backwards[2, 0]
    cases = [
        (backwards, 106, "Runtime error 106: Invalid data: <profile array> line 4: record times must increase"),
        (PROFILE[:20], 100, "Runtime error 100: Read past end of file: <profile array>: the flight needs thrust after its last record at 20 s"),
        (np.where(PROFILE == PROFILE[5, 1], np.nan, PROFILE), 106, "Runtime error 106: Invalid data: <profile array> line 6: not a time and a thrust"),
    ]
    for profile, status, says in cases:
        with pytest.raises(ascent.Error) as e:
            ascent.fly(3, 8.544, profile=profile)
        assert (e.value.status, str(e.value)) == (status, says)
    with pytest.raises(ascent.Error) as e:
        ascent.dispersions(3, 8.544, runs=3, seed=1, profile=PROFILE[:20])
    assert e.value.status == 100
