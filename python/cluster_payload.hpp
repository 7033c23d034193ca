// A payload study on a cluster: the nominal search of each turn time on
// the client, and each pass over the runs (every run's own largest, then
// each check of the figure at the confidence) cut into pieces of
// contiguous runs on the workers.
#pragma once

#include <cstdint>

#include "engine.hpp"

namespace ascent::python {

py::dict payload_plan(const py::args& args, const py::kwargs& kwargs);

// Runs [first, end) of the plan's pass at plan["pass_turn_time_s"]: each
// run's own largest payload from plan["guess_kg"]. (first, payloads as
// doubles, flights as 32-bit integers.)
py::tuple fly_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop);

// Runs [first, end) flown with plan["promised_kg"]: a byte a run, 1 when it
// delivers it. (first, those bytes.)
py::tuple check_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop);

// The client's side, ascent._PayloadGather: each turn time's passes
// gathered piece by piece in any order.
void add_payload_gather(py::module_& m);

}  // namespace ascent::python
