"""Studies on a Dask cluster of two worker processes on this machine
(loopback only): the same arrays, summary and CSV as without a cluster,
whatever the pieces, for dispersions, sweep and trade; a worker killed mid-study changes nothing; Ctrl-C
cancels the pieces; a worker of another version is refused first."""

import _thread
import functools
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

# How soon a stopped study must be over: a bound on a machine however busy,
# far below the minutes each of these studies would fly.
PROMPTLY = 20

import ascent
from conftest import SANITIZED, rows_in, run, wait_until

try:
    import distributed
except ImportError:
    # Each test reported skipped, not a file that fails to load.
    distributed = None
    pytestmark = pytest.mark.skip(reason="the cluster's tests need Dask's distributed (Debian: python3-distributed)")


def local_cluster():
    return distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                    dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0", silence_logs=40)


@pytest.fixture(scope="module")
def client():
    with local_cluster() as cluster, distributed.Client(cluster, timeout=60) as c:
        yield c


def same_study(a, b):
    assert list(a.rows) == list(b.rows)
    for name in a.rows:
        x, y = a.rows[name], b.rows[name]
        assert x.dtype == y.dtype, name
        if x.dtype.kind == "f":
            # Bit for bit, NaN where the CSV field is empty.
            assert x.view(np.uint64).tolist() == y.view(np.uint64).tolist(), name
        else:
            assert x.tolist() == y.tolist(), name
    assert a.summary == b.summary


# The shipped vehicle a little changed, with a figure of its own dispersed.
VEHICLE = ascent.vehicle()
VEHICLE["core"]["thrust"] *= 1.01
VEHICLE["dispersions"] = {"upper.las": 0.02}

# The shipped vehicle in a jet of 60 m/s at 12 km.
WINDY = ascent.vehicle()
WINDY["wind"] = {"profile": [[0, 0], [8000, 20], [12000, 60], [16000, 20], [30000, 0]]}

STUDIES = [
    # (arguments, pieces)
    (dict(turn_time=3, maxa=8.544, runs=4000 if SANITIZED else 20000, seed=42), None),
    (dict(turn_time=3, maxa=8.544, runs=2000, seed=42), 1),
    (dict(turn_time=3, maxa=8.544, runs=997, seed=7, sigma={"drag": "40%", "upper.las": 0.05}), 13),
    # Runs abandoned and unsound, their reasons carried back.
    (dict(turn_time=3, maxa=8.544, runs=300, seed=3, sigma="all=30%", allow_overdraw=True), 300),
    (dict(turn_time=3, runs=200, seed=9, guidance="orbit", orbit="200x200",
          vehicle=VEHICLE), 3),
    # A wind dispersed: each run's q alpha carried back.
    (dict(turn_time=3, runs=60, seed=5, guidance="orbit", orbit="200x200", vehicle=WINDY, sigma="wind=30%"), 4),
]


@pytest.mark.parametrize("kwargs,pieces", STUDIES)
def test_a_study_on_the_cluster_is_the_study_without_it(scratch, client, kwargs, pieces):
    far = ascent.dispersions(**kwargs, client=client, pieces=pieces, csv="far.csv")
    near = ascent.dispersions(**kwargs, csv="near.csv")
    same_study(far, near)
    assert open("far.csv", "rb").read() == open("near.csv", "rb").read()


@pytest.mark.parametrize("pieces", [None, 1, 7])
def test_a_trade_on_the_cluster_is_the_trade_without_it(scratch, client, pieces):
    # Every figure: some give a reason, so that the order of the valid ones
    # and of the others is seen.
    far = ascent.trade(3, client=client, pieces=pieces, csv="far.csv")
    near = ascent.trade(3, csv="near.csv")
    same_study(far, near)
    assert open("far.csv", "rb").read() == open("near.csv", "rb").read()
    assert 0 < sum(far.rows["reason"] != "") < len(far.rows["reason"]) / 2


SWEEPS = [
    # (arguments, pieces): every verdict of the written law, the best in the middle.
    (dict(turn_time="1:6:0.1"), None),
    (dict(turn_time="1:6:0.1"), 51),
    (dict(turn_time=(1, 6, 0.25), min_cps_left=3000, target=210, tolerance=5), 7),
    (dict(turn_time=3.4), None),
    # Guided: no angle, NaN in its column; a vehicle mapping of its own.
    (dict(turn_time=(2, 5, 0.5), guidance="orbit", orbit="200x200", vehicle=VEHICLE), 3),
]


