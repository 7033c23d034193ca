#include "dialogue/program.hpp"

#include "environment/atmosphere.hpp"
#include "environment/thrust_profile.hpp"
#include "dialogue/dialogue.hpp"
#include "formats/session.hpp"
#include "io/failure.hpp"
#include "io/signals.hpp"
#include "phases/mission.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

void run_loop(FlightState& s, Dialogue& dialogue, DialogueText& text) {
    double turn_time_prev = 0;  // [s]
    for (;;) {
        s.turn_time = dialogue.ask_real(turn_time_prompt);
        echo_answer(s, turn_time_prompt, s.turn_time);
        if (s.turn_time >= 1) {
            if (s.turn_time != turn_time_prev) dialogue.restart_search();
            turn_time_prev = s.turn_time;
            fly_mission(s, dialogue);
        } else if (s.turn_time >= 0) {
            text.line("Error! Turn time must be greater than one second.");
        } else {
            return;
        }
    }
}

}  // namespace

void report_runtime_error(Sink& err, const IoError& e, Wording wording) {
    const std::string line = "Runtime error " + std::to_string(e.code()) + ": " +
                             printable(wording == Wording::dialogue ? e.what() : e.for_commands()) + "\r\n";
    try {
        err.write(line.data(), line.size());
    } catch (...) {
    }
}

int report_misuse(Sink& err, const std::string& command, const std::string& message) {
    const std::string line = "ascent: " + printable(message) + "\nUsage: ascent " + (command.empty() ? "[COMMAND]" : command) +
                             " [OPTIONS]; see ascent " + (command.empty() ? "" : command + " ") + "--help\n";
    try {
        err.write(line.data(), line.size());
    } catch (const IoError&) {
    }
    return 64;
}

std::string overdraw_problem(const ThrustProfile& profile, const Vehicle& v) {
    const double burnt = booster_propellant_burnt(profile, v);
    if (!(burnt > v.booster_load)) return "";
    auto text = std::make_shared<std::string>(profile.name() + ": one booster burns ");
    TextOut line(std::make_unique<StringSink>(text));
    line.real(burnt, 1, 0)
        .text(" kg before the separation at ")
        .shortest(v.t_separation)
        .text(" s, more than its load of ")
        .real(v.booster_load, 1, 0)
        .text(" kg");
    line.close();
    return *text;
}

void refuse_overdraw(const ThrustProfile& profile, const Vehicle& v, bool allow) {
    if (allow) return;
    const std::string problem = overdraw_problem(profile, v);
    if (!problem.empty()) throw IoError(invalid_numeric_format, problem + " (--allow-overdraw flies it)");
}

int run_program(std::unique_ptr<Source> input, std::unique_ptr<Sink> console, Sink& err, Files& files,
                const std::string& profile_name, Charsets charsets, const Vehicle& vehicle, const std::string& vehicle_file) {
    TextIn in(std::move(input));
    // Large enough that the console is written when a prompt needs it.
    TextOut con(std::move(console));
    Session session(files, con, profile_name, charsets, vehicle_file);
    Dialogue dialogue(in, con, &session.text());
    auto s = std::make_unique<FlightState>();
    return with_failure_path(err, [&] { session.flush_quietly(); }, [&] {
        // Read before the first question, so that a missing profile is
        // reported at once; every run flies the same records.
        const ThrustProfile profile = ThrustProfile::read(files, profile_name);
        if (const std::string problem = overdraw_problem(profile, vehicle); !problem.empty()) {
            const std::string line = "Warning! " + problem + ".\r\n";
            err.write(line.data(), line.size());
        }
        s->air = &standard_atmosphere();
        s->profile = &profile;
        s->vehicle = &vehicle;
        s->max_driver_steps = driver_steps_for(vehicle);
        session.attach();
        s->reports = &session.text();
        session.open(dialogue.ask_line("Enter output filename (return is standard output): "));
        session.attach();
        s->track_maxima = session.to_file();
        session.write_header();
        run_loop(*s, dialogue, session.text());
        session.close();
        return 0;
    }, Wording::dialogue);
}

}  // namespace ascent
