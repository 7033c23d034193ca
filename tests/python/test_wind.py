"""A wind profile in a vehicle mapping as in a file, and the studies that
disperse it: each run's largest q alpha in the rows, as in the CSV."""

import json

import pytest

import ascent
from conftest import csv_columns, run, same_column

JET = [[0, 0], [8000, 20], [12000, 60], [16000, 20], [30000, 0]]
JET_TOML = "[wind]\nprofile = [[0, 0], [8000, 20], [12000, 60], [16000, 20], [30000, 0]]\n"


def test_the_profile_is_the_files_in_a_mapping(scratch):
    with open("jet.toml", "w") as f:
        f.write(JET_TOML)
    v = ascent.vehicle("jet.toml")
    assert v["wind"] == {"profile": JET}
    assert "wind" not in ascent.vehicle()
    # The mapping flies as the file does, and reads back as itself.
    assert ascent.fly(3, guidance="orbit", orbit="200x200", vehicle=v).record == \
        ascent.fly(3, guidance="orbit", orbit="200x200", vehicle="jet.toml").record
    assert ascent.vehicle(v) == v
    record = ascent.fly(3, guidance="orbit", orbit="200x200", vehicle=v).record
    calm = ascent.fly(3, guidance="orbit", orbit="200x200").record
    assert record["q_alpha_max_pa_deg"] > 10 * calm["q_alpha_max_pa_deg"]


@pytest.mark.parametrize("profile,says", [
    ([[0, 0], [10, 1], [5, 2]], "wind.profile: point 3: altitude 5 m is not above the point before's 10 m"),
    ([[0, float("nan")], [1, 2]], "wind.profile: point 1: expected a finite speed, got nan"),
    ([[0, 0], [1, 2, 3]], "wind.profile: point 2: expected a pair [ALTITUDE_M, SPEED_MPS], got an array of 3"),
    ([[0, 0]] * 1, "wind.profile: expected from 2 to 64 points, got 1"),
    (5, "wind.profile: expected an array of points, got a number"),
])
def test_a_hostile_profile_is_refused_naming_the_key(scratch, profile, says):
    with pytest.raises(ascent.Error) as e:
        ascent.fly(3, guidance="orbit", orbit="200x200", vehicle={"wind": {"profile": profile}}, csv="f.csv")
    assert str(e.value).startswith("Runtime error 106: Invalid vehicle mapping: " + says)
    assert not (scratch / "f.csv").exists()


def test_a_study_of_the_wind_is_the_commands_csv_and_json(scratch):
    with open("jet.toml", "w") as f:
        f.write(JET_TOML)
    args = ("--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200", "--vehicle", "jet.toml", "--runs", 40,
            "--seed", 11, "--sigma", "wind=30%")
    _, out, _ = run("dispersions", *args, "--json", "--csv", "cli.csv")
    study = ascent.dispersions(3, guidance="orbit", orbit="200x200", vehicle="jet.toml", runs=40, seed=11,
                               sigma="wind=30%", csv="mine.csv")
    assert study.summary == json.loads(out)
    assert open("mine.csv", "rb").read() == open("cli.csv", "rb").read()
    header, fields = csv_columns("cli.csv")
    # The rows' columns, as the CSV's (which gives the target too).
    assert list(study.rows)[-2:] == header[-2:] == ["q_alpha_max_pa_deg", "wind"]
    for name in study.rows:
        if name != "maxa_deg":
            assert same_column(study.rows[name], [r[header.index(name)] for r in fields]), name
    q_alpha = study.rows["q_alpha_max_pa_deg"]
    assert len(set(q_alpha.tolist())) == 40
    assert study.summary["figures"]["q_alpha_max_pa_deg"]["p99"] == max(q_alpha)
