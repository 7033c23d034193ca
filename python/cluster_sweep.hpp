// A sweep on a cluster: its turn times cut into pieces of contiguous ones,
// each turn time solved on a worker as the sweep without a cluster solves it.
#pragma once

#include <cstddef>

#include "engine.hpp"

namespace ascent::python {

py::dict sweep_plan(const py::args& args, const py::kwargs& kwargs);

// Turn times [first, end) of the plan solved on this process: for each, its
// index, the figures of its CSV row and its object of the sweep's JSON (as
// MessagePack: every number to the bit).
py::list fly_sweep_piece(const py::dict& plan, std::size_t first, std::size_t end, const py::object& stop);

// The client's side, ascent._SweepGather: each turn time's row in its slot,
// the CSV and the result made once all are in.
void add_sweep_gather(py::module_& m);

}  // namespace ascent::python
