#include "integrator/step.hpp"

#include "integrator/lane_step.hpp"
#include "integrator/law_step.hpp"
#include "integrator/throttle.hpp"

namespace ascent {

void SteeringLaw::step(FlightState& s) { fly_step(s, *this); }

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
