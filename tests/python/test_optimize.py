"""optimize gives the command's JSON, and its file flies to its payload."""

import json

import pytest

import ascent
from conftest import run

pytestmark = pytest.mark.skipif(not hasattr(ascent, "optimize"), reason="built without NLopt")


def test_optimize_is_the_commands_json_and_its_file_flies_to_it(scratch):
    _, out, _ = run("optimize", "--turn-time", 3, "--orbit", "200x200", "--free", "plan.pitch_rate", "--json")
    mine = ascent.optimize(3, orbit="200x200", free=["plan.pitch_rate"], out="best.toml")
    assert mine == json.loads(out)
    assert mine["payload_kg"] >= mine["start_payload_kg"]
    assert list(mine["figures"]) == ["plan.pitch_rate"]
    flown = ascent.payload(mine["turn_time_s"], orbit="200x200", vehicle="best.toml")
    assert flown["nominal_payload_kg"] == mine["payload_kg"]
    assert ascent.vehicle("best.toml")["plan"]["pitch_rate"] == mine["figures"]["plan.pitch_rate"]


def test_a_figure_not_free_and_the_written_law_are_refused(scratch):
    with pytest.raises(ascent.UsageError, match="^free: core.thrust is a figure the search does not free"):
        ascent.optimize(3, orbit="200x200", free="core.thrust")
    with pytest.raises(ascent.UsageError, match="^guidance: "):
        ascent.optimize(3, guidance="maxa", orbit="200x200")
    with pytest.raises(ascent.UsageError, match="^seed: needs runs"):
        ascent.optimize(3, orbit="200x200", seed=2)
