"""Studies on a Dask cluster: a study cut into pieces of contiguous runs,
each flown on a worker by the module itself, gathered in run order on the
client, where the summary is made as the call without a cluster makes it.

A kind of study plugs in with three functions of the compiled module: a
plan of plain values (the arguments read, the files with it), a piece
flown from the plan (runs [first, end)), and a gatherer that takes the
pieces in any order and gives the result."""

import contextlib
import uuid

import ascent


def scheduler_fault(address):
    """Empty when `address` is a scheduler's, SCHEME://HOST:PORT, else why
    not: what can be told of it without connecting."""
    from distributed.comm.addressing import get_address_host_port

    try:
        host, port = get_address_host_port(address)
    except (ValueError, TypeError):
        host, port = "", 0
    if host and 0 < port < 65536:
        return ""
    return "expected the address of a scheduler, SCHEME://HOST:PORT (tcp://HOST:8786), got " + (address or "an empty one")


def connect(address):
    """A client of the scheduler at `address`, a well-formed one; a
    scheduler that cannot be reached is a ClusterError."""
    import distributed

    try:
        return distributed.Client(address, timeout=30)
    except Exception as e:  # refused, timed out, or a scheme this machine cannot speak
        raise ascent.ClusterError(f"cannot reach the scheduler {address}: {e}") from e


def _check_client(client, function):
    """client= is a distributed.Client or a scheduler's address, checked
    with the other arguments, before any connection."""
    import distributed

    if isinstance(client, str):
        if why := scheduler_fault(client):
            raise ascent.UsageError(f"client: {why}", 64)
    elif not isinstance(client, distributed.Client):
        raise TypeError(f"{function}() argument 'client': expected a distributed.Client or a scheduler's address, got {client!r}")


@contextlib.contextmanager
def _client(client):
    """The client of a call: the one given, or one of the scheduler at the
    address given, for the call alone."""
    if not isinstance(client, str):
        yield client
        return
    with connect(client) as c:
        yield c


def _version():
    """This process's ascent, as a worker reports it."""
    return ascent.__version__


def _check_workers(client, version):
    """Refuses the cluster before any run unless every worker has this ascent."""
    try:
        found = client.run(_version)
    except Exception as e:  # a worker that cannot import the module at all
        raise ascent.ClusterError(f"a worker cannot run ascent: {type(e).__name__}: {e}") from e
    if not found:
        raise ascent.ClusterError("the cluster has no workers")
    other = {address: v for address, v in sorted(found.items()) if v != version}
    if other:
        address, v = next(iter(other.items()))
        raise ascent.ClusterError(
            f"worker {address} has ascent {v}, this client {version}: every worker needs the same version "
            f"({len(other)} of {len(found)} differ)")


def _cancelled():
    """Whether the scheduler has given up the task running on this thread
    (cancelled, or its client gone): asked while the piece flies."""
    try:
        from distributed import get_worker
        from distributed.worker import thread_state

        worker, key = get_worker(), thread_state.key
    except Exception:
        return None
    tasks = worker.state.tasks if hasattr(worker, "state") else worker.tasks

    def asked():
        task = tasks.get(key)
        return task is None or task.state in ("cancelled", "released", "forgotten")

    return asked


def _fly(fly_piece, plan, first, end):
    """A worker's task: runs [first, end) of the plan by the module's
    function of that name. None when cancelled."""
    if ascent.__version__ != plan["version"]:
        raise ascent.ClusterError(f"this worker has ascent {ascent.__version__}, the client {plan['version']}")
    try:
        return getattr(ascent, fly_piece)(plan, first, end, _cancelled())
    except KeyboardInterrupt:
        return None


def pieces_of(runs, count):
    """[first, end) of `count` pieces of contiguous runs, in run order, their
    sizes differing by one at most."""
    size, extra = divmod(runs, count)
    bounds = [0]
    for i in range(count):
        bounds.append(bounds[-1] + size + (i < extra))
    return list(zip(bounds, bounds[1:]))


