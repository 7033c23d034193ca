#pragma once
// The three ways a run or the program stops early. Each is thrown where the
// trouble is seen and caught in one place: IoError and Interrupted by the
// program frame, RunAbandoned by the run loop.

#include <stdexcept>
#include <string>
#include <string_view>

namespace ascent {

// Run-time I/O error numbers reported on standard error and used as the
// exit status.
enum IoCode : int {
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    read_past_end = 100,
    disk_write_error = 101,
    invalid_numeric_format = 106,
    heap_overflow = 203,  // not an I/O error, but reported the same way
};

class IoError : public std::runtime_error {
public:
    // `for_commands`, when given, is how the commands word what the
    // dialogue has always described as `description`.
    IoError(int code, const std::string& description, std::string for_commands = {})
        : std::runtime_error(description), code_(code), for_commands_(std::move(for_commands)) {}
    int code() const { return code_; }
    std::string for_commands() const { return for_commands_.empty() ? what() : for_commands_; }

private:
    int code_;
    std::string for_commands_;
};

// Data that cannot be used (106): the dialogue calls every such fault a
// numeric format, the commands say what is wrong with the data.
IoError data_error(const std::string& detail);

// `text` with every byte a terminal would not print as a character written
// \xNN: control bytes, and bytes that are not UTF-8 or are a C1 control in
// it. A file name of raw bytes cannot then rewrite the user's terminal.
std::string printable(std::string_view text);

// SIGINT, SIGTERM or SIGHUP arrived; `status` is the exit status to end with.
struct Interrupted {
    int status;
};

// A command asked for something it cannot do (64): `message` names the
// option, `command` is the one given, empty for none.
struct Misuse {
    std::string command;
    std::string message;
};

// A run that cannot go on (a burn that never ends, a state gone non-finite):
// `line` is printed on the output and the run loop asks for the next turn.
class RunAbandoned : public std::runtime_error {
public:
    explicit RunAbandoned(const std::string& line) : std::runtime_error(line) {}
};

// Describes errno for the report, naming the file.
IoError io_error_from_errno(int err, const std::string& name, bool writing);

}  // namespace ascent
