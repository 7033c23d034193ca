#pragma once
// One fixed RK4 step of the flight state and its record: table row, data
// files, interface forces, maxima, angle of attack and osculating orbit.

#include <bit>
#include <cmath>
#include <cstdint>

#include "integrator/steering_law.hpp"

namespace ascent {

void step(FlightState& s);

// The second half of step, run after the state update.
void step_record(FlightState& s);

// [rad] The angle of attack against the air of the row whose inertial path
// angle is beta, whose path over the turning surface theta the steering
// flies by and whose path against the air is theta_air: the air turns with
// the Earth and blows with the wind.
double air_alpha(const FlightState& s, double beta, double theta, double theta_air);

// The same arguments bit for bit: -0.0 and 0.0 differ, as atan tells them apart.
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace ascent
