// The module's classes beside its functions: its errors and the named
// tuples its functions give.
#pragma once

#include "engine.hpp"

namespace ascent::python {

// Defines them in the module's namespace, as Python code.
void add_classes(py::module_& m);

// One of them, from sys.modules: a lookup, not an import.
py::object module_attr(const char* name);

}  // namespace ascent::python
