/*
 * Builds each error text whole, then writes it in one call, swallowing an IoError so the exit
 * status survives.
 */
#include "app/failure_path.hpp"

namespace ascent {

void report_runtime_error(Sink& err, const IoError& e, Wording wording) {
    const std::string line = "Runtime error " + std::to_string(e.code()) + ": " +
                             printable(wording == Wording::dialogue ? e.what() : e.for_commands()) + "\r\n";
    // Runs inside with_failure_path's handlers, where a throw would escape before the status is
    // returned.
    try {
        err.write(line.data(), line.size());
    } catch (...) {
    }
}

int report_misuse(Sink& err, const std::string& command, const std::string& message) {
    // Command "fly" ends in "see ascent fly --help", an empty one in "see ascent --help".
    const std::string line = "ascent: " + printable(message) + "\nUsage: ascent " + (command.empty() ? "[COMMAND]" : command) +
                             " [OPTIONS]; see ascent " + (command.empty() ? "" : command + " ") + "--help\n";
    try {
        err.write(line.data(), line.size());
    } catch (const IoError&) {
    }
    return 64;
}

}  // namespace ascent
