#pragma once
// One fixed RK4 step of the flight state and its record: table row, data
// files, interface forces, maxima, angle of attack and osculating orbit.

#include <bit>
#include <cmath>
#include <cstdint>

#include "state/flight_state.hpp"

namespace ascent {

void step(FlightState& s);

// The second half of step, run after the state update.
void step_record(FlightState& s);

// [rad] The angle of attack against the air-relative path theta of the row
// whose inertial path angle is beta: the air turns with the Earth.
double air_alpha(const FlightState& s, double beta, double theta);

// Mode 1 guidance: sets ax, ay and the limited commanded angle of attack;
// `power` is |vy|^kexp.
void guidance(const FlightState& s, const Forces& f, double vx, double vy, double power, double& ax, double& ay,
              double& angle);
// The angle alone, as the step record wants it.
double guidance_angle(const FlightState& s, const Forces& f, double vx, double vy, double power);
// For a row nobody reads: keeps what guidance_angle would take, for
// resolve_deferred_angle to set s.alpha from when a step needs it.
void defer_guidance_angle(FlightState& s, const Forces& f, double vx, double vy, double power);
void resolve_deferred_angle(FlightState& s);
// Mode 3: the elevation of the thrust whose tangent is u, held within the
// vehicle's angle of attack limit of the air-relative path in dense air.
double tangent_elevation(const FlightState& s, const Forces& f, double Pq, double u);
inline double guidance_power(double kexp, double vy) { return std::exp(kexp * std::log(std::fabs(vy))); }

// The same arguments bit for bit: -0.0 and 0.0 differ, as atan tells them apart.
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace ascent
