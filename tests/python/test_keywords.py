"""Every option of a command is a keyword of its function, checked as the
command line checks it: NumPy's scalars are numbers, only a truth value is
a flag, and the newer options give what the command gives."""

import json

import numpy as np
import pytest

import ascent
from conftest import csv_columns, run, same_column

OPTIONS = ascent._options()
FUNCTIONS = ("fly", "solve", "sweep", "dispersions", "size", "trade", "payload", "vehicle") + (
    ("optimize",) if hasattr(ascent, "optimize") else ())

# What a function returns makes these options of its command needless:
# --json prints the record it returns, --quiet hides a progress line it never
# draws, and --resume goes on from the table of an interrupted command, where
# an interrupted function raises KeyboardInterrupt and returns no table.
NEEDLESS = {"json", "quiet", "resume"}


def test_every_option_of_a_command_is_a_keyword_of_its_function():
    left_out = {(o["command"], o["keyword"]) for o in OPTIONS if o["command"] in FUNCTIONS and not o["module"]}
    assert {keyword for _, keyword in left_out} == NEEDLESS, sorted(left_out)
    # And each function reads exactly the rows the table gives it.
    keywords = ascent._keywords()
    assert sorted(keywords) == sorted(FUNCTIONS)
    for function, names in keywords.items():
        rows = [o["keyword"] for o in OPTIONS if o["command"] == function and o["module"]]
        assert sorted(names) == sorted(rows), function


# The least arguments of each function that leave its options free; the
# profile missing, so that arguments taken end in a run-time error 2.
BASE = {
    "fly": dict(turn_time=3, maxa=8),
    "solve": dict(turn_time=3),
    "sweep": dict(turn_time=3),
    "dispersions": dict(turn_time=3, maxa=8, runs=1, seed=1),
    "size": dict(turn_time=3),
    "trade": dict(turn_time=3),
    "payload": dict(turn_time=3),
}
FLAGS = [o for o in OPTIONS if o["command"] in BASE and o["kind"] == "flag" and o["module"]]
NOT_FLAGS = ["no", "False", "", [], 0, 1, 1.0, np.int64(1)]


@pytest.mark.parametrize("o", FLAGS, ids=[o["command"] + "-" + o["keyword"] for o in FLAGS])
def test_a_flag_is_a_truth_value_and_nothing_else(scratch, o):
    call = getattr(ascent, o["command"])
    for value in NOT_FLAGS:
        with pytest.raises(TypeError) as e:
            call(**dict(BASE[o["command"]], profile="missing.dat", **{o["keyword"]: value}))
        assert str(e.value) == f"{o['command']}() argument '{o['keyword']}': expected True or False, got {value!r}"
    for value in (True, False, np.True_, np.False_):
        with pytest.raises(ascent.Error) as e:
            call(**dict(BASE[o["command"]], profile="missing.dat", **{o["keyword"]: value}))
        assert e.value.status == 2, str(e.value)


# Calls with NumPy's scalars beside the same with Python's numbers.
SCALARS = [
    (lambda: ascent.fly(np.int64(3), np.float32(8.5), tli=np.True_).record, lambda: ascent.fly(3, 8.5, tli=True).record),
    (lambda: ascent.solve(np.float64(3), target=np.int32(200), tolerance=np.float16(1)), lambda: ascent.solve(3)),
    (lambda: ascent.dispersions(3, 8.544, runs=np.int64(5), seed=np.uint64(1), jobs=np.int8(2), lanes=np.uint16(4)).summary,
     lambda: ascent.dispersions(3, 8.544, runs=5, seed=1, jobs=2, lanes=4).summary),
    (lambda: ascent.payload(np.float64(3), guidance="orbit", orbit=(np.float64(200), np.int64(200)), runs=np.int64(5),
                            seed=np.int64(1), confidence=np.float64(0.9), exact=np.False_),
     lambda: ascent.payload(3, guidance="orbit", orbit="200x200", runs=5, seed=1, confidence=0.9)),
]


@pytest.mark.parametrize("numpy,plain", SCALARS)
def test_numpy_scalars_are_numbers(scratch, numpy, plain):
    assert numpy() == plain()


