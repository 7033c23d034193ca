"""engine_out= is --engine-out: the same payload and record, the same refusals."""

import json

import pytest

import ascent
from conftest import run


def test_engine_out_gives_what_the_command_gives(scratch):
    (scratch / "e4.toml").write_text("[core]\nengines = 4\n")
    orbit = dict(guidance="orbit", orbit="200x200")
    _, out, _ = run("payload", "--turn-time", 3, "--guidance", "orbit", "--orbit", "200x200", "--vehicle", "e4.toml",
                    "--engine-out", "core@200", "--json")
    mine = ascent.payload(3, vehicle="e4.toml", engine_out="core@200", **orbit)
    assert mine == json.loads(out)
    nominal = ascent.payload(3, vehicle={"core": {"engines": 4}}, **orbit)
    assert 0 < mine["nominal_payload_kg"] < nominal["nominal_payload_kg"]
    record = ascent.fly(3, vehicle="e4.toml", engine_out="core@200", spacecraft=mine["nominal_payload_kg"], **orbit).record
    assert record["verdict"]["kind"] == "on_target"


@pytest.mark.parametrize("vehicle, value, says", [
    (None, "core@200", "the vehicle gives no core.engines"),
    ({"core": {"engines": 4}}, "core@400", "past the core stage's burn"),
    ({"core": {"engines": 4}}, "middle@10", "expected STAGE@T"),
])
def test_engine_out_is_refused_as_the_command_refuses_it(scratch, vehicle, value, says):
    calls = [lambda: ascent.fly(3, guidance="orbit", orbit="200x200", vehicle=vehicle, engine_out=value),
             lambda: ascent.payload(3, guidance="orbit", orbit="200x200", vehicle=vehicle, engine_out=value)]
    if hasattr(ascent, "optimize"):
        calls.append(lambda: ascent.optimize(3, orbit="200x200", vehicle=vehicle, engine_out=value))
    for call in calls:
        with pytest.raises(ascent.UsageError, match="engine_out"):
            try:
                call()
            except ascent.UsageError as e:
                assert says in str(e)
                raise


@pytest.mark.skipif(not hasattr(ascent, "optimize"), reason="built without NLopt")
def test_optimize_finds_the_best_ascent_for_the_run_losing_the_engine(scratch):
    """At least the payload of the start's ascent with the same failure, and what the command gives."""
    (scratch / "e4.toml").write_text("[core]\nengines = 4\n")
    best = ascent.optimize(3, orbit="200x200", vehicle="e4.toml", engine_out="core@60", free="plan.pitch_rate")
    _, out, _ = run("optimize", "--turn-time", 3, "--orbit", "200x200", "--vehicle", "e4.toml", "--engine-out", "core@60",
                    "--free", "plan.pitch_rate", "--json")
    assert best == json.loads(out)
    start = ascent.payload(3, orbit="200x200", vehicle="e4.toml", engine_out="core@60")
    assert best["start_payload_kg"] == start["nominal_payload_kg"]
    assert best["payload_kg"] >= start["nominal_payload_kg"]
