"""A study on a local Dask cluster timed beside the command, paired.

    PYTHONPATH=build/python /usr/bin/python3 bench/cluster_bench.py [TRIES [RUNS [PIECES]]]

A LocalCluster of as many worker processes of one thread as the machine
has cores (loopback only); each try runs, in an order that alternates,
`ascent dispersions --turn-time 3 --maxa 8.544 --runs RUNS --seed 42
--jobs CORES`, the same study by `python3 -m ascent dispersions
--scheduler` and by ascent.dispersions(..., client=c), which also builds
the arrays. Defaults: 3 tries, 10^6 runs, the module's own pieces. Gives
the wall time and the CPU time of every process (the command's, the
workers', the client's with the scheduler in it), and their ratios to the
command's: on a machine shared with other work the CPU time moves less."""

import os
import resource
import subprocess
import sys
import time

import ascent
import distributed

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.environ.get("ASCENT_BUILD_DIR", os.path.join(SOURCE, "build"))


def cpu(who):
    r = resource.getrusage(who)
    return r.ru_utime + r.ru_stime


def worker_cpu():
    return cpu(resource.RUSAGE_SELF)


def main():
    tries = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10**6
    pieces = int(sys.argv[3]) if len(sys.argv) > 3 else None
    cores = os.cpu_count() or 1
    study = ["--turn-time", "3", "--maxa", "8.544", "--runs", str(runs), "--seed", "42"]
    here = "127.0.0.1:0"
    # The module where this process found it, whatever the folder.
    os.environ["PYTHONPATH"] = os.path.dirname(os.path.dirname(os.path.abspath(ascent.__file__)))
    os.chdir(os.path.join(SOURCE, "data"))  # s1.dat
    with distributed.LocalCluster(n_workers=cores, threads_per_worker=1, host="127.0.0.1", dashboard_address=here,
                                  worker_dashboard_address=here, silence_logs=40) as cluster, \
            distributed.Client(cluster) as c:
        c.wait_for_workers(cores)

        def measured(f):
            before = sum(c.run(worker_cpu).values()) + cpu(resource.RUSAGE_SELF) + cpu(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            f()
            wall = time.monotonic() - start
            after = sum(c.run(worker_cpu).values()) + cpu(resource.RUSAGE_SELF) + cpu(resource.RUSAGE_CHILDREN)
            return wall, after - before

        def command():
            subprocess.run([os.path.join(BUILD, "ascent"), "dispersions", *study, "--jobs", str(cores), "--quiet"],
                           check=True, stdout=subprocess.DEVNULL)

        def shell():
            subprocess.run([sys.executable, "-m", "ascent", "dispersions", *study, "--scheduler", c.scheduler.address,
                            *(["--pieces", str(pieces)] if pieces else [])], check=True, stdout=subprocess.DEVNULL)

        def client():
            ascent.dispersions(3, 8.544, runs, 42, client=c, pieces=pieces)

        print(f"{runs} runs, {cores} cores: the command on {cores} jobs, a cluster of {cores} worker processes", flush=True)
        for t in range(tries):
            order = [command, shell, client] if t % 2 == 0 else [client, shell, command]
            r = {f.__name__: measured(f) for f in order}
            (cw, cc), (sw, sc), (lw, lc) = r["command"], r["shell"], r["client"]
            print(f"try {t}: wall: command {cw:.2f} s, shell form {sw:.2f} s ({sw / cw:.3f}x), client= {lw:.2f} s "
                  f"({lw / cw:.3f}x); CPU: command {cc:.1f} s, shell form {sc:.1f} s ({sc / cc:.3f}x), client= {lc:.1f} s "
                  f"({lc / cc:.3f}x); load {os.getloadavg()[0]:.1f}", flush=True)


if __name__ == "__main__":
    main()
