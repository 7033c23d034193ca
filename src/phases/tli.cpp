#include <cmath>

#include "phases/pilot.hpp"
#include "integrator/attitude.hpp"
#include "integrator/drivers.hpp"
#include "integrator/event_step.hpp"
#include "integrator/step.hpp"
#include "phases/cps_engine.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {
// Ends the coarse search about one percent early: for a target of 404000 it stops once the apogee
// is above 400000.
constexpr double coarse_factor = 1.01;
}  // namespace

bool trans_lunar_injection(FlightState& s, Pilot& pilot) {
    if (!pilot.go_for_tli(s)) return false;

    const Vehicle& v = *s.vehicle;
    s.phase = "tli";
    event(s, EventKind::tli_ignition);
    s.m0 = 0;
    s.Me = s.Me - v.M_tli_dropped;
    s.Sref = s.record.Cst[4];
    cps_thrust_buildup(s);
    event(s, EventKind::tli_mainstage);

    s.dFdt = 0;
    s.dmfdt = 0;
    fly_in_vacuum(s);
    s.dt = 1.0;
    // Past the time in which the engine would burn the whole stack above
    // interface 4 the burn means nothing; both searches share that budget.
    const double limit = s.record.Mst[4] / (v.F_cps / v.c_cps);
    const double t_ignition = s.t;
    step_until(s, limit, [&] { return coarse_factor * s.ha > v.ha_moon; }, "Error! CPS did not reach the lunar apogee.");
    s.dt = -1.0;
    step(s);
    s.dt = 0.1;
    step_until(s, limit - (s.t - t_ignition), [&] { return s.ha > v.ha_moon; },
               "Error! CPS did not reach the lunar apogee.");
    if (v.events == EventMethod::exact) {
        // Back to the step before, then to the apogee itself within it.
        s.dt = -s.dt;
        step(s);
        s.dt = event_step(s, -s.dt, [](const FlightState& x) { return x.ha - x.vehicle->ha_moon; });
        if (s.dt > 0) step(s);
    }

    const double T = pi * std::sqrt(s.sma * s.sma * s.sma / GM);
    event(s, EventKind::on_way_to_moon);
    if (s.reports != nullptr) {
        s.reports->injection(s, T);
        s.reports->delta_v(s, s.dV - s.record.dV_prev, DeltaV::stage);
    }
    s.record.dV_prev = s.dV;
    return true;
}

}  // namespace ascent
