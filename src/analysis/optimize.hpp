#pragma once
// The largest nominal payload of a fixed vehicle over the figures that
// shape its ascent without changing its hardware: the turn time always,
// and the flight plan's and the guidance's figures freed. A bounded,
// derivative-free search (NLopt's BOBYQA) started from the vehicle's own
// figures; each point is the payload search of `payload`, so every load
// and limit of the vehicle holds at the optimum as at any delivery.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/payload.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// A figure the search may move, within these bounds (in its unit).
struct FreeFigure {
    const char* name;  // table.key
    double low, high;
    bool by_default;   // freed when none are named
};

// Every figure that may be freed, those by default first.
std::span<const FreeFigure> free_figures();
// The free figure of that name, or nullptr.
const FreeFigure* find_free_figure(std::string_view name);
// Empty for a name that may be freed, else why not.
std::string free_figure_fault(std::string_view name);

// The turn time's bounds: the pitch-over lasts at least 1 s, as every
// command asks, and beyond 20 s the vehicle leaves the pad nearly upright.
inline constexpr double optimize_turn_time_low_s = 1, optimize_turn_time_high_s = 20;

// The search moves each figure in units of a twentieth of its range at
// first and stops once a step is below a ten-thousandth of it: the payload
// search resolves 1 kg, a step of that size moves the payload by less.
inline constexpr double optimize_first_step = 0.05, optimize_last_step = 1e-4;
inline constexpr int optimize_max_evaluations = 600;
// The optimum is reported, written and flown with its turn time to the
// millisecond and each figure to this many significant digits.
inline constexpr int optimize_digits = 6;
// The slope at the optimum: a central difference of 1 % of each figure
// (of its range, when it is 0) and of 0.1 s of the turn time, within the bounds.
inline constexpr double optimize_slope_step = 0.01, optimize_turn_slope_step_s = 0.1;
// A limit is active within this share of its bound: twice the 0.1 % under
// it that a throttle holding it aims at.
inline constexpr double active_limit_share = 2e-3;

struct OptimizeGoal {
    PayloadGoal payload;  // its turn time the start
    std::vector<const FreeFigure*> free;
    int max_evaluations = optimize_max_evaluations;
    double last_step = optimize_last_step;  // relative to each range
    bool slopes = true;
    int jobs = 1;  // threads of the slopes
};

struct OptimizeSlope {
    std::string name;    // table.key, or "turn_time"
    double value = 0;    // at the optimum
    double minus = 0, plus = 0;  // the ends of the difference
    std::optional<double> minus_kg, plus_kg;  // their payloads; none when nothing is delivered
    std::optional<double> per_unit_kg;        // kg per unit of the figure
    // At a limit's edge one end may deliver nothing: the slope is then
    // that of the other end and the optimum.
    bool one_sided = false;
};

struct OptimizeResult {
    PayloadSearch start;            // at the vehicle's own figures and the turn time given
    PayloadSearch best;             // at the optimum as reported
    double turn_time_s = 0;
    Vehicle vehicle;                // the optimum's, its spacecraft searched as payload does
    std::vector<std::pair<std::string, double>> figures;  // the free figures' values, by name
    std::vector<std::string> active_limits;               // [limits] keys
    int evaluations = 0;            // payload searches of the optimiser
    int flights = 0;                // of every search, the slopes' too
    std::vector<OptimizeSlope> slopes;  // the turn time's first, then each figure's
    std::string stop;               // why the optimiser stopped
};

// The optimum from `start`: the same for any number of jobs. A signal throws Interrupted.
OptimizeResult optimize_payload(const ThrustProfile& profile, const Vehicle& start, const OptimizeGoal& goal);

// The limits of `v` that the run `r` comes within active_limit_share of.
std::vector<std::string> active_limits(const MissionResult& r, const Vehicle& v);

// `x` to `digits` significant digits, as the shortest text reads it back.
double round_to_digits(double x, int digits);

}  // namespace ascent
