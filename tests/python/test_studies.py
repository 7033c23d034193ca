"""solve, sweep and dispersions give the command's JSON as a dict and its
CSV as arrays, the same for any number of threads."""

import json
import os

import numpy as np
import pytest

import ascent
from conftest import csv_columns, run, same_column


def assert_rows_are_the_csv(rows, path):
    header, fields = csv_columns(path)
    assert list(rows) == header
    for k, name in enumerate(header):
        assert same_column(rows[name], [r[k] for r in fields]), name


def test_solve_is_solve_json(scratch):
    for turn_time in (3, 3.5):
        _, out, _ = run("solve", "--turn-time", turn_time, "--json")
        assert ascent.solve(turn_time) == json.loads(out)
    _, out, _ = run("solve", "--turn-time", 2.5, "--target", 190, "--tolerance", 50, "--json")
    assert ascent.solve(2.5, target=190, tolerance=50) == json.loads(out)


def test_sweep_is_the_commands_csv_and_json(scratch):
    _, out, _ = run("sweep", "--turn-time", "2:3.6:0.2", "--jobs", 3, "--json", "--csv", "cli.csv")
    sweep = ascent.sweep("2:3.6:0.2", jobs=3, csv="mine.csv")
    assert sweep.summary == json.loads(out)
    assert_rows_are_the_csv(sweep.rows, "cli.csv")
    assert open("mine.csv", "rb").read() == open("cli.csv", "rb").read()
    assert sweep.rows["best"].sum() == 1 and sweep.rows["verdict"][0] == "perigee below minimum"
    # The range as numbers, and one turn time alone.
    for same in ((2, 3.6, 0.2), [2.0, 3.6, 0.2]):
        assert ascent.sweep(same, jobs=2).summary == sweep.summary
    assert ascent.sweep(3).summary["best_turn_time_s"] == 3


# A study whose runs end every way: in orbit, short of it, abandoned.
STUDY = ["--turn-time", 3, "--maxa", 8.544, "--runs", 300, "--seed", 7, "--sigma", "booster-thrust=5%", "--sigma", "drag=0.2"]


def test_a_study_is_the_commands_csv_and_json(scratch):
    _, out, _ = run("dispersions", *STUDY, "--json", "--csv", "cli.csv")
    study = ascent.dispersions(3, 8.544, runs=300, seed=7, sigma={"booster-thrust": "5%", "drag": 0.2}, csv="mine.csv")
    assert study.summary == json.loads(out)
    assert_rows_are_the_csv(study.rows, "cli.csv")
    assert open("mine.csv", "rb").read() == open("cli.csv", "rb").read()
    assert study.summary["abandoned"] > 0 and 0 < study.summary["in_orbit"] < 300
    assert study.rows["run"].dtype == np.uint64 and study.rows["outcome"].dtype.kind == "U"
    # The reasons as str objects, one for all the empty ones.
    assert study.rows["reason"].dtype == object and len({id(r) for r in study.rows["reason"] if r == ""}) == 1


def test_a_study_is_the_same_for_any_jobs_and_sigma_form(scratch):
    first = ascent.dispersions(3, 8.544, runs=200, seed=3, sigma=["all=0", "drag=10%"], jobs=1)
    for jobs, sigma in ((2, {"all": 0, "drag": 0.1}), (7, ("all=0", "drag=0.1")), (None, {"all": "0%", "drag": "10%"})):
        other = ascent.dispersions(3, 8.544, runs=200, seed=3, sigma=sigma, jobs=jobs)
        assert other.summary == first.summary
        for name, column in first.rows.items():
            assert np.array_equal(column, other.rows[name], equal_nan=column.dtype.kind == "f"), name
    assert np.all(first.rows["core_thrust"] == 1) and np.any(first.rows["drag"] != 1)


def test_lanes_and_exact(scratch):
    # Any lanes give the same arrays; exact with every sigma 0 is fly's run to the bit.
    first = ascent.dispersions(3, 8.544, runs=40, seed=5, jobs=2)
    for lanes in range(1, 9):
        other = ascent.dispersions(3, 8.544, runs=40, seed=5, jobs=3, lanes=lanes)
        for name, column in first.rows.items():
            assert np.array_equal(column, other.rows[name], equal_nan=column.dtype.kind == "f"), name
    exact = ascent.dispersions(3, 8.544, runs=2, seed=5, sigma="all=0", exact=True)
    flown = ascent.fly(3, 8.544).record
    for key in ("perigee_km", "apogee_km", "sc_m_kg", "cps_propellant_left_kg"):
        assert list(exact.rows[key]) == [flown[key]] * 2, key
    with pytest.raises(ascent.UsageError, match="lanes"):
        ascent.dispersions(3, 8.544, runs=2, seed=5, lanes=9)


def test_shards_merge_into_the_whole_study(scratch):
    whole = ascent.dispersions(3, 8.544, runs=50, seed=1)
    for k in range(3):
        part = ascent.dispersions(3, 8.544, runs=50, seed=1, shard=(k, 3) if k else "0/3", csv="part%d.csv" % k)
        assert np.array_equal(part.rows["run"], np.arange(k, 50, 3))
    merged = ascent.dispersions(summarize=["part2.csv", "part0.csv", "part1.csv"])
    assert merged.summary == whole.summary
    assert np.array_equal(merged.rows["sc_m_kg"], whole.rows["sc_m_kg"], equal_nan=True)
    _, out, _ = run("dispersions", "--summarize", "part0.csv", "part1.csv", "part2.csv", "--json")
    assert merged.summary == json.loads(out)
    _, out, _ = run("dispersions", "--turn-time", 3, "--maxa", 8.544, "--runs", 50, "--seed", 1, "--from-run", 40, "--json")
    rest = ascent.dispersions(3, 8.544, runs=50, seed=1, from_run=40)
    assert rest.summary == json.loads(out) and np.array_equal(rest.rows["run"], np.arange(40, 50))
    with pytest.warns(UserWarning, match="33 of the study's 50 runs are missing"):
        alone = ascent.dispersions(summarize="part0.csv")
    # One shard's rows alone, as the file holds them, in every column.
    assert alone.summary["runs"] == 17
    assert np.array_equal(alone.rows["run"], np.arange(0, 50, 3))
    for name in ("sc_m_kg", "core_thrust"):
        assert np.array_equal(alone.rows[name], merged.rows[name][::3], equal_nan=True), name
    assert list(alone.rows["outcome"]) == list(merged.rows["outcome"][::3])



def test_a_resume_with_no_run_left_is_refused_before_any_file_is_made(scratch):
    # Run 49 is not in shard 0/3: nothing left to fly either way.
    for flags, kwargs in (((), {}), (("--shard", "0/3"), {"shard": "0/3"})):
        from_run = 49 if flags else 50
        code, _, err = run("dispersions", "--turn-time", 3, "--maxa", 8.544, "--runs", 50, "--seed", 1,
                           "--from-run", from_run, *flags, "--csv", "cli.csv")
        assert code == 64 and "--from-run %d" % from_run in err
        with pytest.raises(ascent.UsageError, match="from_run %d" % from_run):
            ascent.dispersions(3, 8.544, runs=50, seed=1, from_run=from_run, csv="mine.csv", **kwargs)
        assert not os.path.exists("cli.csv") and not os.path.exists("mine.csv")
