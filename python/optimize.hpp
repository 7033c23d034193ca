// optimize: the largest payload over the ascent's free figures.
#pragma once

#include "call.hpp"

namespace ascent::python {

#ifdef ASCENT_HAVE_NLOPT
py::object optimize(const py::args& args, const py::kwargs& kwargs);
const Keywords<OptimizeOptions>& optimize_keywords();
#endif

}  // namespace ascent::python
