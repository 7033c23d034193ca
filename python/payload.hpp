// payload: the largest spacecraft the vehicle delivers, at a confidence of
// dispersed runs.
#pragma once

#include <memory>

#include "call.hpp"

namespace ascent::python {

py::object payload(const py::args& args, const py::kwargs& kwargs);

using PayloadCall = Call<PayloadOptions>;

// A payload study's keywords read and checked, and its vehicle with the
// file's sigmas first.
std::unique_ptr<PayloadCall> payload_call(Arguments& a);

// The turn time whose profile the payload reads, as the command reads it.
double payload_profile_turn_time(const PayloadOptions& o);

}  // namespace ascent::python