def _piece_count(client, runs, pieces, least):
    if pieces is None:
        # Many pieces a thread, so that the last ones to land, those of a
        # busy core or of a lost worker hold the study up little (a third
        # of a second each in a study of a million runs on 15 cores), and
        # none so small that its round trip shows.
        threads = sum(client.nthreads().values()) or 1
        return max(1, min(64 * threads, runs // least))
    if isinstance(pieces, bool) or not isinstance(pieces, int) or not 1 <= pieces <= runs:
        raise ascent.UsageError(f"pieces: expected a whole number from 1 to the study's runs {runs}, got {pieces!r}", 64)
    return pieces


def run_study(client, kind, plan, fly_piece, make_gather, pieces=None):
    """Flies the plan's study on the client's cluster and returns the
    gatherer, made by make_gather(plan) once the workers are known to fit
    and filled with the pieces flown by the module's function `fly_piece`.
    Ctrl-C cancels the pieces in flight and raises KeyboardInterrupt; a
    failed piece raises its error. The gatherer is closed in every case
    (its CSV then holds the runs before the first piece that did not come)."""
    import distributed

    _check_workers(client, plan["version"])
    count = _piece_count(client, plan["runs"], pieces, plan.get("least_piece", 256))
    gather = make_gather(plan)
    try:
        bounds = pieces_of(plan["runs"], count)
        token = uuid.uuid4().hex
        # The plan goes with each task, not scattered: a worker that dies
        # takes its data with it, and a task is flown again from its arguments.
        futures = [client.submit(_fly, fly_piece, plan, first, end, key=f"ascent-{kind}-{token}-{i}", pure=False)
                   for i, (first, end) in enumerate(bounds)]
        try:
            for future in distributed.as_completed(futures):
                piece = future.result()
                future.release()
                if piece is None:
                    raise ascent.ClusterError("a piece of the study was cancelled on its worker")
                gather.add(piece)
        except BaseException:
            # Released, not cancelled: the scheduler then forgets the pieces
            # on its own and their workers stop them, without this thread
            # waiting for it (a cancel waits up to a second for the reply).
            for future in futures:
                future.release()
            raise
    finally:
        gather.close()
    return gather


def dispersions(*args, client, pieces=None, **kwargs):
    """ascent.dispersions(..., client=c): see its documentation."""
    _check_client(client, "dispersions")
    plan = ascent._study_plan(*args, **kwargs)
    with _client(client) as c:
        return run_study(c, "dispersions", plan, "_fly_piece", ascent._StudyGather, pieces).study()


def trade(*args, client, pieces=None, **kwargs):
    """ascent.trade(..., client=c): the figures cut into pieces."""
    _check_client(client, "trade")
    plan = ascent._trade_plan(*args, **kwargs)
    with _client(client) as c:
        return run_study(c, "trade", plan, "_fly_trade_piece", ascent._TradeGather, pieces).study()


def payload(*args, client, pieces=None, **kwargs):
    """ascent.payload(..., client=c): each pass over the runs cut into pieces,
    the nominal search of each turn time on the client."""
    _check_client(client, "payload")
    plan = ascent._payload_plan(*args, **kwargs)
    if pieces is not None and plan["runs"] == 0:
        raise ascent.UsageError("pieces: needs runs=, a study to cut", 64)
    with _client(client) as c:
        _check_workers(c, plan["version"])
        gather = ascent._PayloadGather(plan)
        for turn_time in plan["turn_times"]:
            largest = gather.start(turn_time)
            if largest is not None:
                run_study(c, "payload", largest, "_fly_payload_piece", lambda _: gather, pieces)
                while (check := gather.check()) is not None:
                    run_study(c, "payload-check", check, "_check_payload_piece", lambda _: gather, pieces)
            gather.finish()
        return gather.result()


def sweep(*args, client, pieces=None, **kwargs):
    """ascent.sweep(..., client=c): the turn times cut into pieces."""
    _check_client(client, "sweep")
    plan = ascent._sweep_plan(*args, **kwargs)
    with _client(client) as c:
        return run_study(c, "sweep", plan, "_fly_sweep_piece", ascent._SweepGather, pieces).study()
