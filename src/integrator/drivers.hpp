#pragma once
// Flying a span of time, or up to an altitude, with the fixed step dt.

#include "state/flight_state.hpp"

namespace ascent {

// Flies tleft seconds in steps of dt and a last partial step; leaves dt and
// tleft at the length of that last step.
void step_span(FlightState& s);

// Steps until h0 exceeds htarget, then one step back; leaves dt negative
// and tleft reduced by the time actually advanced.
void step_to_altitude(FlightState& s);

}  // namespace ascent
