"""The vehicle as a mapping or a file, and closed-loop guidance, flown as
the commands fly them."""

import json
import math

import numpy as np
import pytest

import ascent
from conftest import run


def test_the_shipped_mapping_flies_as_the_shipped_vehicle(scratch):
    v = ascent.vehicle()
    assert v["plan"]["pitch_rate"] == 0.8 and v["drag"]["segments"][0] == {"from": 0, "to": 1, "cd": 0.4, "drop": 0, "per": 1}
    assert "to" not in v["drag"]["segments"][-1]
    assert ascent.fly(3, 8.544, vehicle=v).record == ascent.fly(3, 8.544).record


def test_a_changed_mapping_flies_as_the_file(scratch):
    with open("v.toml", "w") as f:
        f.write("[plan]\npitch_rate = 0.85\n[core]\n")
    _, out, _ = run("fly", "--turn-time", 3, "--maxa", 8.544, "--vehicle", "v.toml", "--json")
    v = ascent.vehicle()
    v["plan"]["pitch_rate"] = 0.85
    for vehicle in (v, {"plan": {"pitch_rate": 0.85}}, "v.toml"):
        assert ascent.fly(3, 8.544, vehicle=vehicle).record == json.loads(out)
    assert ascent.vehicle("v.toml")["plan"]["pitch_rate"] == 0.85
    _, out, _ = run("solve", "--turn-time", 3, "--vehicle", "v.toml", "--json")
    assert ascent.solve(3, vehicle={"plan": {"pitch_rate": 0.85}}) == json.loads(out)


def test_a_mapping_is_checked_as_a_file(scratch):
    # Each fault as the file's, naming the key the mapping gives and no line; the first key given first.
    for bad, text in (({"plan": {"pitch_rat": 1}}, "[plan]\npitch_rat = 1\n"),
                      ({"plan": {"pitch_rate": -1}}, "[plan]\npitch_rate = -1\n"),
                      ({"core": {"thrust": "a lot"}}, "[core]\nthrust = 'a lot'\n"),
                      ({"cor": {"thrust": 1}}, "[cor]\nthrust = 1\n"),
                      ({"spacecraft": 5}, "spacecraft = 5\n"),
                      ({"upper": {"las": 9000, "lass": 1}, "core": {"thrus": 1}}, "[upper]\nlas = 9000\nlass = 1\n[core]\nthrus = 1\n"),
                      ({"core": {"thrus": 1}, "upper": {"lass": 1}}, "[core]\nthrus = 1\n[upper]\nlass = 1\n"),
                      ({"drag": {"segments": [{"from": 0, "cd": 0.3, "x": 1}]}},
                       "[drag]\nsegments = [{ from = 0, cd = 0.3, x = 1 }]\n"),
                      ({"dispersions": {"gust": "5%"}}, "[dispersions]\ngust = '5%'\n")):
        with open("bad.toml", "w") as f:
            f.write(text)
        with pytest.raises(ascent.Error) as file_error:
            ascent.vehicle("bad.toml")
        with pytest.raises(ascent.Error) as e:
            ascent.fly(3, 8.544, vehicle=bad)
        said = file_error.value.args[0]
        at = said.index(": ", said.index("bad.toml line ")) + 2
        assert (e.value.status, str(e.value)) == (106, "Runtime error 106: Invalid vehicle mapping: " + said[at:])
    # The sigmas in the order the mapping gives them, as a file's are.
    v = ascent.vehicle({"dispersions": {"drag": 0.1, "core-thrust": "2%", "all": 0.01}})
    assert list(v["dispersions"].items()) == [("drag", 0.1), ("core-thrust", 0.02), ("all", 0.01)]
    with pytest.raises(ascent.Error) as e:
        ascent.fly(3, 8.544, vehicle={"plan": {"pitch_rate": None}})
    assert (e.value.status, str(e.value)) == (106, "Runtime error 106: Invalid vehicle mapping: plan.pitch_rate: "
                                                   "expected a number, a text, a table or a list, got None")


# Values no figure can have, as a file gives them and as a mapping does: one
# fault, the file's, naming the key.
NOT_FINITE = [
    ("[core]\nthrust = nan\n", {"core": {"thrust": math.nan}}),
    ("[core]\nthrust = -inf\n", {"core": {"thrust": -math.inf}}),
    ("[core]\nthrust = nan\n", {"core": {"thrust": np.float32("nan")}}),
    ("[spacecraft]\nmass = inf\n", {"spacecraft": {"mass": math.inf}}),
    ("[dispersions]\ndrag = nan\n", {"dispersions": {"drag": math.nan}}),
    ("[drag]\nsegments = [{ from = 0, cd = nan }]\n", {"drag": {"segments": [{"from": 0, "cd": math.nan}]}}),
]


