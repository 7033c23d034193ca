#pragma once
// The program frame: set-up, the run loop and closing, as one call that a
// test can make in-process with its own input, console and files.

#include <memory>

#include "frame/files.hpp"
#include "frame/text_in.hpp"
#include "frame/text_out.hpp"
#include "state/flight_state.hpp"

namespace ascent {

// Runs the whole program; returns its exit status. A run-time error is
// reported on `err` as "Runtime error N: description".
int run_program(std::unique_ptr<Source> input, std::unique_ptr<Sink> console, Sink& err, Files& files);

}  // namespace ascent
