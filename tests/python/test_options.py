"""Every keyword of an option of numbers is held to the option's bounds: a
value just outside is refused by the command (64, naming the option) and by
the function (UsageError) in the same words, and one just inside by
neither. The options come from the module's own table, so that a new one
cannot be missed."""

import math
import os
import re

import pytest

import ascent
from conftest import run

# The least arguments of each command, and of its function, that leave its
# options of numbers free; the profile is missing, so that a value taken
# ends in a run-time error 2 before anything is flown. payload's options of
# its dispersed runs are taken only with some.
BASE = {
    "fly": dict(turn_time=3, maxa=8),
    "solve": dict(turn_time=3),
    "sweep": dict(turn_time=3),
    "dispersions": dict(turn_time=3, maxa=8, runs=1, seed=1),
    "size": dict(turn_time=3),
    "trade": dict(turn_time=3),
    "payload": dict(turn_time=3, runs=1),
}
# A build with NLopt has optimize too.
if hasattr(ascent, "optimize"):
    BASE["optimize"] = dict(turn_time=3, orbit="200x200", runs=1)

OPTIONS = ascent._options()


def text(x):
    """A value as a person types it, and as the messages write it back."""
    if isinstance(x, str):
        return x
    if isinstance(x, float) and x.is_integer() and abs(x) < 1e15:
        return str(int(x))
    return repr(x)


def values(o):
    """(just outside, just inside) of each bound of an option; of a choice,
    a word not among its own and its default."""
    if o["kind"] == "choice":
        return [("xx", o["default"] or o["choices"][0])]
    cases = []
    for side, bound in (("low", o["low"]), ("high", o["high"])):
        if bound is None:
            continue
        away = -math.inf if side == "low" else math.inf
        if o["kind"] == "whole":
            b = int(bound)
            outside, inside = (b - 1, b) if side == "low" else (b + 1, b)
        else:
            b = float(bound)
            toward = -away
            if o["bounds_excluded"]:
                outside, inside = b, math.nextafter(b, toward)
            else:
                outside, inside = math.nextafter(b, away), b
        cases.append((outside, inside))
    return cases


# The program's own options are the dialogue's, which no function flies.
BOUNDED = [(o, outside, inside) for o in OPTIONS if o["command"] in BASE for outside, inside in values(o)]


def test_the_table_covers_every_command_and_its_bounds():
    assert {o["command"] for o in OPTIONS} == set(BASE) | {"ascent", "plot", "vehicle"}
    assert len({(o["command"], o["option"]) for o in OPTIONS}) == len(OPTIONS)
    # Every option of numbers the command line's help shows is in the table.
    for command in BASE:
        status, out, _ = run(command, "--help")
        assert status == 0
        named = {o["option"] for o in OPTIONS if o["command"] == command and o["command_line"]}
        for line in out.decode().splitlines():
            words = line.split()
            if words and words[0].startswith("--") and len(words) > 1 and words[1].split("=")[0] in ("S", "DEG", "KM", "M", "KG", "N"):
                if not (command in ("sweep", "payload") and words[0] == "--turn-time"):
                    assert words[0] in named, (command, words[0])
    assert len(BOUNDED) > 30


def option_fault(o, value):
    """What the table says of a choice not among its words."""
    return f"{value} not in {{{','.join(o['choices'])}}}"


def call(o, value):
    """The function with the option at `value`, the profile missing."""
    kwargs = dict(BASE[o["command"]], profile="missing.dat")
    kwargs[o["keyword"]] = value
    return getattr(ascent, o["command"])(**kwargs)


def command_line(o, value):
    args = [o["command"], "--profile", "missing.dat"]
    for keyword, v in BASE[o["command"]].items():
        if keyword != o["keyword"]:
            args += ["--" + keyword.replace("_", "-"), text(v)]
    return run(*args, o["option"], text(value))


