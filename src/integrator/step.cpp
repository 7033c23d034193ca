/*
 * Passes one step to the state's vector lane when it has one, otherwise to its helm's current law.
 */
#include "integrator/step.hpp"

#include "integrator/lane_step.hpp"
#include "integrator/law_step.hpp"

namespace ascent {

void SteeringLaw::step(FlightState& s) { fly_step(s, *this); }

void step(FlightState& s) {
    if (s.lane != nullptr)
        s.lane->step(s);
    else
        s.helm->law().step(s);
}

}  // namespace ascent
