#pragma once
// Running the program in-process or as a process, on text input.

#include <string>

#include <memory>

#include "frame/files.hpp"
#include "frame/text_out.hpp"
#include "state/flight_state.hpp"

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
// The tests' own thrust profile: records 1 s apart to 130 s. A turn of
// 1.5 s with a maximum angle of attack of 12 degrees reaches a 200 km orbit.
std::string fixture_profile();

// A flight state with its output captured, atmosphere ready.
struct Rig {
    explicit Rig(bool to_file = false);
    std::string text();            // the table and messages so far
    std::string data_file(int i);  // speed, height, accel, dynpres
    void clear();

    FlightState s;
    std::shared_ptr<std::string> out_text = std::make_shared<std::string>();
    std::unique_ptr<TextOut> out;
    std::shared_ptr<std::string> data_text[4];
    std::unique_ptr<TextOut> data[4];
};

}  // namespace ascent::testing
