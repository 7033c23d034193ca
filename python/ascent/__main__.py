"""python3 -m ascent dispersions [OPTIONS] --scheduler ADDRESS

The study of `ascent dispersions` with its options, flown on the Dask
cluster whose scheduler is at ADDRESS (tcp://HOST:8786): the same summary
on standard output, or its JSON line with --json, and the same CSV with
--csv. A run-time error prints the program's line on standard error and
exits with its number; misuse exits 64 with a line naming the option;
Ctrl-C cancels the pieces in flight and exits 130, the CSV holding its
header and the runs before the first piece that did not come."""

import argparse
import sys

import ascent
from ascent import _cluster

USAGE = "Usage: python3 -m ascent dispersions [OPTIONS] --scheduler ADDRESS; see python3 -m ascent dispersions --help"
# The cluster cuts the study itself, and merges no files.
NOT_HERE = ("--shard", "--from-run", "--summarize")
REQUIRED = ("--turn-time", "--runs", "--seed")


def _misuse(message):
    sys.stderr.write(f"ascent: {message}\r\n{USAGE}\r\n")
    return 64


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        sys.exit(_misuse(message))


def _options():
    """The command's options from its table, those of cutting a study aside."""
    return [o for o in ascent._options() if o["command"] == "dispersions" and o["command_line"] and o["option"] not in NOT_HERE]


def _parser(options):
    p = _Parser(prog="python3 -m ascent", description=__doc__.split("\n\n")[1].replace("\n", " "))
    commands = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    d = commands.add_parser("dispersions", help="a dispersion study on a cluster")
    d.add_argument("--scheduler", required=True, metavar="ADDRESS", help="the Dask scheduler, tcp://HOST:8786")
    d.add_argument("--pieces", type=int, help="pieces of contiguous runs to cut the study into (default: 64 a worker thread, each of 256 runs at least)")
    for o in options:
        # The table's help, as argparse formats it.
        words = o["help"].replace("%", "%%")
        if o["option"] == "--jobs":
            words = "threads of each piece on its worker (default 1)"
        elif o["option"] == "--quiet":
            words = "accepted as by the command; nothing is shown in any case"
        if o["kind"] == "flag":
            d.add_argument(o["option"], action="store_true", help=words)
        elif o["kind"] == "list":
            d.add_argument(o["option"], action="extend", nargs="+", metavar=o["value"], help=words)
        else:
            d.add_argument(o["option"], metavar=o["value"], required=o["option"] in REQUIRED, help=words)
    return p


def _value(o, given):
    """An option's text as its keyword takes it, once the table's check took it."""
    if o["kind"] == "number":
        return float(given)
    if o["kind"] == "whole":
        return int(given)
    return given


def _option(message):
    """A keyword's message as the command names its option: turn_time: ... is --turn-time: ..."""
    keyword, colon, rest = message.partition(":")
    return f"--{keyword.replace('_', '-')}{colon}{rest}" if colon and keyword.isidentifier() else message


def main(argv=None):
    options = _options()
    given = vars(_parser(options).parse_args(argv))
    if why := _cluster.scheduler_fault(given["scheduler"]):
        return _misuse(f"--scheduler: {why}")
    kwargs = {}
    for o in options:
        value = given[o["keyword"]]
        if value is None or value is False or o["keyword"] in ("json", "quiet"):
            continue
        # Each value in the command's words, before Python reads it.
        for text in value if isinstance(value, list) else [value]:
            if isinstance(text, str) and (why := ascent._option_fault("dispersions", o["option"][2:], text)):
                return _misuse(f"{o['option']}: {why}")
        kwargs[o["keyword"]] = _value(o, value)
    try:
        plan = ascent._study_plan(**kwargs)
        with _cluster.connect(given["scheduler"]) as client:
            gather = _cluster.run_study(client, "dispersions", plan, "_fly_piece", ascent._StudyGather, given["pieces"])
            text = gather.summary_text(given["json"])
    except ascent.UsageError as e:
        return _misuse(_option(str(e)))
    except ascent.Error as e:
        sys.stderr.write(f"{e}\r\n")
        return e.status
    except ascent.ClusterError as e:
        sys.stderr.write(f"ascent: {e}\r\n")
        return 1
    except OSError as e:  # the scheduler lost on the way
        sys.stderr.write(f"ascent: cannot reach the scheduler {given['scheduler']}: {e}\r\n")
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("ascent: interrupted; the CSV holds the runs before the first piece that did not come\r\n")
        return 130
    sys.stdout.buffer.write(text)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
