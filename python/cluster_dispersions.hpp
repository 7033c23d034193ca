// A dispersion study on a cluster: its runs cut into pieces of contiguous
// ones, each flown on a worker and put in the slots of one study.
#pragma once

#include <cstdint>

#include "engine.hpp"

namespace ascent::python {

// The plan of a study: everything a worker needs, files included, so that
// it reads nothing of its own.
py::dict study_plan(const py::args& args, const py::kwargs& kwargs);

// Flies runs [first, end) of the plan's study on this process: a worker's
// share. `stop` is asked as the runs fly; true abandons the piece.
py::tuple fly_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop);

// The client's side, ascent._StudyGather: the slots of the whole study,
// filled piece by piece in any order.
void add_study_gather(py::module_& m);

}  // namespace ascent::python
