"""What the module's tests share: the program beside the module, a scratch
folder with the shipped profile, and the CSV the program writes as columns."""

import csv
import io
import math
import os
import shutil
import subprocess
import time

import pytest

SOURCE_DIR = os.environ.get("ASCENT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("ASCENT_BINARY", os.path.join(SOURCE_DIR, "build", "ascent"))
PROFILE = os.path.join(SOURCE_DIR, "data", "s1.dat")


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """A working folder holding s1.dat, as the commands expect."""
    shutil.copy(PROFILE, tmp_path / "s1.dat")
    monkeypatch.chdir(tmp_path)
    return tmp_path


def run(*args, cwd=None):
    """The program with these arguments: (status, stdout bytes, stderr text)."""
    p = subprocess.run([BINARY, *map(str, args)], cwd=cwd, capture_output=True, timeout=300)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def csv_columns(path):
    """A CSV file of the program as (header, rows of text fields)."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(io.StringIO(f.read())))
    return rows[0], rows[1:]


def same_column(array, fields):
    """Whether an array holds the CSV's fields: numbers to the bit (an empty
    field is NaN), texts as written (str or object arrays), true/false as booleans."""
    assert len(array) == len(fields)
    kind = array.dtype.kind
    for value, field in zip(array.tolist(), fields):
        if kind in "UO":
            ok = value == field
        elif kind == "b":
            ok = value == (field == "true")
        elif field == "":
            ok = math.isnan(value)
        elif kind in "iu":
            ok = value == int(field)
        else:
            ok = value == float(field)
        if not ok:
            return False
    return True


# Whether the module and the program run under the sanitizers, many times
# slower: the cluster's studies are then smaller, the same cases.
SANITIZED = os.environ.get("ASCENT_SANITIZED") == "1"


def wait_until(seen, timeout=120):
    """Polls until seen() holds; False after `timeout` seconds. What a test
    waits for before it signals or kills is a state it can see (a row
    written, a piece in flight), never a span of time, which a busy machine
    stretches."""
    deadline = time.monotonic() + timeout
    while not seen():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def rows_in(name):
    """Whole rows of a CSV the program writes, its header not counted; -1 while it is missing."""
    try:
        with open(name, "rb") as f:
            return f.read().count(b"\r\n") - 1
    except FileNotFoundError:
        return -1


def cpu_seconds(pid):
    """The CPU time a process has taken, in seconds, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
