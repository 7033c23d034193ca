#pragma once
// An event located inside a step: the length of the step from the state
// before it whose end meets the event's condition, for a vehicle whose
// events are exact (Vehicle::events).

#include "state/flight_state.hpp"

namespace ascent {

// [s] the width the bracket of the step's length is narrowed to.
inline constexpr double event_time_tolerance = 1e-9;

// The condition's value after a step: below 0 before the event, above after.
using EventCondition = double (*)(const FlightState& s);

// The step in [0, span] from s at whose end `g` is 0, for a caller that has
// bracketed it: g(s) below 0, and above after a step of span. Each trial
// flies a copy of s by the scalar step with nobody told, so the law
// steering it must keep nothing between steps beyond the state (the
// unguided attitudes). Outside the bracket it gives its end: 0 or span.
double event_step(const FlightState& s, double span, EventCondition g);

}  // namespace ascent
