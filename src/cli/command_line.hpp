#pragma once
// The program's command line: the commands beside the dialogue, their
// options, help and version, and the dialogue with options.

#include "io/files.hpp"
#include "io/text_out.hpp"

namespace ascent {

// Returns the exit status; misuse is 64 with a line naming the option.
int run_command_line(int argc, char** argv, Files& files, Sink& err);

}  // namespace ascent
