/*
 * Defines the module's error classes and named tuples as Python source, run once by add_classes(),
 * and lets C++ code fetch them by name through module_attr(). Writing them in Python gives real
 * classes with docstrings and multiple inheritance, so a UsageError can be caught as an Error or
 * as a ValueError. The source imports collections under a private name and deletes it at the end,
 * so that it does not stay in the module's namespace.
 */
#include "classes.hpp"

#include <pybind11/eval.h>

namespace ascent::python {

namespace {

// The classes beside the functions, as Python has them.
const char* const python_classes = R"(
import collections as _collections

class Error(Exception):
    """A run-time error of the program: str(e) is its line, "Runtime error
    N: description", and e.status the number N, the exit status of the
    command for the same arguments."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status

    def __reduce__(self):
        # Whole across processes: a worker's error is raised on the client.
        return type(self), (str(self), self.status)


class UsageError(Error, ValueError):
    """An argument the command line would refuse, status 64; the message
    names the keyword."""


Flight = _collections.namedtuple("Flight", ["record", "trajectory"])
Flight.__doc__ = """What fly gives: record, the result record of fly --json as a dict;
trajectory, a dict of the columns of fly --csv as NumPy arrays, a row
per table row."""

Sweep = _collections.namedtuple("Sweep", ["rows", "summary"])
Sweep.__doc__ = """What sweep gives: rows, the columns of sweep --csv as NumPy arrays,
a row per turn time; summary, the object of sweep --json as a dict."""

Study = _collections.namedtuple("Study", ["rows", "summary"])
Study.__doc__ = """What dispersions gives: rows, the columns of dispersions --csv as
NumPy arrays, a row per run in run order; summary, the object of
dispersions --json as a dict."""

Trade = _collections.namedtuple("Trade", ["rows", "summary"])
Trade.__doc__ = """What trade gives: rows, the columns of trade --csv as NumPy arrays,
a row per figure; summary, the object of trade --json as a dict."""

class ClusterError(RuntimeError):
    """A study given client= that the cluster cannot fly: a worker whose
    ascent differs in version from the client's, or none at all."""


Sizing = _collections.namedtuple("Sizing", ["summary", "vehicle"])
Sizing.__doc__ = """What size gives: summary, the object of size --json as a dict;
vehicle, the resized vehicle as a mapping like ascent.vehicle(), which
vehicle= takes."""

del _collections
)";

}  // namespace

// The module's own dictionary serves as globals, so the names land in the module and the classes
// take its __name__ as their __module__, which pickle uses to find them again.
void add_classes(py::module_& m) { py::exec(python_classes, m.attr("__dict__")); }

py::object module_attr(const char* name) {
    // Finds the module by the name "ascent", so it has to be in sys.modules by the time this is
    // called.
    const py::object m = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("ascent").ptr()));
    if (!m) throw py::error_already_set();
    return m.attr(name);
}

}  // namespace ascent::python
