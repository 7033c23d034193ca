"""fly gives the record of fly --json and the trajectory of fly --csv, to
the bit, whatever form its profile takes."""

import json
import math
import os

import numpy as np
import pytest

import ascent
from conftest import csv_columns, run, same_column

# A run to orbit and on to the Moon, one abandoned, one whose state stops
# being finite (its figures are null in JSON, None here).
RUNS = [(3, 8.407593360748017, True), (3, 0.5, False), (10, 8, False)]


@pytest.mark.parametrize("turn_time,maxa,tli", RUNS)
def test_record_and_trajectory_are_the_commands(scratch, turn_time, maxa, tli):
    args = ["fly", "--turn-time", turn_time, "--maxa", maxa, "--json", "--csv", "t.csv"] + (["--tli"] if tli else [])
    status, out, _ = run(*args)
    flight = ascent.fly(turn_time, maxa, tli=tli)
    assert flight.record == json.loads(out)
    assert (flight.record["outcome"] == "completed") == (status == 0)

    header, rows = csv_columns("t.csv")
    assert list(flight.trajectory) == header
    for k, name in enumerate(header):
        assert same_column(flight.trajectory[name], [r[k] for r in rows]), name
    assert len(rows) > 100


def test_floats_are_the_same_bits(scratch):
    _, out, _ = run("fly", "--turn-time", 3, "--maxa", 8.544, "--json")
    record = ascent.fly(3, 8.544).record
    for key in ("perigee_km", "apogee_km", "sc_m_kg", "delta_v_mps", "qmax_pa"):
        assert record[key].hex() == float(json.loads(out)[key]).hex()
    assert isinstance(record["interface_forces"][0]["interface"], int)


def test_without_out_no_file_is_written(scratch):
    ascent.fly(3, 8.544)
    assert sorted(os.listdir(scratch)) == ["s1.dat"]


def test_out_writes_the_commands_files(scratch):
    os.mkdir("cli")
    os.symlink(os.path.join(scratch, "s1.dat"), "cli/s1.dat")
    run("fly", "--turn-time", 3, "--maxa", 8.544, "--tli", "--out", "run.txt", "--trajectory-json", "t.json", cwd="cli")
    ascent.fly(3, 8.544, tli=True, out="run.txt", trajectory_json="t.json")
    for name in ("run.txt", "speed.dat", "height.dat", "accel.dat", "dynpres.dat", "const_n.pas", "t.json"):
        with open(name, "rb") as mine, open(os.path.join("cli", name), "rb") as theirs:
            assert mine.read() == theirs.read(), name


def test_profile_as_an_array_flies_as_the_file(scratch):
    table = np.loadtxt("s1.dat")
    from_file = ascent.fly(3, 8.544, profile="s1.dat")
    for profile in (table, table.tolist(), np.asfortranarray(table)):
        flight = ascent.fly(3, 8.544, profile=profile)
        assert flight.record == from_file.record
        for name in ("t_s", "h0_m", "event"):
            assert np.array_equal(flight.trajectory[name], from_file.trajectory[name])


def test_profile_as_a_path_object(scratch):
    import pathlib

    assert ascent.fly(3, 8.544, profile=pathlib.Path("s1.dat")).record == ascent.fly(3, 8.544).record


def test_trajectory_arrays_own_their_numbers(scratch):
    t = ascent.fly(3, 8.544).trajectory
    h = t["h0_m"]
    assert h.dtype == np.float64 and h.flags.c_contiguous
    del t
    assert math.isfinite(h.sum())
    assert set(np.unique(ascent.fly(3, 8.544).trajectory["kind"])) == {"pad", "whole", "partial", "back"}


def test_a_limit_from_a_mapping_gives_the_commands_verdict(scratch):
    """The vehicle's limits and CPS reserve are in its mapping; a run over a
    limit has the verdict the command gives, and the air-relative angle."""
    v = ascent.vehicle()
    assert v["cps"]["reserve"] == 30 and "limits" not in v
    v["limits"] = {"max_dynamic_pressure": 33000}
    flight = ascent.fly(7, guidance="orbit", orbit="200x200", vehicle=v)
    with open("q.toml", "w") as f:
        f.write("[limits]\nmax_dynamic_pressure = 33000\n")
    status, out, err = run("fly", "--turn-time", 7, "--guidance", "orbit", "--orbit", "200x200", "--vehicle", "q.toml", "--json")
    assert status == 1 and err.startswith("Limit broken: max_dynamic_pressure")
    assert flight.record == json.loads(out)
    assert flight.record["verdict"]["kind"] == "limit_broken" and flight.record["outcome"] == "abandoned"
    assert ascent.vehicle(v)["limits"] == {"max_dynamic_pressure": 33000}
    q_alpha = flight.trajectory["q_alpha_pa_deg"]
    assert np.nanmax(q_alpha) == flight.record["q_alpha_max_pa_deg"]


def test_a_target_must_be_an_orbit(scratch):
    with pytest.raises(ascent.UsageError, match="a target must be an orbit"):
        ascent.fly(3, guidance="orbit", orbit="80x80")
    r = ascent.fly(3, guidance="orbit", orbit="80x80", min_perigee=50).record
    assert r["verdict"]["kind"] == "overdrawn" and r["verdict"]["stage"] == "cps"
    assert r["verdict"]["overdrawn_kg"] == -r["cps_propellant_left_kg"] > 58


def test_a_rate_limit_adds_the_thrust_columns_as_the_csv_has_them(scratch):
    with open("rate.toml", "w") as f:
        f.write("[limits]\nmax_attitude_rate = 2\n")
    status, _, _ = run("fly", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200", "--vehicle", "rate.toml",
                       "--csv", "t.csv")
    flight = ascent.fly(3, guidance="orbit", orbit="200x200", vehicle={"limits": {"max_attitude_rate": 2}})
    assert status == 0 and flight.record["verdict"]["kind"] == "on_target"
    header, rows = csv_columns("t.csv")
    assert list(flight.trajectory) == header and header[-3:] == ["throttle", "attitude_deg", "event"]
    for k, name in enumerate(header):
        assert same_column(flight.trajectory[name], [r[k] for r in rows]), name
    assert np.all(flight.trajectory["throttle"] == 1)
    assert flight.trajectory["attitude_deg"][0] == 90
    assert "attitude_deg" not in ascent.fly(3, guidance="orbit", orbit="200x200").trajectory
