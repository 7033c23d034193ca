#pragma once
// What the commands share: a progress line, the message of a file left as
// it was, and the turn time checked against the profile.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "io/text_out.hpp"

namespace ascent {

// "ascent COMMAND: NAME is not written: WHY." on standard error: the file a
// command that failed leaves as it was.
void not_written(Sink& err, const std::string& command, const std::string& name, const std::string& why);

// The turn ends T + 2 s after the pitch-over: a profile that ends before
// that cannot fly it on `v`, which is said as misuse of `command`'s
// --turn-time before anything is flown.
void check_turn_time(const ThrustProfile& profile, const Vehicle& v, double turn_time_s, const std::string& command);

// The profile a command flies, read before anything is written: its turn
// time checked against it, and a profile that burns more than the load of
// `v`'s boosters refused unless `allow_overdraw`.
ThrustProfile read_flown_profile(Files& files, const std::string& name, double turn_time_s, const Vehicle& v,
                                 bool allow_overdraw, const std::string& command);

// "\r<what>: <done> of <total> <items>, <rate>/s, <time> left" on standard
// error, redrawn in place at most five times a second, when it is a terminal
// and not quiet; empty otherwise. Called from one thread.
std::function<void(std::size_t, std::size_t)> progress_line(CommandIo& io, const std::string& what,
                                                            const std::string& items);

}  // namespace ascent
