// dispersions: a study of dispersed runs, or the files of one merged.
#pragma once

#include <memory>

#include "call.hpp"

namespace ascent::python {

py::object dispersions(const py::args& args, const py::kwargs& kwargs);

using StudyCall = Call<DispersionOptions>;

// A study's keywords read and checked, and its vehicle with the file's
// sigmas first.
std::unique_ptr<StudyCall> study_call(Arguments& a);

// The rows of the runs present in `runs` and their summary, as
// the command makes it of the same runs.
py::object study_result(const StudyRuns& runs, const StudyCall& call);

}  // namespace ascent::python
