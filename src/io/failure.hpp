#pragma once
// The three ways a run or the program stops early. Each is thrown where the
// trouble is seen and caught in one place: IoError and Interrupted by the
// program frame, RunAbandoned by the run loop.

#include <stdexcept>
#include <string>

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
    IoError(int code, const std::string& description)
        : std::runtime_error(description), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// SIGINT or SIGTERM arrived; `status` is the exit status to end with.
struct Interrupted {
    int status;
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
