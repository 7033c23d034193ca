#pragma once
// The stage the sizing designed, flown: a run's sizing turned back into a
// vehicle, the loop that flies it until the spacecraft mass settles, and
// what each figure of the vehicle is worth in spacecraft mass.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "analysis/solve.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// `v` with the figures that the sizing of a run of it gave: the interstage
// (S3_Mi), the ullage motors (S3_Fu, S3_Mup, S3_Mus), the mainstage load
// (S3_Mp2), the reserve (S3_Mpr), the ullage gases (S3_Mugo, S3_Mugf), the
// dry mass (S3_Md), the CPS interstage (S4_Mi) and the CPS propellant, the
// load its insertion used (S4_Mp) and the vehicle's cps.reserve. The
// spacecraft, what is left of stack.above_core, then is the run's SC_M less
// the reserve.
Vehicle resized(const Vehicle& v, const StageThreeRecord& r, double S4_Mp);

struct SizeIteration {
    double maxa_deg = 0;  // NaN under guidance
    MissionResult run;  // the solved run of this iteration's vehicle
    double change_kg = 0;  // of SC_M from the iteration before; 0 for the first
};

struct SizeResult {
    bool converged = false;
    // "converged", "cycles", "diverges", "leaves orbit" (no angle reaches the
    // target in orbit), "off target" (a guided run does not reach it), "no
    // convergence" (out of iterations).
    std::string verdict;
    std::vector<SizeIteration> iterations;
    Vehicle vehicle;  // resized from the last run that reached orbit
};

inline constexpr int max_size_iterations = 30;

// Solves, resizes and flies again until SC_M changes by at most 1 kg;
// with a target, each iteration flies closed-loop guidance to it instead
// ("off target" when a run does not reach it).
SizeResult size_vehicle(const ThrustProfile& profile, const Vehicle& v, const SolveGoal& goal,
                        const std::optional<OrbitTarget>& target = std::nullopt);

struct TradeRow {
    const VehicleFigure* figure = nullptr;
    double value = 0;
    bool valid = false;  // both runs reached the target in orbit
    std::string why;     // when not
    double dsc_m_per_unit = 0, dsc_m_per_percent = 0;
};

// The relative step of the central differences, see the README.
inline constexpr double trade_step = 0.01;

// For each figure, SC_M's change per unit and per 1 % of it, with the angle
// solved anew for the target at both ends; sorted by the size of the effect
// of 1 %, the invalid last, in the figures' order among equals.
std::vector<TradeRow> trade_figures(const ThrustProfile& profile, const Vehicle& v, const SolveGoal& goal,
                                    const std::vector<const VehicleFigure*>& figures, int jobs,
                                    const std::function<void(std::size_t, std::size_t)>& progress = {});
// Rows in the order of their figures put in the order trade_figures gives:
// the valid ones first, by the size of the effect, ties in figure order.
void sort_trade_rows(std::vector<TradeRow>& rows);

}  // namespace ascent
