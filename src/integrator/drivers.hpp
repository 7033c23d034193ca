#pragma once
// Flying a span of time, or up to an altitude, with the fixed step dt.

#include <cmath>

#include "io/failure.hpp"
#include "integrator/lane_step.hpp"
#include "integrator/step.hpp"
#include "state/flight_state.hpp"

namespace ascent {

// do step(s); while (more(s)); under a lane host the series stays with the
// host, which runs `more` itself between the steps it flies.
template <class More>
void fly_steps(FlightState& s, More more) {
    if (s.lane == nullptr || s.share.on) {
        do step(s);
        while (more(s));
        return;
    }
    struct Between final : LaneSteps {
        More& m;
        explicit Between(More& f) : m(f) {}
        bool more(FlightState& x) override { return m(x); }
    } between{more};
    s.lane->steps(s, between);
}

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
    if (!(++steps <= limit)) throw RunAbandoned(failure);
    fly_steps(s, [&](FlightState&) {
        if (done()) return false;
        if (!(++steps <= limit)) throw RunAbandoned(failure);
        return true;
    });
}

}  // namespace ascent
