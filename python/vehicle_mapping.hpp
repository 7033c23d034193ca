// A vehicle as a Python mapping of its file's tables, and back.
#pragma once

#include <string>

#include "engine.hpp"

namespace ascent::python {

// The vehicle a command flies: the shipped one (None), a vehicle file, or
// a mapping of the figures it changes, read as such a file.
void vehicle_arg(const py::object& value, Files& files, VehicleFile& vehicle);

// The file vehicle= names, never an output; empty for a mapping or None.
std::string vehicle_path(const py::object& value);

// {table: {key: value}} with the file's names and units, the drag curve as
// drag["segments"] and the file's [dispersions] when it has one.
py::dict vehicle_mapping(const VehicleFile& f);

}  // namespace ascent::python
