#include "integrator/step.hpp"

#include "integrator/law_step.hpp"

namespace ascent {

void SteeringLaw::step(FlightState& s) { fly_step(s, *this); }

void step(FlightState& s) { s.helm->law().step(s); }

}  // namespace ascent