@pytest.mark.parametrize("o,outside,inside", BOUNDED, ids=[f"{o['command']}{o['option']}={text(x)}" for o, x, _ in BOUNDED])
def test_a_keyword_is_held_to_its_options_bounds(scratch, o, outside, inside):
    if not o["module"]:
        with pytest.raises(TypeError, match="unexpected keyword argument '" + o["keyword"] + "'"):
            call(o, inside)
        status, _, err = command_line(o, outside)
        assert (status, err.splitlines()[0]) == (64, "ascent: " + o["option"] + ": " + option_fault(o, outside))
        return
    with pytest.raises(ascent.UsageError) as e:
        call(o, outside)
    said = str(e.value)
    assert said.startswith(o["keyword"] + ": ")
    if o["command_line"]:
        status, _, err = command_line(o, outside)
        assert status == 64
        assert err.splitlines()[0] == "ascent: " + o["option"] + said[len(o["keyword"]):]
        status, _, err = command_line(o, inside)
        assert (status, err.splitlines()[0].split(" (in ")[0]) == (2, "Runtime error 2: File not found: missing.dat")
    with pytest.raises(ascent.Error) as e:
        call(o, inside)
    assert not isinstance(e.value, ascent.UsageError) and e.value.status == 2


NUMBERS = [o for o in OPTIONS if o["kind"] == "number"]


@pytest.mark.parametrize("o", NUMBERS, ids=[o["command"] + o["option"] for o in NUMBERS])
def test_a_number_that_is_none_is_refused_alike(scratch, o):
    for value in (math.nan, math.inf):
        with pytest.raises(ascent.UsageError) as e:
            call(o, value)
        said = str(e.value)
        assert said.startswith(o["keyword"] + ": expected ") and said.endswith(", got " + text(value))
        if o["command_line"]:
            status, _, err = command_line(o, value)
            assert (status, err.splitlines()[0]) == (64, "ascent: " + o["option"] + said[len(o["keyword"]):])


