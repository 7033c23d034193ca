#pragma once
// The CPS engine, lit for the orbit insertion and again for the injection.

#include "integrator/drivers.hpp"
#include "state/flight_state.hpp"

namespace ascent {

inline constexpr double F_cps = 440372;                    // [N] vacuum thrust
inline constexpr double t_cps_buildup = 0.3;               // [s] thrust build-up
inline constexpr double c_cps = 4535.6;                    // [m/s] effective exhaust velocity
inline constexpr double Ae_cps = pi * 4 * 4.60660369 / 4;  // [m^2] nozzle exit area

// Thrust and flow rise linearly from zero to full in one step of 0.3 s.
inline void cps_thrust_buildup(FlightState& s) {
    s.tleft = t_cps_buildup;
    s.dFdt = F_cps / s.tleft;
    s.dmfdt = -s.dFdt / c_cps;
    s.Ae = Ae_cps;
    s.dt = 1.0;
    step_span(s);
}

}  // namespace ascent
