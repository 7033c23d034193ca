"""payload gives the command's JSON, and spacecraft= flies the fixed vehicle
that --spacecraft does."""

import json

import pytest

import ascent
from conftest import run


def test_payload_is_payload_json_and_its_mass_is_delivered(scratch):
    for args, kwargs in [
        (("--guidance", "orbit", "--orbit", "200x200"), dict(guidance="orbit", orbit=(200, 200))),
        (("--guidance", "orbit", "--orbit", "200x200", "--runs", 30, "--seed", 4, "--confidence", "3sigma"),
         dict(guidance="orbit", orbit="200x200", runs=30, seed=4, confidence="3sigma", jobs=2)),
    ]:
        _, out, _ = run("payload", "--turn-time", 3, *args, "--json")
        mine = ascent.payload(3, **kwargs)
        assert mine == json.loads(out)
        for key in ("payload_kg", "nominal_payload_kg", "confidence", "reserve_propellant_kg", "reserve_payload_kg"):
            assert key in mine

    kg = mine["nominal_payload_kg"]
    delivered = ascent.fly(3, guidance="orbit", orbit="200x200", spacecraft=kg).record
    assert delivered["sc_m_kg"] == kg and delivered["verdict"]["kind"] == "on_target"
    _, out, _ = run("fly", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200", "--spacecraft", kg, "--json")
    assert json.loads(out) == delivered
    more = ascent.fly(3, guidance="orbit", orbit="200x200", spacecraft=kg * 1.005).record
    assert more["verdict"]["kind"] != "on_target"


def test_spacecraft_and_confidence_are_checked():
    with pytest.raises(ascent.UsageError, match="spacecraft"):
        ascent.fly(3, 8, spacecraft=-1)
    with pytest.raises(ascent.UsageError, match="confidence"):
        ascent.payload(3, guidance="orbit", orbit="200x200", runs=10, confidence="100%")
    with pytest.raises(ascent.UsageError, match="turn_time"):
        ascent.payload("soon")


def test_payload_writes_the_flight_of_its_nominal_payload_as_the_command_does(scratch):
    run("payload", "--turn-time", 3, "--orbit", "200x200", "--csv", "cmd.csv", "--trajectory-json", "cmd.json")
    mine = ascent.payload(3, orbit="200x200", csv="mine.csv", trajectory_json="mine.json")
    assert mine["nominal_payload_kg"] > 0
    for name in ("csv", "json"):
        assert open("mine." + name, "rb").read() == open("cmd." + name, "rb").read()
    assert mine["payload_interval_kg"] is None and mine["gap_seen"] is False