@pytest.mark.parametrize("kwargs,pieces", SWEEPS)
def test_a_sweep_on_the_cluster_is_the_sweep_without_it(scratch, client, kwargs, pieces):
    far = ascent.sweep(**kwargs, client=client, pieces=pieces, csv="far.csv")
    near = ascent.sweep(**kwargs, csv="near.csv")
    same_study(far, near)
    assert open("far.csv", "rb").read() == open("near.csv", "rb").read()


def test_a_sweep_on_the_cluster_writes_the_commands_csv(scratch, client):
    # Verdicts of every kind, the best neither first nor last.
    far = ascent.sweep("1:6:0.1", client=client, pieces=5, csv="far.csv")
    assert len(set(far.rows["verdict"])) >= 3 and 0 < far.rows["best"].argmax() < len(far.rows["best"]) - 1
    status, _, err = run("sweep", "--turn-time", "1:6:0.1", "--csv", "cli.csv", "--quiet")
    assert status == 0, err
    assert open("far.csv", "rb").read() == open("cli.csv", "rb").read()


def executing(client, workers=None):
    return sum(client.run(lambda dask_worker: dask_worker.state.executing_count, workers=workers).values())


class Killer:
    """Kills one of the client's workers once it flies a piece, from a
    thread of its own while the test's call waits for the study."""

    def __init__(self, client):
        self.address, self.pid = sorted(client.run(os.getpid).items())[0]
        self.in_flight = False
        self.thread = threading.Thread(target=self.kill, args=(client,))
        self.thread.start()

    def kill(self, client):
        self.in_flight = wait_until(lambda: executing(client, [self.address]) > 0)
        os.kill(self.pid, signal.SIGKILL)

    def killed_in_flight(self, client):
        self.thread.join()
        return self.in_flight and self.pid not in client.run(os.getpid).values()


def test_a_killed_worker_is_flown_again_and_changes_nothing(scratch):
    runs = 4000 if SANITIZED else 40000
    with local_cluster() as cluster, distributed.Client(cluster, timeout=60) as c:
        killer = Killer(c)
        far = ascent.dispersions(3, 8.544, runs=runs, seed=42, client=c)
        assert killer.killed_in_flight(c), "a worker was killed mid-study"
    same_study(far, ascent.dispersions(3, 8.544, runs=runs, seed=42))


# The longest a sweep can be, about two seconds on two worker processes
# (under the sanitizers half as many turn times, still many pieces).
LONG_SWEEP = dict(turn_time="1:5.99:0.01" if SANITIZED else "1:5.99:0.005", tolerance=1e-3)


def test_a_killed_worker_is_flown_again_and_changes_nothing_in_a_sweep(scratch):
    with local_cluster() as cluster, distributed.Client(cluster, timeout=60) as c:
        killer = Killer(c)
        far = ascent.sweep(**LONG_SWEEP, client=c, csv="far.csv")
        assert killer.killed_in_flight(c), "a worker was killed mid-sweep"
    same_study(far, ascent.sweep(**LONG_SWEEP, csv="near.csv"))
    assert open("far.csv", "rb").read() == open("near.csv", "rb").read()