README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def readme_option_rows():
    """(command, option, value name, what it does) of every row of the
    README's tables of options, the command read from its example."""
    rows, command = [], None
    for line in open(README, encoding="utf-8"):
        if not line.startswith("| `--"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not (cells[2].startswith("`ascent") or cells[2] == "as above"):
            continue
        if cells[2] != "as above":
            words = cells[2].strip("`").split()
            command = words[1] if not words[1].startswith("-") else ""
        option, *value = cells[0].strip("`").split()
        rows.append((command, option, value[0] if value else None, cells[1]))
    return rows


def test_the_readmes_option_lists_are_the_table():
    rows = readme_option_rows()
    assert len(rows) > 15
    helps = {}
    for command, option, value, says in rows:
        if command not in helps:
            status, out, _ = run(*([command] if command else []), "--help")
            assert status == 0
            # An option, and its value after one space: the help is further.
            helps[command] = {m[1]: m[2] and m[2].split("=")[0]
                              for m in re.finditer(r"^ +(--\S+)(?: (\S+))?", out.decode(), re.M)}
        # Each option the command has, with the value its help names.
        assert option in helps[command], (command, option)
        assert helps[command][option] == value, (command, option)
        o = next((o for o in OPTIONS if o["command"] == (command or "ascent") and o["option"] == option), None)
        if o is None:
            continue
        assert o["value"] == value
        # Its default and its least value as the table has them.
        if "default " in says and o["default"] is not None:
            said = says.split("default ")[1].split()[0].strip("`,;):")
            # A folder's default may be said in words: the working directory.
            assert said == o["default"] or (said == "the" and o["kind"] == "file"), (command, option)
        if "at least " in says:
            assert says.split("at least ")[1].split()[0] == o["low"], (command, option)


def test_the_docstrings_give_the_tables_bounds_and_defaults():
    for command in BASE:
        doc = getattr(ascent, command).__doc__
        signature = doc.splitlines()[0]
        # The files, flags and patterns the command line alone has are no keywords.
        for o in (o for o in OPTIONS if o["command"] == command and (o["module"] or o["kind"] in ("number", "whole", "choice"))):
            # The signature's default, where it shows one, is the table's.
            shown = re.search(r"\b" + o["keyword"] + r"=([^,)]+)", signature)
            if shown and o["default"] is not None:
                assert shown[1].strip("\"") == o["default"], (command, o["keyword"])
            bounds = doc.split("\nBounds and defaults of the keywords")[1].splitlines()
            line = next(line for line in bounds if line.startswith(o["keyword"] + " "))
            for bound in (o["low"], o["high"]):
                if bound is not None:
                    assert bound in line or (bound == str(2**64 - 1) and "2^64 - 1" in line), (command, line)


def test_the_module_includes_the_commands_library_alone():
    # The module's sources include one another, and of the rest only the library.
    folder = os.path.join(os.path.dirname(__file__), "..", "..", "python")
    sources = sorted(name for name in os.listdir(folder) if name.endswith((".cpp", ".hpp")))
    included = [header for name in sources
                for header in re.findall(r'^#include "([^"]+)"', open(os.path.join(folder, name), encoding="utf-8").read(), re.M)
                if header not in sources]
    assert included == ["app/library.hpp"]


# Options checked beyond their bounds, by one check for both front ends.
CHECKED = [
    (["payload", "--turn-time", "3", "--sigma", "drgg=1%"], lambda: ascent.payload(3, sigma="drgg=1%"), "sigma"),
    (["dispersions", "--turn-time", "3", "--maxa", "8", "--runs", "1", "--seed", "1", "--sigma", "drgg=1%"],
     lambda: ascent.dispersions(3, 8, 1, 1, sigma="drgg=1%"), "sigma"),
    (["trade", "--turn-time", "3", "--figures", "core.thrustt"], lambda: ascent.trade(3, figures="core.thrustt"), "figures"),
    (["payload", "--turn-time", "x"], lambda: ascent.payload("x"), "turn_time"),
    (["fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "50x200"],
     lambda: ascent.fly(3, guidance="orbit", orbit="50x200"), "orbit"),
]


@pytest.mark.parametrize("args,call,keyword", CHECKED, ids=[" ".join(c[0][:1] + c[0][-2:]) for c in CHECKED])
def test_a_checked_option_is_refused_in_the_same_words(scratch, args, call, keyword):
    with pytest.raises(ascent.UsageError) as e:
        call()
    status, _, err = run(*args)
    said = str(e.value)
    assert said.startswith(keyword + ": ") and status == 64
    # The same words, each front end naming the options its own way.
    cli = err.splitlines()[0].replace("--min-perigee", "min_perigee")
    assert cli == "ascent: --" + keyword.replace("_", "-") + said[len(keyword):]


def help_options(command):
    """(option, value name or None) of each option the help of `command`
    (None: the program's own) shows, its own --help and --version aside."""
    status, out, _ = run(*([command] if command else []), "--help")
    assert status == 0
    return [(m[1], m[2]) for m in re.finditer(r"^ +(?:-h,)?(--[\w-]+)(?: ([^- ][^ ]*))?", out.decode(), re.M)
            if m[1] not in ("--help", "--version")]


COMMANDS = ascent._commands()


def test_every_command_and_every_option_of_the_help_is_in_the_table():
    status, out, _ = run("--help")
    help_text = out.decode()
    assert COMMANDS[0][0] == "ascent" and help_text.startswith(COMMANDS[0][1] + "\n")
    listed = re.findall(r"^  (\w+) +(.+)$", help_text.split("Subcommands:")[1], re.M)
    assert listed == [tuple(c) for c in COMMANDS[1:]]
    for command, _ in COMMANDS:
        shown = dict(help_options(None if command == "ascent" else command))
        rows = {o["option"]: o for o in OPTIONS if o["command"] == command and o["command_line"]}
        assert sorted(shown) == sorted(rows), command
        # Its value name, and its default after it where the table has one.
        for option, o in rows.items():
            value = None if o["value"] is None else o["value"] + ("=" + o["default"] if o["default"] and o["kind"] != "choice" else "")
            assert shown[option] == value or (o["kind"] == "choice" and shown[option] == o["value"] + "=" + str(o["default"])), (command, option)
        # A flag takes no value, every other option one.
        for o in (o for o in OPTIONS if o["command"] == command):
            assert (o["kind"] == "flag") == (o["value"] is None), (command, o["option"])


def test_the_module_takes_the_rows_it_says():
    """A row the module has is a keyword of its function; one it has not is refused as unexpected."""
    for o in (o for o in OPTIONS if o["command"] in BASE and o["kind"] in ("file", "flag", "pattern", "list")):
        kwargs = dict(BASE[o["command"]], profile="missing.dat")
        kwargs[o["keyword"]] = {"flag": False, "file": "x.dat"}.get(o["kind"], object())
        if o["keyword"] == "profile":
            kwargs["profile"] = "missing.dat"
        with pytest.raises((ascent.Error, TypeError)) as e:
            getattr(ascent, o["command"])(**kwargs)
        unexpected = isinstance(e.value, TypeError) and "unexpected keyword argument '" + o["keyword"] + "'" in str(e.value)
        assert unexpected == (not o["module"]), (o["command"], o["option"], str(e.value))


# A pattern's value that is none: both front ends refuse it by the row's
# own check, in the same words.
PATTERNS = [
    ("fly", "orbit", "200y200", dict(turn_time=3, guidance="orbit")),
    ("sweep", "orbit", "300x200", dict(turn_time=3, guidance="orbit")),
    ("payload", "orbit", "0x200", dict(turn_time=3, guidance="orbit")),
    ("dispersions", "orbit", "200x", dict(turn_time=3, runs=1, seed=1, guidance="orbit")),
    ("dispersions", "shard", "3/2", dict(BASE["dispersions"])),
    ("dispersions", "shard", "1/x", dict(BASE["dispersions"])),
    ("payload", "confidence", "101%", dict(turn_time=3)),
    ("payload", "confidence", "3sigmax", dict(turn_time=3)),
    ("sweep", "turn_time", "3:1:1", dict()),
    ("sweep", "turn_time", "1:2000:1", dict()),
    ("dispersions", "sigma", "drag", dict(BASE["dispersions"])),
    ("payload", "sigma", "drag=x", dict(turn_time=3)),
    ("trade", "figures", "upper.nope", dict(turn_time=3)),
]


@pytest.mark.parametrize("command,keyword,value,given", PATTERNS, ids=[f"{c}-{k}={v}" for c, k, v, _ in PATTERNS])
def test_a_patterns_bad_value_is_refused_alike(scratch, command, keyword, value, given):
    o = next(o for o in OPTIONS if o["command"] == command and o["keyword"] == keyword)
    assert o["kind"] in ("pattern", "list")
    with pytest.raises(ascent.UsageError) as e:
        getattr(ascent, command)(**dict(given, profile="missing.dat", **{keyword: value}))
    said = str(e.value)
    assert said.startswith(keyword + ": expected ") or said.startswith(keyword + ": unknown "), said
    args = [command, "--profile", "missing.dat"]
    for k, v in given.items():
        args += ["--" + k.replace("_", "-"), text(v)]
    status, _, err = run(*args, o["option"], value)
    assert (status, err.splitlines()[0]) == (64, "ascent: " + o["option"] + said[len(keyword):])


# A few bounds as written down apart from the table, which the tests above
# read theirs from, so that a wrong bound there is caught here:
# (command, keyword, just outside, just inside).
LITERAL_BOUNDS = [
    ("fly", "turn_time", 0.999, 1),
    ("fly", "maxa", 90, 89.999),
    ("fly", "maxa", -90, -89.999),
    ("fly", "spacecraft", -1, 0),
    ("fly", "spacecraft", 1.001e9, 1e9),
    ("solve", "tolerance", 0, 0.001),
    ("sweep", "jobs", 0, 1),
    ("sweep", "jobs", 4097, 4096),
    ("dispersions", "runs", 0, 1),
    ("dispersions", "lanes", 0, 1),
    ("dispersions", "lanes", 9, 8),
    ("payload", "target", 1000001, 1000000),
]


@pytest.mark.parametrize("command,keyword,outside,inside", LITERAL_BOUNDS,
                         ids=[f"{c}-{k}={text(x)}" for c, k, x, _ in LITERAL_BOUNDS])
def test_a_bound_is_where_it_is_said_to_be(scratch, command, keyword, outside, inside):
    def call(value):
        getattr(ascent, command)(**dict(BASE[command], profile="missing.dat", **{keyword: value}))

    def command_line(value):
        args = [command, "--profile", "missing.dat"]
        for k, v in BASE[command].items():
            if k != keyword:
                args += ["--" + k.replace("_", "-"), text(v)]
        return run(*args, "--" + keyword.replace("_", "-"), text(value))

    option = "--" + keyword.replace("_", "-")
    with pytest.raises(ascent.UsageError) as e:
        call(outside)
    assert str(e.value).startswith(keyword + ": ")
    status, _, err = command_line(outside)
    assert status == 64 and err.startswith("ascent: " + option + ": "), err
    # Just inside, taken: the missing profile is the first fault.
    with pytest.raises(ascent.Error) as e:
        call(inside)
    assert not isinstance(e.value, ascent.UsageError) and e.value.status == 2
    status, _, err = command_line(inside)
    assert status == 2, err
