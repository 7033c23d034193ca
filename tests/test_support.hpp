#pragma once
// Running the program in-process or as a process, on text input.

#include <string>

#include <memory>
#include <optional>
#include <vector>

#include "io/files.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "environment/thrust_profile.hpp"
#include "front/dialogue.hpp"
#include "phases/mission.hpp"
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
// Runs it with the command line `args`.
Outcome run_command(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                    int timeout_seconds = 30);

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
    // Gives the dialogue its answers and the flight the tests' own thrust
    // profile, or `profile` when given.
    void answers(const std::string& text, const std::string& profile = "");
    // Flies one run on the answers.
    MissionResult fly();
    std::string text();            // the table and messages so far
    std::string data_file(int i);  // speed, height, accel, dynpres
    void clear();

    FlightState s;
    std::shared_ptr<std::string> out_text = std::make_shared<std::string>();
    std::unique_ptr<TextOut> out;
    std::shared_ptr<std::string> con_text = std::make_shared<std::string>();
    std::unique_ptr<TextOut> con;  // the prompts
    std::shared_ptr<std::string> data_text[4];
    std::unique_ptr<TextOut> data[4];
    MemoryFiles files;
    std::unique_ptr<TextIn> in;
    std::optional<ThrustProfile> profile;
    std::unique_ptr<Dialogue> dialogue;
};

// Lines of a text, CR LF ends removed.
std::vector<std::string> lines_of(const std::string& text);
// A table row as the step prints it: 77 characters with the decimal points
// of its real columns in place.
bool is_table_row(const std::string& line);

}  // namespace ascent::testing
