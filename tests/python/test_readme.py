"""The README's Python session and the cluster's in docs/cluster.md are what
the module gives today, its every function says what it does, and cmake
--install puts the module where the interpreter finds it."""

import doctest
import os
import subprocess
import sys

import pytest

import ascent
from conftest import SOURCE_DIR


def session():
    """The session of the README's section "From Python", from its $ line on."""
    text = open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8").read()
    section = text[text.index("## From Python\n") :]
    section = section[: section.index("\n## ", 1)]
    lines = section.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("    $ PYTHONPATH=../build/python /usr/bin/python3"))
    block = []
    for line in lines[start + 1 :]:
        if not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block) + "\n"


def test_the_readme_session_is_the_modules(scratch):
    text = session()
    assert text.count(">>> ") > 20 and "ascent.sweep(" in text and "savefig" in text
    test = doctest.DocTestParser().get_doctest(text, {}, "README", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=lambda s: sys.stdout.write(s))
    assert runner.failures == 0
    assert os.path.getsize("python.png") > 10000


def test_the_readme_cluster_session_is_the_modules(scratch):
    pytest.importorskip("distributed", reason="the cluster session needs Dask's distributed (Debian: python3-distributed)")
    text = open(os.path.join(SOURCE_DIR, "docs", "cluster.md"), encoding="utf-8").read()
    lines = text.splitlines()
    start = lines.index("    >>> import ascent, distributed")
    block = []
    for line in lines[start:]:
        if not line.startswith("    "):
            break
        block.append(line[4:])
    test = doctest.DocTestParser().get_doctest("\n".join(block) + "\n", {}, "README", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=lambda s: sys.stdout.write(s))
    assert runner.failures == 0 and runner.tries >= 7


def test_every_function_and_class_has_its_words():
    for name in ("fly", "solve", "sweep", "dispersions", "vehicle"):
        doc = getattr(ascent, name).__doc__
        assert doc.startswith(name + "(") and len(doc.splitlines()) > 5, name
    for name in ("Flight", "Sweep", "Study", "Error", "UsageError", "ClusterError"):
        assert len(getattr(ascent, name).__doc__) > 40, name
    assert ascent.__doc__.startswith("The ascent simulator's engine")
    version = subprocess.run([os.environ.get("ASCENT_BINARY", ""), "--version"], capture_output=True, text=True).stdout
    assert version == "ascent " + ascent.__version__ + "\n"


def test_install_puts_the_module_where_the_interpreter_looks(tmp_path):
    build = os.environ.get("ASCENT_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
    cmake = os.environ.get("ASCENT_CMAKE", "cmake")
    # The prefix is the interpreter's user base here, as ~/.local is.
    env = dict(os.environ, PYTHONUSERBASE=str(tmp_path))
    env.pop("PYTHONPATH", None)
    subprocess.run([cmake, "--install", build, "--prefix", str(tmp_path)], env=env, check=True, capture_output=True)
    found = subprocess.run([sys.executable, "-c", "import ascent, ascent._cluster, ascent.__main__; print(ascent.__file__, ascent.__version__)"], env=env,
                           capture_output=True, text=True, cwd=str(tmp_path))
    assert found.returncode == 0, found.stderr
    where, version = found.stdout.split()
    assert where.startswith(str(tmp_path / "lib" / ("python%d.%d" % sys.version_info[:2]) / "site-packages"))
    assert version == ascent.__version__
