/*
 * Gives commands their shared messages, profile checks and progress display. read_flown_profile
 * reads the profile, then checks the turn time, then the overdraw, and the first of these to throw
 * ends it. progress_line returns a closure that keeps its own redraw state and writes through io,
 * so io must outlive it.
 */
#include "app/report.hpp"

#include <chrono>
#include <cstdio>

#include "app/overdraw.hpp"
#include "formats/session.hpp"
#include "io/failure.hpp"
#include "io/shortest.hpp"
#include "phases/phases.hpp"

namespace ascent {

void not_written(Sink& err, const std::string& command, const std::string& name, const std::string& why) {
    const std::string line = "ascent " + command + ": " + printable(name) + " is not written: " + why + ".\r\n";
    err.write(line.data(), line.size());
}

void check_turn_time(const ThrustProfile& profile, const Vehicle& v, double turn_time_s, const std::string& command) {
    const double end = profile.end_time();
    // A profile whose end time is 0 sets no limit on the turn.
    if (end == 0) return;
    // The turn starts at the pitch-over, some seconds after liftoff: only
    // flying the rise finds when.
    if (turn_time_s + 2 < end && turn_fits_profile(profile, v, turn_time_s)) return;
    // Reached when either test fails. With a last record at 150 s, a turn time of 148 s fails the
    // sum alone, as 150 is not below 150, and the rise is not tried.
    throw Misuse{command, "--turn-time " + shortest(turn_time_s) + ": the turn would end after the thrust profile " +
                              profile.name() + ", whose last record is at " + shortest(end) + " s"};
}

ThrustProfile read_flown_profile(Files& files, const std::string& name, double turn_time_s, const Vehicle& v,
                                 bool allow_overdraw, const std::string& command) {
    ThrustProfile profile = ThrustProfile::read(files, name);
    check_turn_time(profile, v, turn_time_s, command);
    refuse_overdraw(profile, v, allow_overdraw);
    return profile;
}

namespace {

// 0:42, 12:05, 3:07:59.
std::string clock_time(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 becomes 1:00 and not 0:60. Expects a
    // value that is not negative.
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[48];
    // 11279 s gives 3 hours, 187 % 60 = 7 minutes and 59 seconds: 3:07:59.
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

}  // namespace

std::function<void(std::size_t, std::size_t)> progress_line(CommandIo& io, const std::string& what,
                                                            const std::string& items) {
    // An empty std::function throws when called, so the caller must test it first.
    if (!io.err_is_terminal || io.quiet) return {};
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    // The state is held by value: a copy of the function would keep its own last and ended.
    return [&io, what, items, start, last = clock::time_point(), ended = false](std::size_t done, std::size_t total) mutable {
        if (ended) return;
        // The call with done equal to total is drawn however soon it comes, so the closing line is
        // not lost to the interval.
        const clock::time_point now = clock::now();
        // Five redraws a second are enough to read, and cost nothing.
        if (done < total && now - last < std::chrono::milliseconds(200)) return;
        last = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        std::string line = "\r" + what + ": " + std::to_string(done) + " of " + std::to_string(total) + " " + items;
        // Guards both divisions: no rate is shown until something is done. 50 of 200 after 10 s is
        // 5/s, and the 150 left take 0:30.
        if (done > 0 && elapsed > 0) {
            const double rate = static_cast<double>(done) / elapsed;
            char text[64];
            std::snprintf(text, sizeof text, ", %.0f/s", rate);
            line += text;
            line += done < total ? ", " + clock_time(static_cast<double>(total - done) / rate) + " left"
                                 : ", " + clock_time(elapsed) + " in all";
        }
        // Erases what a longer line before left on the right.
        line += "\x1b[K";
        if (done == total) {
            line += "\n";
            ended = true;
        }
        io.err.write(line.data(), line.size());
    };
}

}  // namespace ascent
