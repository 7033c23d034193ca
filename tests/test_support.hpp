#pragma once
// Running the program in-process or as a process, on text input.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/files.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "environment/thrust_profile.hpp"
#include "dialogue/dialogue.hpp"
#include "integrator/helm.hpp"
#include "phases/mission.hpp"
#include "state/flight_state.hpp"

namespace ascent::testing {

struct Outcome {
    int status = 0;       // exit status, or 1000 + the signal that killed it
    std::string console;  // standard output
    std::string error;    // standard error
    long peak_kb = 0;     // largest resident set of the process (a run_binary child)
};

// Runs the whole program in-process on `input` with the files in `files`.
Outcome run_in_process(const std::string& input, MemoryFiles& files);

// Runs the built program in `dir` with `input` on standard input and
// `args` on its command line.
Outcome run_binary(const std::string& dir, const std::string& input, int timeout_seconds = 30,
                   const std::vector<std::string>& args = {});

// Starts the built program in `dir`, standard input from `stdin_path` (a
// file, FIFO or device), standard output and error to dir/.stdout and
// dir/.stderr (or to `stderr_fd`), no other descriptor open;
// `max_open_files` > 0 lowers the limit on descriptors.
pid_t start_binary(const std::string& dir, const std::string& stdin_path, int max_open_files = 0,
                   const std::vector<std::string>& args = {}, int stderr_fd = -1);

// A pseudo-terminal for a program's standard error, where a study draws its
// progress line: the test reads what it shows.
struct Terminal {
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int writer = -1;         // the program's end; closed here once it runs
    void close_writer();
    const std::string& shown();  // all it has shown so far
    // The count of the last progress line `what: N of M ...`; -1 before the first.
    long progress(const std::string& what);

private:
    int reader = -1;
    std::string text;
};
// Waits for a started program; past the time limit kills it and throws.
Outcome finish_binary(pid_t pid, const std::string& dir, int timeout_seconds = 30);
// Waits until the program catches SIGINT and SIGTERM and, with `asleep`,
// until it also sleeps in a blocking call. False after `timeout_ms`.
bool wait_until_listening(pid_t pid, bool asleep, int timeout_ms = 10000);

// Polls until `seen` holds, false after `timeout_ms`: what a test waits for
// before it signals a running program is a state it can see (a row
// written, input read), never a span of time, which a busy machine stretches.
bool wait_for(const std::function<bool()>& seen, int timeout_ms = 60000);
// Whole lines (each ended by '\n') of the file; 0 while it is missing.
std::size_t lines_in(const std::string& path);
// Bytes the process has read so far, by any read (/proc/PID/io's rchar); -1 once it is gone.
long long bytes_read(pid_t pid);

// Whether the tests and the program run under AddressSanitizer, whose
// runtime takes memory and descriptors of its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

// The most memory the program may take whatever its input: 16 MB, or under
// the sanitizers 16 MB over what a session of no run takes.
long peak_limit_kb();

// A process that writes `head` to `path` (opening it blocks on a FIFO
// until there is a reader), then `body` `times` times (0: until the reader
// goes away), then `tail`. stop_writer ends it.
pid_t start_writer(const std::string& path, const std::string& head, const std::string& body, long times = 0,
                   const std::string& tail = "");
void stop_writer(pid_t pid);

// Where the program's standard output goes.
enum class Stdout { file, pipe, terminal };

struct Invocation {
    explicit Invocation(std::vector<std::string> args_ = {}, std::vector<std::string> env_ = {},
                        Stdout out_ = Stdout::file, int timeout = 30)
        : args(std::move(args_)), env(std::move(env_)), out(out_), timeout_seconds(timeout) {}
    std::vector<std::string> args;  // after the program name
    std::vector<std::string> env;   // NAME=value set or replaced; NAME= alone removes NAME
    Stdout out;
    int timeout_seconds;
    long max_file_bytes = 0;  // > 0: the limit on the size of a file written (ulimit -f)
};

// The same with arguments, environment and a pipe or a pseudo-terminal
// (in raw mode, so that the bytes arrive as written) on standard output.
Outcome run_binary(const std::string& dir, const std::string& input, const Invocation& how);
// The same as run_binary, with the command line first.
Outcome run_command(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                    int timeout_seconds = 30);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// A fresh empty folder for one test.
std::string scratch_dir(const std::string& name);
// The tests' own thrust profile: records 1 s apart to 130 s. A turn of
// 1.5 s with a maximum angle of attack of 12 degrees reaches a 200 km orbit.
std::string fixture_profile();
// A fresh folder for one test with `profile` as its s1.dat.
std::string mission_dir(const std::string& name, const std::string& profile = fixture_profile());
// The fields of a CSV line that holds no quotes.
std::vector<std::string> csv_fields(const std::string& line);
// A number as the program writes it at full precision; anything else fails the test.
double full_number(const std::string& text);
// The profile shipped with the program in data/.
std::string shipped_profile();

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
    DialogueText text_reports;  // the run's subscriber, writing into the strings below
    Helm helm;  // of the steps a test flies outside a mission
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
