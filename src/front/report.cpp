/*
 * Helpers for commands that report on standard output: an optional CSV file beside the report, a
 * check of the turn time against the thrust profile, and a progress line on standard error.
 */
#include "front/report.hpp"

#include <charconv>

#include "front/session.hpp"
#include "io/failure.hpp"

namespace ascent {

void ReportOutputs::open_csv(Files& files, const std::string& name, const std::string& profile) {
    if (name.empty()) return;
    // Must come before create, which would already have emptied a file of the program's own. With
    // an empty name csv stays null, so users test the pointer.
    refuse_own_file(files, name, profile);
    csv = std::make_unique<TextOut>(files.create(name));
}

void ReportOutputs::flush_quietly() noexcept {
    if (csv) csv->flush_quietly();
    out.flush_quietly();
}

void check_turn_time(const ThrustProfile& profile, double turn_time_s, const std::string& command) {
    const double end = profile.end_time();
    // The turn must end more than 2 s before the last record: with a profile ending at 130 s,
    // 127.9 passes and 128 is refused. An end of 0 skips the check.
    if (end == 0 || turn_time_s + 2 < end) return;
    auto shortest = [](double x) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
    };
    throw Misuse{command, "--turn-time " + shortest(turn_time_s) + ": the turn would end after the thrust profile " +
                              profile.name() + ", whose last record is at " + shortest(end) + " s"};
}

std::function<void(std::size_t, std::size_t)> progress_line(CommandIo& io, const std::string& what,
                                                            const std::string& items) {
    if (!io.err_is_terminal) return {};
    // The result holds io by reference and must not outlive it. percent is kept between calls: of
    // 1000 runs the first nine draw nothing and the tenth writes 1 percent's line. The last call
    // always writes and ends the line. total divides, so it must not be 0.
    return [&io, what, items, percent = std::size_t(0)](std::size_t done, std::size_t total) mutable {
        // A line a percent, so that a fast study does not write a line a run.
        if (done < total && done * 100 / total == percent) return;
        percent = done * 100 / total;
        const std::string line = "\r" + what + ": " + std::to_string(done) + " of " + std::to_string(total) + " " + items;
        io.err.write(line.data(), line.size());
        if (done == total) io.err.write("\n", 1);
    };
}

}  // namespace ascent
