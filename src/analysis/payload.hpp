#pragma once
// What a given vehicle delivers: the largest spacecraft it flies as a fixed
// vehicle to the target with every load at or above its reserve and every
// limit kept, nominal and over a dispersion study, and the flight
// performance reserve that the study asks the nominal flight to keep.

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/dispersion.hpp"
#include "analysis/quiet_run.hpp"
#include "analysis/solve.hpp"

namespace ascent {

// Spacecraft masses are found to within this: the mass found is delivered,
// and one twice this more is not.
inline constexpr double payload_resolution_kg = 1;
// No search looks beyond this spacecraft mass.
inline constexpr double payload_ceiling_kg = 1e7;

struct PayloadGoal {
    double turn_time_s = 0;
    // Closed-loop guidance to it; none: the written law, its angle solved
    // for the average altitude of `solve` at each spacecraft mass.
    std::optional<OrbitTarget> target;
    SolveGoal solve;          // of the written law; its turn time is turn_time_s
    double min_perigee_km = 100;  // a lower perigee is not in orbit
};

// The run that decides whether a spacecraft mass is delivered, and whether it is.
struct PayloadTrial {
    bool delivered = false;
    // Above 0 when delivered, below when not: the CPS propellant left above
    // its reserve, and the miss or perigee still allowed (as kg), so that
    // the search can tell how far the boundary is.
    double margin = 0;
    MissionResult run;
};

// Flies `v` as a fixed vehicle carrying `kg`.
PayloadTrial try_payload(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal, double kg);

struct PayloadSearch {
    bool found = false;      // some mass, 0 kg at least, is delivered
    double payload_kg = 0;   // the largest found (a whole kilogram)
    int flights = 0;         // runs flown (each solve of the written law counts its runs as one)
    PayloadTrial at;         // the trial at payload_kg
};

// The largest spacecraft mass `v` delivers, searched from `guess_kg`.
PayloadSearch largest_payload(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal, double guess_kg);

struct PayloadStudyResult {
    PayloadSearch nominal;
    std::optional<double> payload_kg;  // at the confidence; none when fewer runs than that deliver anything
    double confidence = 0.99;
    double reserve_payload_kg = 0;     // nominal less the figure at the confidence
    // Propellant the nominal flight keeps carrying that figure: what the
    // upper stage leaves of its mainstage load and the CPS beyond its reserve.
    double reserve_propellant_kg = 0;
    std::vector<double> run_payload_kg;  // each dispersed run's own largest, 0 for none
    std::uint64_t flights = 0;
};

// The mass that at least `confidence` of the study's runs deliver: each
// run's own largest by a search with its draws held, failures counted as
// 0, the nearest-rank (1 - confidence) quantile of those. The study's
// vehicle is flown as a fixed one; its runs fly on study.jobs threads, and
// the result is the same for any number. A signal throws Interrupted.
PayloadStudyResult payload_study(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                                 double confidence);

// The nearest-rank figure that at least `confidence` of `values` reach.
double reached_by(std::vector<double> values, double confidence);

}  // namespace ascent
