/*
 * Steps a flight at least once until a test holds, or abandons it when a time budget runs out.
 */
#pragma once

#include <cmath>

#include "frame/failure.hpp"
#include "integrator/step.hpp"

namespace ascent {

template <class Done>
void step_until(FlightState& s, double limit_time, Done done, const char* failure) {
    const double limit = limit_time / std::fabs(s.dt);
    long steps = 0;
    do {
        // Negated so that a NaN limit throws at once.
        if (!(++steps <= limit)) throw RunAbandoned(failure);
        step(s);
    } while (!done());
}

}  // namespace ascent
