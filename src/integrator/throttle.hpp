#pragma once
// A stage at a share of its full thrust and flow (FlightState::share): the
// throttle that holds the vehicle's load limits, decided once a step from
// the state at its start so that the step keeps constant settings, and the
// engine that fails at a mission time, the step split there. A run whose
// stages burn at full and lose no engine never turns it on, and its steps
// are the plain ones.

#include "state/flight_state.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// Turns the share on for `stage` when the vehicle throttles it to hold a
// limit or the run fails one of its engines, else off; its thrust and flow
// in the state are taken as at full.
void share_stage(FlightState& s, ThrottledStage stage);
inline void end_share(FlightState& s) { s.share.on = false; }

// Whether `stage` of v burns at a share of its thrust in some run: it
// throttles to hold a limit, or v's engine out is one of its.
bool stage_shared(const Vehicle& v, ThrottledStage stage);

// Fails the engine now if its time has come.
void engine_out_due(FlightState& s);

// Sets s.throttle for a step of dt from the state now, and the thrust and
// flow with it.
void set_throttle(FlightState& s, double dt);

// The step of a run whose share is on: the throttle decided unless held
// (or stepping back), the engine out at its time.
void shared_step(FlightState& s);

// [N] the stage's vacuum thrust as the state carries it.
inline double shared_thrust(const FlightState& s) { return s.share.F_full * s.share.applied; }

}  // namespace ascent
