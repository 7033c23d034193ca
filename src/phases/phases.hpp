#pragma once
// The mission phases, flown in this order by fly_mission.

#include <cmath>

#include "integrator/reports.hpp"
#include "phases/pilot.hpp"
#include "state/flight_state.hpp"

namespace ascent {

void booster_phase(FlightState& s);
// [kg] What one booster of `v` burns flying `profile` from ignition to the
// separation; NaN when the profile ends or fails before it.
double booster_propellant_burnt(const ThrustProfile& profile, const Vehicle& v);
// Whether `profile` has the records that a turn of `turn_time_s` reads
// after the vertical rise of `v` (which ends at a time only flying finds):
// the booster phase flown without output to the end of the turn, and on
// to the separation unless the profile plainly reaches beyond it. A profile
// that ends after the turn, before the separation, throws its end (IoError
// 100), as the flight would; any other fault is left for the flight.
bool turn_fits_profile(const ThrustProfile& profile, const Vehicle& v, double turn_time_s);
void core_stage_phase(FlightState& s, Pilot& pilot);
void upper_stage_phase(FlightState& s);
// `search` is the maximum-angle search the recommended angle steps on;
// `target` the orbit of closed-loop guidance, if any.
void cps_phase(FlightState& s, MaxaSearch& search, const std::optional<OrbitTarget>& target);
// Returns whether the injection was flown.
bool trans_lunar_injection(FlightState& s, Pilot& pilot);

// An event at s.t, kept in the run's events and reported with its figure
// (see EventKind).
void event(FlightState& s, EventKind e, double figure = std::nan(""));

// Net upward force on the pad t seconds after ignition, thrust less the
// sea-level loss less the weight: A t^2 + B t + C; its root is liftoff.
struct PadForce {
    double A, B, C;
    double root() const;
};
PadForce pad_force(const FlightState& s, double loss0);

// Upper stage sizing from what the flight needed.
void size_upper_stage(FlightState& s, double mp_need);
double shell_cut_length(double D, double H, double V);

}  // namespace ascent
