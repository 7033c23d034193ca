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


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        sys.stderr.write(f"ascent: {message}\r\nUsage: python3 -m ascent dispersions [OPTIONS] --scheduler ADDRESS; "
                         "see python3 -m ascent dispersions --help\r\n")
        sys.exit(64)


def _parser():
    p = _Parser(prog="python3 -m ascent", description=__doc__.split("\n\n")[1].replace("\n", " "))
    commands = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    d = commands.add_parser("dispersions", help="a dispersion study on a cluster")
    d.add_argument("--scheduler", required=True, metavar="ADDRESS", help="the Dask scheduler, tcp://HOST:8786")
    d.add_argument("--pieces", type=int, help="pieces of contiguous runs to cut the study into (default: 64 a worker thread, each of 256 runs at least)")
    d.add_argument("--turn-time", type=float, required=True, metavar="S")
    d.add_argument("--maxa", type=float, metavar="DEG")
    d.add_argument("--runs", type=int, required=True)
    d.add_argument("--seed", type=int, required=True)
    d.add_argument("--sigma", action="extend", nargs="+", metavar="NAME=VALUE")
    d.add_argument("--jobs", type=int, help="threads of each piece on its worker (default 1)")
    d.add_argument("--csv", metavar="FILE")
    d.add_argument("--quiet", action="store_true", help="accepted as by the command; nothing is shown in any case")
    d.add_argument("--min-perigee", type=float, default=100, metavar="KM")
    d.add_argument("--json", action="store_true")
    d.add_argument("--profile", default="s1.dat", metavar="FILE")
    d.add_argument("--vehicle", metavar="FILE")
    d.add_argument("--allow-overdraw", action="store_true")
    d.add_argument("--guidance", choices=["maxa", "orbit"])
    d.add_argument("--orbit", metavar="PxA")
    return p


def _option(message):
    """A keyword's message as the command names its option: turn_time: ... is --turn-time: ..."""
    keyword, colon, rest = message.partition(":")
    return f"--{keyword.replace('_', '-')}{colon}{rest}" if colon and keyword.isidentifier() else message


def main(argv=None):
    o = _parser().parse_args(argv)
    kwargs = {name: value for name, value in (
        ("maxa", o.maxa), ("sigma", o.sigma), ("jobs", o.jobs), ("csv", o.csv), ("vehicle", o.vehicle),
        ("guidance", o.guidance), ("orbit", o.orbit)) if value is not None}
    import distributed

    try:
        plan = ascent._study_plan(o.turn_time, runs=o.runs, seed=o.seed, min_perigee=o.min_perigee, profile=o.profile,
                                  allow_overdraw=o.allow_overdraw, **kwargs)
        with distributed.Client(o.scheduler, timeout=30) as client:
            gather = _cluster.run_study(client, "dispersions", plan, "_fly_piece", ascent._StudyGather, o.pieces)
            text = gather.summary_text(o.json)
    except ascent.UsageError as e:
        sys.stderr.write(f"ascent: {_option(str(e))}\r\n")
        return 64
    except ascent.Error as e:
        sys.stderr.write(f"{e}\r\n")
        return e.status
    except ascent.ClusterError as e:
        sys.stderr.write(f"ascent: {e}\r\n")
        return 1
    except OSError as e:  # no scheduler at the address
        sys.stderr.write(f"ascent: cannot reach the scheduler {o.scheduler}: {e}\r\n")
        return 1
    except KeyboardInterrupt:
        sys.stderr.write("ascent: interrupted; the CSV holds the runs before the first piece that did not come\r\n")
        return 130
    sys.stdout.buffer.write(text)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