# NumPy's values that are no such number, refused as Python's are.
REFUSED = [
    (lambda: ascent.dispersions(3, 8.544, runs=np.float64(5), seed=1), ascent.UsageError,
     "runs: expected a whole number from 1 to 10000000, got 5.0"),
    (lambda: ascent.dispersions(3, 8.544, runs=5, seed=np.int64(-1)), ascent.UsageError,
     "seed: expected a whole number from 0 to 2^64 - 1, got -1"),
    (lambda: ascent.dispersions(3, 8.544, runs=np.True_, seed=1), ascent.UsageError,
     "runs: expected a whole number from 1 to 10000000, got True"),
    (lambda: ascent.fly(3, np.True_), TypeError, "fly() argument 'maxa': expected a number, got True"),
    (lambda: ascent.fly(3, np.str_("8")), TypeError, "fly() argument 'maxa': expected a number, got '8'"),
    (lambda: ascent.fly(3, 8 + 1j), TypeError, "fly() argument 'maxa': expected a number, got (8+1j)"),
    (lambda: ascent.fly(10**400, 8), ascent.UsageError, "turn_time: expected a finite decimal number, got 1000000000"),
]


@pytest.mark.parametrize("call,kind,says", REFUSED)
def test_numbers_of_another_kind_are_refused(scratch, call, kind, says):
    with pytest.raises(kind) as e:
        call()
    assert str(e.value).startswith(says), str(e.value)


def test_solve_takes_an_orbit_as_the_command_does(scratch):
    _, out, _ = run("solve", "--turn-time", 3, "--orbit", "200x210", "--json")
    assert ascent.solve(3, orbit="200x210") == json.loads(out)
    assert ascent.solve(3, orbit=(200, 210)) == json.loads(out)
    with pytest.raises(ascent.UsageError) as e:
        ascent.solve(3, orbit="200x")
    status, _, err = run("solve", "--turn-time", 3, "--orbit", "200x")
    assert (status, err.splitlines()[0]) == (64, "ascent: --" + str(e.value))


def test_trade_takes_the_payload_and_its_guidance_as_the_command_does(scratch):
    figures = ["upper.dry_mass", "cps.interstage", "stack.above_core"]
    args = ["trade", "--turn-time", 3, "--payload", "--guidance", "orbit", "--orbit", "200x200", "--figures", ",".join(figures)]
    status, out, err = run(*args, "--json", "--csv", "cli.csv")
    assert status == 1, err  # stack.above_core is derived for a fixed vehicle
    trade = ascent.trade(3, payload=True, guidance="orbit", orbit="200x200", figures=figures, csv="mine.csv", jobs=2)
    assert trade.summary == json.loads(out)
    assert open("mine.csv", "rb").read() == open("cli.csv", "rb").read()
    header, rows = csv_columns("cli.csv")
    assert list(trade.rows) == header
    for k, name in enumerate(header):
        assert same_column(trade.rows[name], [row[k] for row in rows]), name
    # The written law's payload, and the misuse the command refuses.
    _, out, _ = run("trade", "--turn-time", 3, "--payload", "--figures", "upper.las", "--json")
    assert ascent.trade(3, payload=True, figures="upper.las").summary == json.loads(out)
    with pytest.raises(ascent.UsageError) as e:
        ascent.trade(3, guidance="orbit", orbit="200x200")
    status, _, err = run("trade", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200")
    assert status == 64 and str(e.value) == "guidance: orbit needs payload=True: the sizing's trade flies the written law"
    assert err.splitlines()[0] == "ascent: --guidance: orbit needs --payload: the sizing's trade flies the written law"


def test_payload_refuses_a_spacecraft_as_the_command_does(scratch):
    status, _, err = run("payload", "--turn-time", 3, "--spacecraft", 140000)
    assert (status, err.splitlines()[0]) == (64, "ascent: --spacecraft is not an option of payload")
    with pytest.raises(TypeError) as e:
        ascent.payload(3, spacecraft=140000)
    assert str(e.value) == "payload() got an unexpected keyword argument 'spacecraft'"
    # A fixed vehicle's payload is that of its file, which names its spacecraft.
    with open("fixed.toml", "w") as f:
        f.write("[spacecraft]\nmass = 148000\n")
    status, out, err = run("payload", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200", "--vehicle", "fixed.toml", "--json")
    assert status == 0, err
    mine = ascent.payload(3, guidance="orbit", orbit="200x200", vehicle={"spacecraft": {"mass": 148000}})
    assert mine == json.loads(out)
