"""Faults found against the module: a vehicle mapping that never ends, an
interrupt meant for one call, a study's CSV after Ctrl-C, and arguments
that gave another argument's message or a message of the binding."""

import os
import signal
import subprocess
import sys

import pytest

import ascent
from conftest import BINARY, rows_in, run, wait_until


def child(code, *args, timeout=120):
    """A fresh interpreter running `code`: (status, stdout, stderr), so that
    a crash is a failed test and not the end of the suite."""
    p = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True, timeout=timeout, env=os.environ)
    return p.returncode, p.stdout, p.stderr


DEEP = r"""
import sys
import ascent
d = {}
if sys.argv[1] == "self":
    d["x"] = d
else:
    inner = d
    for _ in range(int(sys.argv[1])):
        inner["x"] = {}
        inner = inner["x"]
call = {"vehicle": lambda: ascent.vehicle({"core": d}),
        "fly": lambda: ascent.fly(3, 8.544, vehicle={"core": d}),
        "dispersions": lambda: ascent.dispersions(3, 8.544, runs=2, seed=1, vehicle={"core": d})}[sys.argv[2]]
try:
    call()
except ascent.Error as e:
    print(e.status, e)
"""


@pytest.mark.parametrize("depth", ["self", "30000", "200"])
@pytest.mark.parametrize("function", ["vehicle", "fly", "dispersions"])
def test_a_mapping_without_end_is_refused_not_a_crash(scratch, depth, function):
    status, out, err = child(DEEP, depth, function)
    assert status == 0, err
    assert out.startswith("106 Runtime error 106: Invalid vehicle mapping: core.x.x.x"), out
    assert "nested more than" in out


class PairsAsLists(dict):
    def items(self):
        return [[k, v] for k, v in super().items()]


class Triples(dict):
    def items(self):
        return [(k, v, 0) for k, v in super().items()]


MESSAGES = [
    # A mapping whose items() gives lists is read as pairs.
    (lambda: ascent.vehicle(PairsAsLists(core=PairsAsLists(thrust=-5))), ascent.Error,
     "Runtime error 106: Invalid vehicle mapping: core.thrust: must be above 0"),
    (lambda: ascent.vehicle({"core": Triples(thrust=1)}), ascent.Error,
     "Runtime error 106: Invalid vehicle mapping: core: expected (key, value) pairs from items(), got ('thrust', 1, 0)"),
    (lambda: ascent.dispersions(3, 8.544, runs=2, seed=1, sigma=PairsAsLists(drag=[1])), ascent.UsageError,
     "sigma: expected a fraction or a percentage for drag, got [1]"),
    (lambda: ascent.vehicle({"core": {"thrust": 10**400}}), ascent.Error,
     "Runtime error 106: Invalid vehicle mapping: core.thrust: expected a finite number, got 1000000000"),
    (lambda: ascent.dispersions(3, 8.544, runs=2, seed=1, sigma={"drag": 10**400}), ascent.UsageError,
     "sigma: drag: expected a finite number, got 1000000000"),
    (lambda: ascent.dispersions(3, 8.544, runs=2, seed=1, guidance="xx"), ascent.UsageError,
     "guidance: xx not in {maxa,orbit}"),
    (lambda: ascent.dispersions(3, runs=2, seed=1, guidance="xx"), ascent.UsageError,
     "guidance: xx not in {maxa,orbit}"),
    (lambda: ascent.fly(3, 8.544, profile="s1\0.dat"), ascent.UsageError,
     "profile: expected a path without NUL, got 's1\\x00.dat'"),
    (lambda: ascent.fly(3, 8.544, csv="t\0.csv"), ascent.UsageError, "csv: expected a path without NUL"),
]


@pytest.mark.parametrize("call,kind,says", MESSAGES)
def test_each_argument_is_named_in_its_own_message(scratch, call, kind, says):
    with pytest.raises(kind) as e:
        call()
    assert str(e.value).startswith(says), str(e.value)
    # A run-time error is no misuse.
    assert kind is ascent.UsageError or not isinstance(e.value, ascent.UsageError)


def test_a_mapping_of_pairs_as_lists_flies_as_the_dict(scratch):
    v = PairsAsLists(core=PairsAsLists(thrust=1.5e6))
    assert ascent.vehicle(v)["core"]["thrust"] == 1.5e6


TWO_THREADS = r"""
import _thread, threading, time
import ascent
other = {}
def study():
    other["summary"] = ascent.dispersions(3, 8.544, runs=12000, seed=5, jobs=2, csv="other.csv").summary
def rows_out(name):
    try:
        return open(name, "rb").read().count(b"\r\n") > 1
    except FileNotFoundError:
        return False
def interrupt():
    # Once both studies have rows out.
    deadline = time.monotonic() + 120
    while not (rows_out("main.csv") and rows_out("other.csv")) and time.monotonic() < deadline:
        time.sleep(0.01)
    _thread.interrupt_main()
thread = threading.Thread(target=study)
thread.start()
threading.Thread(target=interrupt).start()
try:
    ascent.dispersions(3, 8.544, runs=400000, seed=1, jobs=2, csv="main.csv")
    print("main not interrupted")
except KeyboardInterrupt:
    print("main interrupted")
thread.join()
print(other.get("summary", {}).get("runs"))
"""


