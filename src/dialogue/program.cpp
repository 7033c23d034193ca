/*
 * Runs the console dialogue from set-up to closing. run_program reads the thrust profile, points
 * one FlightState at the shared atmosphere, profile and vehicle, asks for the output file and
 * writes the header. run_loop then flies a mission for each accepted turn time, reusing that
 * state, until a negative answer ends it.
 */
#include "dialogue/program.hpp"

#include "app/failure_path.hpp"
#include "app/overdraw.hpp"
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
            // Repeating a turn time carries the maxa search on. The previous time starts at 0,
            // which no accepted time equals, so the first run starts a new search.
            if (s.turn_time != turn_time_prev) dialogue.restart_search();
            turn_time_prev = s.turn_time;
            fly_mission(s, dialogue);
        } else if (s.turn_time >= 0) {
            // Answers from 0 up to but not including 1 land here, 0.5 for example, and the
            // question is asked again.
            text.line("Error! Turn time must be greater than one second.");
        } else {
            return;
        }
    }
}

}  // namespace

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
        // The profile is local to this block while s outlives it, so s must not be flown after the
        // block ends.
        s->profile = &profile;
        s->vehicle = &vehicle;
        s->max_driver_steps = driver_steps_for(vehicle);
        session.attach();
        s->reports = &session.text();
        session.open(dialogue.ask_line("Enter output filename (return is standard output): "));
        session.attach();
        // Set after open, because the filename answer settles where the output goes.
        s->track_maxima = session.to_file();
        session.write_header();
        run_loop(*s, dialogue, session.text());
        session.close();
        return 0;
    }, Wording::dialogue);
}

}  // namespace ascent