@pytest.mark.parametrize("text,mapping", NOT_FINITE, ids=[t.split("\n")[-2] for t, _ in NOT_FINITE])
def test_a_value_that_is_not_finite_is_the_files_fault(scratch, text, mapping):
    with open("bad.toml", "w") as f:
        f.write(text)
    with pytest.raises(ascent.Error) as file_error:
        ascent.vehicle("bad.toml")
    said = file_error.value.args[0]
    for call in (lambda: ascent.vehicle(mapping), lambda: ascent.fly(3, 8.544, vehicle=mapping)):
        with pytest.raises(ascent.Error) as e:
            call()
        assert type(e.value) is ascent.Error
        assert (e.value.status, str(e.value)) == (106, "Runtime error 106: Invalid vehicle mapping: " +
                                                  said[said.index(": ", said.index("bad.toml line ")) + 2:])


def test_numpy_scalars_are_a_mappings_numbers(scratch):
    for thrust in (np.float32(1.6e7), np.float64(1.6e7), np.int64(16000000), np.uint32(16000000)):
        assert ascent.vehicle({"core": {"thrust": thrust}})["core"]["thrust"] == float(thrust)
    with pytest.raises(ascent.Error) as e:
        ascent.vehicle({"core": {"thrust": np.bool_(True)}})
    assert e.value.status == 106 and "core.thrust: expected a number" in str(e.value)


def test_closed_loop_guidance_is_the_commands(scratch):
    _, out, _ = run("fly", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200", "--json", "--csv", "t.csv")
    for orbit in ("200x200", (200, 200)):
        flight = ascent.fly(3, guidance="orbit", orbit=orbit)
        assert flight.record == json.loads(out)
    _, out, _ = run("dispersions", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x210", "--runs", 40, "--seed", 2, "--json")
    study = ascent.dispersions(3, runs=40, seed=2, guidance="orbit", orbit="200x210", jobs=3)
    assert study.summary == json.loads(out)
    for call, says in ((lambda: ascent.fly(3, 8, guidance="orbit", orbit="200x200"), "maxa: the written law's angle"),
                       (lambda: ascent.fly(3, 8, orbit="200x200"), "maxa: the written law's angle; orbit= alone means guidance=\"orbit\""),
                       (lambda: ascent.fly(3, 8, guidance="maxa", orbit="200x200"), "orbit: needs guidance=\"orbit\""),
                       (lambda: ascent.fly(3, guidance="orbit"), "orbit: required"),
                       (lambda: ascent.fly(3, guidance="orbit", orbit="300x200"), "orbit: expected PxA"),
                       (lambda: ascent.fly(3, guidance="pid"), "guidance: pid not in {maxa,orbit}")):
        with pytest.raises(ascent.UsageError, match=says):
            call()
    with pytest.raises(TypeError, match="missing required argument 'maxa'"):
        ascent.fly(3)


def test_size_and_trade_are_the_commands(scratch):
    _, out, _ = run("size", "--turn-time", 3, "--json", "--out", "cli.toml")
    sizing = ascent.size(3, out="mine.toml")
    assert sizing.summary == json.loads(out)
    assert open("mine.toml", "rb").read() == open("cli.toml", "rb").read()
    assert sizing.vehicle == ascent.vehicle("cli.toml")
    assert ascent.fly(3, 8.544, vehicle=sizing.vehicle).record == ascent.fly(3, 8.544, vehicle="cli.toml").record

    figures = ["core.thrust", "plan.pitch_rate", "stack.above_core"]
    _, out, _ = run("trade", "--turn-time", 3, "--figures", ",".join(figures), "--json", "--csv", "cli.csv")
    trade = ascent.trade(3, figures=figures, jobs=2, csv="mine.csv")
    assert trade.summary == json.loads(out)
    assert open("mine.csv", "rb").read() == open("cli.csv", "rb").read()
    assert sorted(trade.rows["figure"]) == sorted(figures)
    with pytest.raises(ascent.UsageError, match="figures: unknown figure core.thrst; did you mean core.thrust"):
        ascent.trade(3, figures="core.thrst")


def test_exact_events_are_a_text_of_the_mapping(scratch):
    # Given only when not the written default, as the file writes it.
    assert "events" not in ascent.vehicle()["plan"]
    v = ascent.vehicle({"plan": {"events": "exact"}})
    assert v["plan"]["events"] == "exact"
    with open("v.toml", "w") as f:
        f.write('[plan]\nevents = "exact"\n')
    _, out, _ = run("fly", "--turn-time", 3, "--maxa", 8.544, "--vehicle", "v.toml", "--json")
    assert ascent.fly(3, 8.544, vehicle=v).record == json.loads(out)
    assert ascent.fly(3, 8.544, vehicle=v).record != ascent.fly(3, 8.544).record
    with pytest.raises(ascent.Error) as e:
        ascent.fly(3, 8.544, vehicle={"plan": {"events": "Exact"}})
    assert (e.value.status, str(e.value)) == (
        106, 'Runtime error 106: Invalid vehicle mapping: plan.events: expected "written" or "exact", got "Exact"')
