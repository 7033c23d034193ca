#pragma once
// Running the program in-process or as a process, on text input.

#include <string>

#include "frame/files.hpp"

namespace ascent::testing {

struct Outcome {
    int status = 0;
    std::string console;  // standard output
    std::string error;    // standard error
};

// Runs the whole program in-process on `input` with the files in `files`.
Outcome run_in_process(const std::string& input, MemoryFiles& files);

// Runs the built program in `dir` with `input` on standard input.
Outcome run_binary(const std::string& dir, const std::string& input, int timeout_seconds = 30);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// A fresh empty folder for one test.
std::string scratch_dir(const std::string& name);
// A small thrust profile that flies a whole mission: records 1 s apart.
std::string fixture_profile();

}  // namespace ascent::testing
