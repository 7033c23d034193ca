#pragma once
// Flying a span of time, or up to an altitude, with the fixed step dt.

#include <cmath>

#include "io/failure.hpp"
#include "integrator/step.hpp"
#include "state/flight_state.hpp"

namespace ascent {

// Flies tleft seconds in steps of dt and a last partial step; leaves dt and
// tleft at the length of that last step.
void step_span(FlightState& s);

// Steps until h0 exceeds htarget, then one step back; leaves dt negative
// and tleft reduced by the time actually advanced.
void step_to_altitude(FlightState& s);

// Steps of dt until `done` holds after a step, at least one; past
// `limit_time` seconds of steps the run is abandoned with `failure`.
template <class Done>
void step_until(FlightState& s, double limit_time, Done done, const char* failure) {
    double limit = limit_time / std::fabs(s.dt);
    if (s.max_driver_steps > 0 && limit > s.max_driver_steps) limit = s.max_driver_steps;
    long steps = 0;
    do {
        if (!(++steps <= limit)) throw RunAbandoned(failure);
        step(s);
    } while (!done());
}

}  // namespace ascent