def test_ctrl_c_stops_only_the_call_it_reaches(scratch):
    status, out, err = child(TWO_THREADS)
    assert (status, out) == (0, "main interrupted\n12000\n"), err


INTERRUPTED_CSV = r"""
import sys, time
import ascent
print("flying", flush=True)
try:
    ascent.dispersions(3, 8.544, 10**6, 1, jobs=2, csv="kb.csv")
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_an_interrupted_study_keeps_the_header_and_the_finished_runs_in_its_csv(scratch):
    with open("kb.csv", "w") as f:
        f.write("what was there\n")
    with pytest.raises(ascent.UsageError):
        ascent.dispersions(3, 8.544, 10, 1, sigma="drag=-1", csv="kb.csv")
    assert open("kb.csv").read() == "what was there\n"

    p = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CSV], stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert p.stdout.readline() == "flying\n"
        assert wait_until(lambda: rows_in("kb.csv") > 0)
        p.send_signal(signal.SIGINT)
        assert p.stdout.readline() == "interrupted\n"
        assert p.wait(timeout=60) == 0
    finally:
        p.kill()
        p.wait()
    data = open("kb.csv", "rb").read()
    lines = data.split(b"\r\n")
    assert lines[-1] == b"", "the file ends with a whole row"
    rows = lines[1:-1]
    assert len(rows) > 0
    assert [int(r.split(b",")[0]) for r in rows] == list(range(len(rows)))
    # The command reads it as the study's first runs, the rest missing.
    status, _, err = run("dispersions", "--summarize", "kb.csv")
    assert (status, err) == (1, f"ascent: {10**6 - len(rows)} of the study's 1000000 runs are missing from the files\r\n")


def test_an_interrupted_study_csv_matches_the_command_byte_for_byte(scratch):
    # Ctrl-C in the call: the rows kept are those the command writes.
    status, out, err = child(r"""
import _thread, threading
import ascent
threading.Timer(0.6, _thread.interrupt_main).start()
try:
    ascent.dispersions(3, 8.544, 30000, 7, jobs=1, csv="py.csv")
except KeyboardInterrupt:
    print("interrupted")
""")
    assert (status, out) == (0, "interrupted\n"), err
    kept = open("py.csv", "rb").read()
    n = kept.count(b"\r\n") - 1
    assert n > 0
    status, _, _ = run("dispersions", "--turn-time", 3, "--maxa", 8.544, "--runs", 30000, "--seed", 7,
                       "--csv", "cli.csv", "--quiet", "--jobs", 6)
    assert status == 0
    whole = open("cli.csv", "rb").read()
    assert n < 30000 and whole.startswith(kept)


# Each output keyword of the calls that take vehicle=, as the vehicle file.
OVER_THE_VEHICLE = [
    (lambda v, out: ascent.fly(3, 8.544, vehicle=v, csv=out)),
    (lambda v, out: ascent.fly(3, 8.544, vehicle=v, out=out)),
    (lambda v, out: ascent.fly(3, 8.544, vehicle=v, trajectory_json=out)),
    (lambda v, out: ascent.sweep("2:4:1", vehicle=v, csv=out)),
    (lambda v, out: ascent.dispersions(3, 8.544, runs=10, seed=1, vehicle=v, csv=out)),
    (lambda v, out: ascent.trade(3, figures="upper.las", vehicle=v, csv=out)),
    (lambda v, out: ascent.size(3, vehicle=v, out=out)),
]


@pytest.mark.parametrize("call", OVER_THE_VEHICLE)
@pytest.mark.parametrize("through", ["name", "link"])
def test_no_output_is_written_over_the_vehicle_file(scratch, call, through):
    vehicle = "[upper]\nlas = 9000\n"
    with open("vv.toml", "w") as f:
        f.write(vehicle)
    out = "vv.toml"
    if through == "link":
        os.symlink("vv.toml", "link.toml")
        out = "link.toml"
    with pytest.raises(ascent.Error) as e:
        call("vv.toml", out)
    assert (e.value.status, str(e.value)) == (5, f"Runtime error 5: File access denied: {out} is the vehicle file vv.toml")
    assert open("vv.toml").read() == vehicle


def test_a_failed_fly_leaves_the_csv_that_was_there(scratch):
    # The trajectory's JSON cannot be created once its CSV is.
    with open("keep.csv", "w") as f:
        f.write("what was there\n")
    with pytest.raises(ascent.Error) as e:
        ascent.fly(3, 8.544, csv="keep.csv", trajectory_json="no/such/folder/t.json")
    assert e.value.status == 3
    assert open("keep.csv").read() == "what was there\n"
    assert sorted(os.listdir()) == ["keep.csv", "s1.dat"]


def test_an_interrupted_sweep_leaves_the_csv_that_was_there(scratch):
    # Written whole at the end or not at all, as the command writes it.
    with open("keep.csv", "w") as f:
        f.write("what was there\n")
    status, out, err = child(r"""
import _thread, threading
import ascent
threading.Timer(0.3, _thread.interrupt_main).start()
try:
    ascent.sweep("1:5.99:0.005", tolerance=1e-3, jobs=1, csv="keep.csv")
except KeyboardInterrupt:
    print("interrupted")
""")
    assert (status, out) == (0, "interrupted\n"), err
    assert open("keep.csv").read() == "what was there\n"
    assert sorted(os.listdir()) == ["keep.csv", "s1.dat"]
