"""What the module's tests share: the program beside the module, a scratch
folder with the shipped profile, and the CSV the program writes as columns."""

import csv
import io
import math
import os
import shutil
import subprocess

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
