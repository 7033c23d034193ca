/*
 * Solves for the angle that reaches the target average at a given turn time, or, when an orbit is
 * asked for, hands a first such angle to solve_orbit as its start. solve chooses the path by
 * o.orbit and fills the matching part of SolveAnswer. solve_answer_json then goes by whether the
 * orbit part is filled.
 */
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

#include "analysis/solve.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "app/failure_path.hpp"
#include "app/report.hpp"
#include "state/vehicle.hpp"
#include "formats/result_json.hpp"
#include "io/failure.hpp"
#include "io/shortest.hpp"

namespace ascent {

SolveResult solve_checked(QuietRun& runner, const SolveGoal& goal) {
    SolveResult r = solve_maxa(runner, goal);
    if (r.converged) {
        // The answer as printed must fly to the same average: check it.
        char text[32];
        // Without a precision, to_chars writes the shortest digits that from_chars reads back as
        // the same double.
        char* end = std::to_chars(text, text + sizeof text, r.maxa_deg).ptr;
        double printed = 0;
        std::from_chars(text, end, printed);
        const MissionResult check = runner.fly({goal.turn_time_s, printed, false});
        // Compared exactly, without a tolerance: a difference in the last bit of the average is
        // enough to withdraw the convergence. The angle and the best run stay in the result.
        if (!(check.flown_to_end() && check.average_km == r.best.average_km)) {
            r.converged = false;
            r.verdict = "not reproduced";
        }
    }
    return r;
}

namespace {

// solve --orbit: from the angle that reaches the average at the turn time given.
OrbitSolve orbit_solve(const SolveOptions& o, CommandIo& io) {
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "solve");
    QuietRun runner(profile, *io.vehicle);
    OrbitSolve s;
    OrbitSolveGoal& g = s.goal;
    g.target = *o.orbit;
    g.turn_time_s = o.turn_time_s;
    g.min_perigee_km = o.min_perigee_km;
    SolveGoal first = solve_goal(o);
    // The first solve knows only an average altitude: a 180 by 200 km target starts from 190 km.
    first.target_km = (g.target.perigee_km + g.target.apogee_km) / 2;
    // No perigee is too low for the start, which only supplies an angle; the real minimum is in g.
    first.min_perigee_km = -HUGE_VAL;
    const SolveResult start = solve_maxa(runner, first);
    // A start that did not converge still serves if its best run flew to the end. Otherwise g
    // keeps its default angle.
    if (start.best.flown_to_end()) g.maxa_deg = start.maxa_deg;
    s.start_runs = static_cast<int>(start.iterations.size());
    s.r = solve_orbit(profile, *io.vehicle, g);
    return s;
}

nlohmann::ordered_json orbit_solve_json(const OrbitSolve& s) {
    nlohmann::ordered_json j;
    j["target"] = {{"perigee_km", json_number(s.goal.target.perigee_km)}, {"apogee_km", json_number(s.goal.target.apogee_km)}};
    j["converged"] = s.r.converged;
    j["verdict"] = s.r.verdict;
    j["turn_time_s"] = json_number(s.r.turn_time_s);
    j["maxa_deg"] = json_number(s.r.maxa_deg);
    // Counts the starting solve too: 6 iterations there and 20 runs here are told as 26.
    j["runs"] = s.r.runs + s.start_runs;
    j["result"] = result_json(s.r.best);
    return j;
}

}  // namespace

SolveAnswer solve(const SolveOptions& o, CommandIo& io) {
    SolveAnswer a;
    if (o.orbit) {
        a.orbit = orbit_solve(o, io);
        return a;
    }
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "solve");
    QuietRun runner(profile, *io.vehicle);
    a.maxa = solve_checked(runner, solve_goal(o));
    return a;
}

nlohmann::ordered_json solve_answer_json(const SolveAnswer& a, const SolveOptions& o) {
    return a.orbit ? orbit_solve_json(*a.orbit) : solve_json(a.maxa, o.turn_time_s);
}

}  // namespace ascent
