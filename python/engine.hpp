// What every part of the module builds on: the front end's host, the one
// view of the engine and the commands a front end is given, and pybind11.
#pragma once

#include <pybind11/pybind11.h>

#include "app/library.hpp"

namespace py = pybind11;
