#pragma once
// The maximum angle of attack that reaches a target average altitude at one
// turn time: a bracketing search on whole runs, never leaving (0°, 90°).

#include <cmath>
#include <string>
#include <vector>

#include "analysis/quiet_run.hpp"

namespace ascent {

struct SolveGoal {
    double turn_time_s = 0;
    double target_km = 200;
    double tolerance_m = 1;
    double first_maxa_deg = 10;  // the first guess
    // A converged run with a lower perigee is not in orbit: no answer. The
    // sweep judges the perigee itself, so it leaves this at -inf.
    double min_perigee_km = -HUGE_VAL;
    int max_runs = 40;
};

struct SolveResult {
    bool converged = false;
    // Why not, when not: "unreachable", "no convergence", "not in orbit"
    // (the target's average reached with a perigee below the minimum),
    // "escaping", "CPS overdrawn" or "limit broken" (the run's verdict says
    // which and by how much).
    std::string verdict;
    double maxa_deg = 0;  // the answer, or the angle of the closest average
    MissionResult best;   // the run at maxa_deg
    std::vector<MissionResult> iterations;  // every run, in the order flown
};

SolveResult solve_maxa(QuietRun& runner, const SolveGoal& goal);

}  // namespace ascent

namespace ascent {

// The written law to a perigee and an apogee: turn time and angle solved
// together by Newton's method on both, the slopes by forward differences.
struct OrbitSolveGoal {
    double turn_time_s = 3;  // the first guess
    double maxa_deg = 10;    // the first guess
    OrbitTarget target{200, 200};
    double tolerance_km = 0.1;  // on perigee and on apogee
    double min_perigee_km = 100;
    int max_iterations = 30;
};

struct OrbitSolveResult {
    bool converged = false;
    std::string verdict;  // "converged", "no convergence", or "unreachable" (a run no step can mend)
    double turn_time_s = 0, maxa_deg = 0;
    MissionResult best;    // the run at the answer
    int runs = 0;
};

OrbitSolveResult solve_orbit(const ThrustProfile& profile, const Vehicle& v, const OrbitSolveGoal& goal);

}  // namespace ascent
