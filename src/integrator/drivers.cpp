#include "integrator/drivers.hpp"

#include <cmath>

#include "io/failure.hpp"
#include "integrator/step.hpp"

namespace ascent {

void step_span(FlightState& s) {
    // A step that does not advance would never use up the span.
    if (!(s.dt > 0) && s.tleft > s.dt) throw RunAbandoned("Error! Time step does not advance.");
    if (s.max_driver_steps > 0 && s.tleft > s.dt && !(s.tleft / s.dt <= s.max_driver_steps))
        throw RunAbandoned("Error! Flight segment would take too many steps.");
    // while (tleft > dt) { step; tleft -= dt; } dt = tleft; step;
    bool last = !(s.tleft > s.dt);
    if (last) s.dt = s.tleft;
    fly_steps(s, [&last](FlightState& x) {
        if (last) return false;
        x.tleft = x.tleft - x.dt;
        if (!(x.tleft > x.dt)) {
            x.dt = x.tleft;
            last = true;
        }
        return true;
    });
}

void step_to_altitude(FlightState& s) {
    // The caller has bracketed the crossing within the span tleft; allow
    // several times that span before giving up on a vehicle that does not climb.
    const double limit = 4 * std::fabs(s.tleft) / s.dt + 2;
    if (!(s.dt > 0) || !std::isfinite(limit))
        throw RunAbandoned("Error! Vehicle did not reach the pitch-over altitude.");
    long steps = 0;
    do {
        if (++steps > limit) throw RunAbandoned("Error! Vehicle did not reach the pitch-over altitude.");
        step(s);
        s.tleft = s.tleft - s.dt;
    } while (!(s.h0 > s.htarget));
    s.dt = -s.dt;
    step(s);
    s.tleft = s.tleft - s.dt;
}

}  // namespace ascent
