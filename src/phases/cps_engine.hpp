#pragma once
// The CPS engine, lit for the orbit insertion and again for the injection.

#include "integrator/drivers.hpp"
#include "state/vehicle.hpp"
#include "state/flight_state.hpp"

namespace ascent {

// Thrust and flow rise linearly from zero to full in one step.
inline void cps_thrust_buildup(FlightState& s) {
    const Vehicle& v = *s.vehicle;
    s.tleft = v.t_cps_buildup;
    s.dFdt = v.F_cps / s.tleft;
    s.dmfdt = -s.dFdt / v.c_cps;
    s.Ae = v.Ae_cps;
    s.dt = 1.0;
    step_span(s);
}

}  // namespace ascent