def interrupted(when, study=None, **kwargs):
    """The study stopped by Ctrl-C once when() holds; how long it took to raise."""
    sent = []

    def interrupt():
        deadline = time.monotonic() + 120
        while not when() and time.monotonic() < deadline:
            time.sleep(0.01)
        sent.append(time.monotonic())
        _thread.interrupt_main()

    timer = threading.Thread(target=interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            (study or functools.partial(ascent.dispersions, 3, 8.544, seed=1))(**kwargs)
        return time.monotonic() - sent[0]
    finally:
        timer.join()


def test_ctrl_c_cancels_the_pieces_in_flight(scratch, client):
    with open("cut.csv", "wb") as f:
        f.write(b"what was there\n")
    # Once the first pieces are in the CSV.
    assert interrupted(lambda: rows_in("cut.csv") >= 2000, runs=400000, client=client, pieces=400, csv="cut.csv") < PROMPTLY
    # The CSV: its header and whole rows of the runs before the first piece missing.
    lines = open("cut.csv", "rb").read().split(b"\r\n")
    assert lines[-1] == b""
    rows = [int(line.split(b",")[0]) for line in lines[1:-1]]
    assert rows == list(range(len(rows))) and len(rows) % 1000 == 0 and 0 < len(rows) < 400000
    status, _, err = run("dispersions", "--summarize", "cut.csv")
    assert (status, err) == (1, f"ascent: {400000 - len(rows)} of the study's 400000 runs are missing from the files\r\n")

    # Two pieces of a minute each, once both fly: the workers stop them at once.
    assert interrupted(lambda: executing(client) == 2, runs=400000, client=client, pieces=2) < PROMPTLY
    deadline = time.monotonic() + 60
    while executing(client) > 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert executing(client) == 0
    # And the cluster flies the next study.
    same_study(ascent.dispersions(3, 8.544, runs=500, seed=2, client=client),
               ascent.dispersions(3, 8.544, runs=500, seed=2))


def test_ctrl_c_cancels_a_sweep_in_flight_and_keeps_its_csv(scratch, client):
    with open("cut.csv", "wb") as f:
        f.write(b"what was there\n")
    assert interrupted(lambda: executing(client) > 0, ascent.sweep, **LONG_SWEEP, client=client, csv="cut.csv") < PROMPTLY
    # Written whole or not at all: as it was, and no temporary beside it.
    assert open("cut.csv", "rb").read() == b"what was there\n"
    assert sorted(os.listdir()) == ["cut.csv", "s1.dat"]
    deadline = time.monotonic() + 60
    while executing(client) > 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert executing(client) == 0
    same_study(ascent.sweep("2:4:0.5", client=client), ascent.sweep("2:4:0.5"))


def test_a_worker_of_another_version_is_refused_before_any_run(scratch, client):
    with open("kept.csv", "wb") as f:
        f.write(b"what was there\n")
    address = sorted(client.scheduler_info()["workers"])[0]
    client.run(setattr, ascent, "__version__", "0.0.1", workers=[address])
    try:
        with pytest.raises(ascent.ClusterError) as e:
            ascent.dispersions(3, 8.544, runs=2000, seed=1, client=client, csv="kept.csv")
    finally:
        client.run(setattr, ascent, "__version__", ascent.__version__, workers=[address])
    assert str(e.value) == (f"worker {address} has ascent 0.0.1, this client {ascent.__version__}: "
                            "every worker needs the same version (1 of 2 differ)")
    assert open("kept.csv", "rb").read() == b"what was there\n"


def test_a_sweep_on_a_worker_of_another_version_is_refused_before_any_run(scratch, client):
    with open("kept.csv", "wb") as f:
        f.write(b"what was there\n")
    address = sorted(client.scheduler_info()["workers"])[1]
    client.run(setattr, ascent, "__version__", "0.0.2", workers=[address])
    try:
        with pytest.raises(ascent.ClusterError) as e:
            ascent.sweep("1:6:0.1", client=client, csv="kept.csv")
    finally:
        client.run(setattr, ascent, "__version__", ascent.__version__, workers=[address])
    assert str(e.value) == (f"worker {address} has ascent 0.0.2, this client {ascent.__version__}: "
                            "every worker needs the same version (1 of 2 differ)")
    assert open("kept.csv", "rb").read() == b"what was there\n"


def test_a_sweeps_arguments_are_checked_on_the_client_first(scratch, client):
    with open("vv.toml", "w") as f:
        f.write("[upper]\nlas = 9000\n")
    for kwargs, says in ((dict(pieces=52), "pieces: expected a whole number from 1 to the study's runs 51, got 52"),
                         (dict(target=-1), "target: must be from 0 to 1e6 km, got -1"),
                         (dict(guidance="xx"), "guidance: xx not in {maxa,orbit}")):
        with pytest.raises(ascent.UsageError) as e:
            ascent.sweep("1:6:0.1", client=client, **kwargs)
        assert str(e.value).startswith(says)
    with pytest.raises(ascent.UsageError) as e:
        ascent.sweep("1:6:0.1", pieces=4)
    assert str(e.value) == "pieces: needs client=, a cluster to fly them on"
    # The same errors as without a cluster, before any run.
    for kwargs in (dict(profile="missing.dat"), dict(turn_time="1:149:1"), dict(vehicle="vv.toml", csv="vv.toml")):
        kwargs = {"turn_time": "1:6:0.1", **kwargs}
        with pytest.raises(ascent.Error) as near:
            ascent.sweep(**kwargs)
        with pytest.raises(ascent.Error) as far:
            ascent.sweep(**kwargs, client=client)
        assert (type(far.value), str(far.value), far.value.status) == (type(near.value), str(near.value), near.value.status)
    assert open("vv.toml").read() == "[upper]\nlas = 9000\n"


def test_arguments_are_checked_on_the_client_first(scratch, client):
    for kwargs, says in ((dict(shard="0/2"), "shard: cannot be given with client="),
                         (dict(from_run=5), "from_run: cannot be given with client="),
                         (dict(pieces=0), "pieces: expected a whole number from 1 to the study's runs 100, got 0"),
                         (dict(sigma="gust=1%"), "sigma: unknown figure gust")):
        with pytest.raises(ascent.UsageError) as e:
            ascent.dispersions(3, 8.544, runs=100, seed=1, client=client, **kwargs)
        assert str(e.value).startswith(says)
    with pytest.raises(ascent.UsageError) as e:
        ascent.dispersions(3, 8.544, runs=100, seed=1, pieces=4)
    assert str(e.value) == "pieces: needs client=, a cluster to fly them on"
    # Raised on the client, or by the nominal flight on a worker: the same error.
    for kwargs in (dict(profile="missing.dat"), dict(vehicle={"core": {"thrust": 1.6e6}})):
        with pytest.raises(ascent.Error) as near:
            ascent.dispersions(3, 8.544, runs=100, seed=1, **kwargs)
        with pytest.raises(ascent.Error) as far:
            ascent.dispersions(3, 8.544, runs=100, seed=1, client=client, **kwargs)
        assert (type(far.value), str(far.value), far.value.status) == (type(near.value), str(near.value), near.value.status)


def shell(*args):
    p = subprocess.run([sys.executable, "-m", "ascent", *map(str, args)], capture_output=True, timeout=300, env=os.environ)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


STUDY_RUNS = 1000 if SANITIZED else 3000
STUDY = ["--turn-time", 3, "--maxa", 8.544, "--runs", STUDY_RUNS, "--seed", 42, "--sigma", "drag=20%", "upper.las=3%"]


def test_the_shell_form_writes_the_commands_csv_and_summary(scratch, client):
    address = client.scheduler.address
    for extra in ([], ["--json"]):
        status, out, err = shell("dispersions", *STUDY, *extra, "--csv", "far.csv", "--scheduler", address, "--pieces", 7)
        assert status == 0, err
        cli = run("dispersions", *STUDY, *extra, "--csv", "near.csv", "--quiet")
        assert (status, out) == cli[:2]
        assert open("far.csv", "rb").read() == open("near.csv", "rb").read()
    # Misuse names the option, a run-time error is the program's line.
    status, _, err = shell("dispersions", *STUDY, "--scheduler", address, "--pieces", 0)
    assert (status, err.splitlines()[0]) == (64, f"ascent: --pieces: expected a whole number from 1 to the study's runs {STUDY_RUNS}, got 0")
    status, _, err = shell("dispersions", *STUDY, "--scheduler", address, "--profile", "missing.dat")
    assert (status, err) == run("dispersions", *STUDY, "--profile", "missing.dat")[::2]
    status, _, err = shell("dispersions", *STUDY)
    assert status == 64 and "--scheduler" in err


def test_the_shell_form_takes_every_option_of_the_command_but_the_cutting(scratch, client):
    address = client.scheduler.address
    more = ["--exact", "--lanes", 2, "--spacecraft", 139000, "--min-perigee", 120, "--allow-overdraw"]
    status, out, err = shell("dispersions", *STUDY, *more, "--csv", "far.csv", "--scheduler", address)
    assert status == 0, err
    assert (status, out) == run("dispersions", *STUDY, *more, "--csv", "near.csv")[:2]
    assert open("far.csv", "rb").read() == open("near.csv", "rb").read()
    # Each value refused in the command's words, before any connection.
    for option, bad in (("--runs", "x"), ("--lanes", 9), ("--spacecraft", -1), ("--sigma", "drag=1"), ("--guidance", "pid")):
        given = ["--turn-time", 3, "--maxa", 8.544, "--seed", 1] + (["--runs", 10] if option != "--runs" else []) + [option, bad]
        status, _, err = shell("dispersions", *given, "--scheduler", address)
        cli_status, _, cli_err = run("dispersions", *given)
        assert (status, err.splitlines()[0]) == (64, cli_err.splitlines()[0]) and cli_status == 64, option
        assert err.splitlines()[1].startswith("Usage: python3 -m ascent dispersions")


# Addresses that no scheduler can have, told without connecting.
NO_SCHEDULER = ["garbage", "", "inproc://x", "foo://host:8786", "tcp://host:99999", "tcp://:8786"]


@pytest.mark.parametrize("address", NO_SCHEDULER)
def test_an_address_that_is_no_schedulers_is_misuse(scratch, address):
    says = f"expected the address of a scheduler, SCHEME://HOST:PORT (tcp://HOST:8786), got {address or 'an empty one'}"
    status, out, err = shell("dispersions", *STUDY, "--scheduler", address)
    assert (status, out, err.splitlines()[0]) == (64, b"", "ascent: --scheduler: " + says)
    assert len(err.splitlines()) == 2
    with pytest.raises(ascent.UsageError) as e:
        ascent.dispersions(3, 8.544, runs=10, seed=1, client=address)
    assert str(e.value) == "client: " + says


def test_client_is_a_client_or_a_schedulers_address(scratch, client):
    address = client.scheduler.address
    same_study(ascent.dispersions(3, 8.544, runs=1000, seed=3, client=address), ascent.dispersions(3, 8.544, runs=1000, seed=3))
    same_study(ascent.sweep("2:4:0.5", client=address), ascent.sweep("2:4:0.5"))
    assert repr(ascent.payload(3, guidance="orbit", orbit="200x200", runs=20, seed=1, client=address)) == \
        repr(ascent.payload(3, guidance="orbit", orbit="200x200", runs=20, seed=1))
    for function, kwargs in (("dispersions", dict(turn_time=3, maxa=8.544, runs=10, seed=1)), ("sweep", dict(turn_time=3)),
                             ("trade", dict(turn_time=3)), ("payload", dict(turn_time=3))):
        with pytest.raises(TypeError) as e:
            getattr(ascent, function)(**kwargs, client=8786)
        assert str(e.value) == f"{function}() argument 'client': expected a distributed.Client or a scheduler's address, got 8786"
    with pytest.raises(ascent.UsageError) as e:
        ascent.trade(3, payload=True, client=client)
    assert str(e.value) == "payload: is traded on this process alone: call trade without client="


PAYLOADS = [
    # (arguments, pieces)
    # The nearest-rank figure is lowered once by its check over every run.
    (dict(turn_time=3, guidance="orbit", orbit="200x200", runs=200, seed=4), 1),
    (dict(turn_time=3, guidance="orbit", orbit="200x200", runs=200, seed=4), 7),
    # Fewer runs than the confidence asks deliver anything: no figure, no check.
    (dict(turn_time=3, guidance="orbit", orbit="200x200", runs=300, seed=11, sigma="all=3%", jobs=2), 5),
    # A fixed vehicle of its own, its file's dispersions with it.
    (dict(turn_time=3, guidance="orbit", orbit="200x200", runs=150, seed=2, vehicle=dict(VEHICLE, spacecraft={"mass": 140000}),
          confidence="90%"), 4),
    # The written law, its angle solved at each mass; some runs deliver nothing.
    (dict(turn_time=3, runs=30, seed=5, confidence="50%"), 30),
    # Every turn time's nominal search on the client, its runs on the cluster.
    (dict(turn_time="best", guidance="orbit", orbit="200x200", runs=20, seed=1), 3),
    # No runs: the nominal search alone.
    (dict(turn_time=3, guidance="orbit", orbit="200x200"), None),
]


@pytest.mark.parametrize("kwargs,pieces", PAYLOADS)
def test_a_payload_on_the_cluster_is_the_payload_without_it(scratch, client, kwargs, pieces):
    far = ascent.payload(**kwargs, client=client, pieces=pieces)
    near = ascent.payload(**kwargs)
    # Every key, its value to the bit (None where the figure is none).
    assert list(far) == list(near) and repr(far) == repr(near)


def test_a_killed_worker_leaves_the_payload_unchanged(scratch):
    kwargs = dict(turn_time=3, guidance="orbit", orbit="200x200", runs=300 if SANITIZED else 3000, seed=4)
    with local_cluster() as cluster, distributed.Client(cluster, timeout=60) as c:
        killer = Killer(c)
        far = ascent.payload(**kwargs, client=c, pieces=40)
        assert killer.killed_in_flight(c), "a worker was killed mid-study"
    assert repr(far) == repr(ascent.payload(**kwargs))


def test_ctrl_c_stops_a_payload_on_the_cluster(scratch, client):
    # Two pieces of minutes each, once they fly.
    study = functools.partial(ascent.payload, 3, guidance="orbit", orbit="200x200")
    assert interrupted(lambda: executing(client) > 0, study, runs=200000, seed=1, client=client, pieces=2) < PROMPTLY
    deadline = time.monotonic() + 60
    while executing(client) > 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert executing(client) == 0
    kwargs = dict(turn_time=3, guidance="orbit", orbit="200x200", runs=50, seed=2)
    assert repr(ascent.payload(**kwargs, client=client)) == repr(ascent.payload(**kwargs))


def test_a_payload_is_refused_by_a_worker_of_another_version_and_checked_on_the_client(scratch, client):
    address = sorted(client.scheduler_info()["workers"])[0]
    client.run(setattr, ascent, "__version__", "0.0.1", workers=[address])
    try:
        with pytest.raises(ascent.ClusterError) as e:
            ascent.payload(3, guidance="orbit", orbit="200x200", runs=200, seed=1, client=client)
    finally:
        client.run(setattr, ascent, "__version__", ascent.__version__, workers=[address])
    assert str(e.value) == (f"worker {address} has ascent 0.0.1, this client {ascent.__version__}: "
                            "every worker needs the same version (1 of 2 differ)")
    for kwargs, says in ((dict(runs=100, pieces=0), "pieces: expected a whole number from 1 to the study's runs 100, got 0"),
                         (dict(runs=100, pieces=101), "pieces: expected a whole number from 1 to the study's runs 100, got 101"),
                         (dict(pieces=2), "pieces: needs runs=, a study to cut"),
                         (dict(runs=100, confidence="2sigmas"), "confidence: expected a share"),
                         (dict(runs=100, sigma="gust=1%"), "sigma: unknown figure gust")):
        with pytest.raises(ascent.UsageError) as e:
            ascent.payload(3, guidance="orbit", orbit="200x200", seed=1, client=client, **kwargs)
        assert str(e.value).startswith(says)
    with pytest.raises(ascent.UsageError) as e:
        ascent.payload(3, guidance="orbit", orbit="200x200", runs=100, pieces=4)
    assert str(e.value) == "pieces: needs client=, a cluster to fly them on"
    # A vehicle too weak to lift off delivers nothing: no error, so a figure the file refuses.
    for kwargs in (dict(profile="missing.dat"), dict(vehicle={"core": {"thrust": -1.6e6}})):
        with pytest.raises(ascent.Error) as near:
            ascent.payload(3, guidance="orbit", orbit="200x200", runs=100, seed=1, **kwargs)
        with pytest.raises(ascent.Error) as far:
            ascent.payload(3, guidance="orbit", orbit="200x200", runs=100, seed=1, client=client, **kwargs)
        assert (type(far.value), str(far.value), far.value.status) == (type(near.value), str(near.value), near.value.status)


def test_the_payload_gatherer_takes_each_run_once_in_any_order(scratch):
    # Without a cluster: the pieces as workers would send them.
    from ascent._cluster import pieces_of

    plan = ascent._payload_plan(3, guidance="orbit", orbit="200x200", runs=40, seed=4, confidence="90%")
    gather = ascent._PayloadGather(plan)
    largest = gather.start(3.0)
    pieces = pieces_of(40, 3)
    flown = [ascent._fly_payload_piece(largest, first, end) for first, end in pieces]
    for piece in reversed(flown):
        gather.add(piece)
    with pytest.raises(ValueError):
        gather.add(flown[1])
    check = gather.check()
    assert check is not None
    checked = ascent._check_payload_piece(check, *pieces[0])
    gather.add(checked)
    with pytest.raises(ValueError):
        gather.add(checked)
    with pytest.raises(ValueError):
        gather.check()  # runs of the check still missing
