// fly, solve and sweep: one run, one turn time's angle solved, and a range
// of turn times solved.
#pragma once

#include <memory>

#include "call.hpp"

namespace ascent::python {

py::object fly(const py::args& args, const py::kwargs& kwargs);
py::object solve(const py::args& args, const py::kwargs& kwargs);
py::object sweep(const py::args& args, const py::kwargs& kwargs);

using SweepCall = Call<SweepOptions>;

// A sweep's keywords read and checked, and its vehicle.
std::unique_ptr<SweepCall> sweep_call(Arguments& a);

// Sweep(rows, summary) of the sweep's rows and its JSON.
py::object sweep_result(const SweepResult& r, const nlohmann::ordered_json& summary);

}  // namespace ascent::python
