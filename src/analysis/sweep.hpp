#pragma once
// Solves every turn time of a range, on all cores, and picks the one that
// leaves the most spacecraft mass among those that honestly reach orbit.

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/solve.hpp"

namespace ascent {

struct SweepGoal {
    std::vector<double> turn_times_s;
    SolveGoal solve;  // target and tolerance; its turn time is each of the range
    const Vehicle* vehicle = &nominal_vehicle;
    // Closed-loop guidance to it: one run a turn time, no angle to solve.
    std::optional<OrbitTarget> orbit = std::nullopt;
    double min_perigee_km = 100;
    double min_cps_left_kg = -HUGE_VAL;  // [kg] CPS propellant left after the insertion
    int jobs = 1;
    // Called on the calling thread while the turn times are solved; may be empty.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // On a signal: hand back the turn times finished (interrupted set), not
    // throw Interrupted.
    bool keep_on_signal = false;
};

struct SweepRow {
    double turn_time_s = 0;
    SolveResult solve;
    // "ok", or the first condition it fails: "unreachable", "no convergence",
    // "perigee below minimum", "CPS overdrawn" (it burns more than its load),
    // "limit broken" (a load of the vehicle's limits), "escaping", "CPS left
    // below minimum". Under guidance `solve` holds the one run, converged
    // when it met the target, its angle NaN.
    std::string verdict;
    bool qualifies() const { return verdict == "ok"; }
};

struct SweepResult {
    std::vector<SweepRow> rows;    // in the order of the turn times
    std::optional<std::size_t> best;  // the row of the largest SC_M that qualifies
    // 128 + the signal that stopped the sweep, which then holds only the
    // latest turn times that finished, without a gap; 0 when every one did.
    int interrupted = 0;
    std::size_t turn_times_asked = 0;
};

// A sweep keeps every run of every turn time for its report: about a third
// of a megabyte each with the JSON, so a range holds at most this many.
inline constexpr std::size_t max_turn_times = 1000;

// FROM:TO:STEP as a list: FROM + k STEP up to TO, TO itself included when
// the steps land on it. Empty when the range is not one.
std::vector<double> turn_time_range(double from, double to, double step);

// Of a sweep stopped with `finished` by index, the first of the turn times
// it keeps: the run of finished ones that ends the range. They are handed
// out latest first, but on several threads an earlier one may finish while
// a later one is cut short; kept, it would leave a hole in the range kept,
// and a sweep up to the first one kept would not fly the rest.
std::size_t first_kept(const std::vector<bool>& finished);

// The row of the largest SC_M among those that qualify, the first of equals.
std::optional<std::size_t> best_row(const std::vector<SweepRow>& rows);

// A signal stops the sweep: Interrupted, or with keep_on_signal the latest
// turn times finished without a gap.
SweepResult sweep_turn_times(const ThrustProfile& profile, const SweepGoal& goal);

}  // namespace ascent
