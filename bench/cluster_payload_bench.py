"""A payload study on a local Dask cluster timed beside the same call
without one, paired.

    PYTHONPATH=build/python /usr/bin/python3 bench/cluster_payload_bench.py [WORKERS [TRIES [RUNS]]]

A LocalCluster of WORKERS worker processes of one thread (default every
core; loopback only); each try runs, in an order that alternates,
ascent.payload(3, guidance="orbit", orbit="200x200", runs=RUNS, seed=42)
on WORKERS threads and the same call with client=c, and checks that they
give the same result. Defaults: 3 tries, 10^4 runs. Gives the wall time
and the CPU time of every process (this one with the scheduler in it, and
the workers'), and the cluster's ratios to the call without it."""

import os
import resource
import sys
import time

import ascent
import distributed

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def main():
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else os.cpu_count() or 1
    tries = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10**4
    study = dict(turn_time=3, guidance="orbit", orbit="200x200", runs=runs, seed=42)
    here = "127.0.0.1:0"
    os.chdir(os.path.join(SOURCE, "data"))  # s1.dat
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1", dashboard_address=here,
                                  worker_dashboard_address=here, silence_logs=40) as cluster, \
            distributed.Client(cluster) as c:
        c.wait_for_workers(workers)

        def measured(f):
            before = sum(c.run(cpu).values()) + cpu()
            start = time.monotonic()
            result = f()
            wall = time.monotonic() - start
            return wall, sum(c.run(cpu).values()) + cpu() - before, result

        def local():
            return ascent.payload(**study, jobs=workers)

        def client():
            return ascent.payload(**study, client=c)

        print(f"{runs} runs: {workers} threads, a cluster of {workers} worker processes", flush=True)
        for t in range(tries):
            order = [local, client] if t % 2 == 0 else [client, local]
            r = {f.__name__: measured(f) for f in order}
            (nw, nc, near), (fw, fc, far) = r["local"], r["client"]
            assert far == near, (far, near)
            print(f"try {t}: wall: {nw:.2f} s, client= {fw:.2f} s ({fw / nw:.3f}x); CPU: {nc:.1f} s, client= {fc:.1f} s "
                  f"({fc / nc:.3f}x); load {os.getloadavg()[0]:.1f}", flush=True)


if __name__ == "__main__":
    main()
