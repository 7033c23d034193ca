#pragma once
// The dialogue program: set-up, the run loop and closing, as one call that
// a test can make in-process with its own input, console and files.

#include <memory>
#include <string>

#include "io/charset.hpp"
#include "io/files.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// Runs the whole dialogue; returns its exit status. A run-time error is
// reported on `err` as "Runtime error N: description". `vehicle_file`, the
// file `vehicle` was read from, is refused as the output file.
int run_program(std::unique_ptr<Source> input, std::unique_ptr<Sink> console, Sink& err, Files& files,
                const std::string& profile = "s1.dat", Charsets charsets = {},
                const Vehicle& vehicle = nominal_vehicle, const std::string& vehicle_file = {});

}  // namespace ascent
