#include "integrator/step.hpp"

#include "integrator/lane_step.hpp"
#include "integrator/law_step.hpp"
#include "integrator/throttle.hpp"

namespace ascent {

void SteeringLaw::step(FlightState& s) { fly_step(s, *this); }

namespace {
[[noreturn]] void without_rate_limit() {
    throw RunAbandoned("Error! The steering law cannot keep to the vehicle's limits.max_attitude_rate.");
}
}  // namespace

double SteeringLaw::aim(FlightState&, const Stage&, const Forces&, double) { without_rate_limit(); }
Acceleration SteeringLaw::thrust_at(const Stage&, const Forces&, double) const { without_rate_limit(); }

void step(FlightState& s) {
    // A stage at a share of its thrust flies by itself, outside the lanes.
    if (s.share.on)
        shared_step(s);
    else if (s.lane != nullptr)
        s.lane->step(s);
    else
        s.helm->law().step(s);
}

}  // namespace ascent
