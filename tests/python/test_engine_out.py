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
    for call in (lambda: ascent.fly(3, guidance="orbit", orbit="200x200", vehicle=vehicle, engine_out=value),
                 lambda: ascent.payload(3, guidance="orbit", orbit="200x200", vehicle=vehicle, engine_out=value)):
        with pytest.raises(ascent.UsageError, match="engine_out"):
            try:
                call()
            except ascent.UsageError as e:
                assert says in str(e)
                raise
