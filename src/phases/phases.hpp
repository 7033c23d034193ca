#pragma once
// The mission phases, flown in this order by fly_mission.

#include <string_view>

#include "io/text_out.hpp"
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
void cps_phase(FlightState& s);
void mission_summary(FlightState& s);
// Returns whether the injection was flown.
bool trans_lunar_injection(FlightState& s, Pilot& pilot);

// An event message of one line, written and kept with its time.
void event(FlightState& s, std::string_view line);
// A message made of a stage name and an event literal; the caller writes
// the rest of its line.
TextOut& event(FlightState& s, std::string_view stage, std::string_view what);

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

// "Perigee = ... km, Apogee = ... km, Average Altitude = ...±... km"
void perigee_line(FlightState& s);

}  // namespace ascent
