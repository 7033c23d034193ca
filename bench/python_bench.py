"""The Python module's calls timed beside what they run without Python.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [fly|study]...

fly: ascent.fly(3, 8.4, tli=True) per call, beside BM_FlyHost of
build/bench/ascent_bench, in turn, five times each. study:
ascent.dispersions(3, 8.544, runs=100000, seed=42) beside the command
with the same arguments, in turn, five times each. Medians."""

import os
import statistics
import subprocess
import sys
import time
import timeit

import ascent

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.environ.get("ASCENT_BUILD_DIR", os.path.join(SOURCE, "build"))
PROFILE = os.path.join(SOURCE, "data", "s1.dat")


def bench_ms(name):
    out = subprocess.run([os.path.join(BUILD, "bench", "ascent_bench"), "--benchmark_filter=^%s$" % name,
                          "--benchmark_format=csv", "--benchmark_min_time=1"], capture_output=True, text=True).stdout
    row = out.strip().splitlines()[-1].split(",")
    return float(row[2]) / 1e6 if row[4] == "ns" else float(row[2])  # real_time in its unit


def fly():
    call = lambda: ascent.fly(3, 8.4, tli=True, profile=PROFILE)
    call()
    python, native = [], []
    for _ in range(5):
        native.append(bench_ms("BM_FlyHost"))
        n = 500
        python.append(timeit.timeit(call, number=n) / n * 1000)
    p, c = statistics.median(python), statistics.median(native)
    print("fly: Python %.3f ms, BM_FlyHost %.3f ms, Python / C++ %.3f" % (p, c, p / c))
    print("  Python", " ".join("%.3f" % x for x in python))
    print("  C++   ", " ".join("%.3f" % x for x in native))


def study():
    command = [os.path.join(BUILD, "ascent"), "dispersions", "--turn-time", "3", "--maxa", "8.544", "--runs", "100000",
               "--seed", "42", "--profile", PROFILE]
    python, native = [], []
    for _ in range(5):
        t = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        native.append(time.monotonic() - t)
        t = time.monotonic()
        ascent.dispersions(3, 8.544, runs=100000, seed=42, profile=PROFILE)
        python.append(time.monotonic() - t)
    p, c = statistics.median(python), statistics.median(native)
    print("dispersions, 100000 runs: Python %.3f s, command %.3f s, Python / command %.3f" % (p, c, p / c))
    print("  Python ", " ".join("%.3f" % x for x in python))
    print("  command", " ".join("%.3f" % x for x in native))


for what in sys.argv[1:] or ["fly", "study"]:
    {"fly": fly, "study": study}[what]()
