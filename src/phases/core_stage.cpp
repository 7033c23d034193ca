#include <cmath>

#include "guidance/steering.hpp"
#include "phases/pilot.hpp"
#include "io/failure.hpp"
#include "integrator/attitude.hpp"
#include "integrator/drivers.hpp"
#include "integrator/step.hpp"
#include "integrator/throttle.hpp"
#include "phases/phases.hpp"
#include "phases/burn_limit.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

// The core burn to its propellant's end, the staging and the upper stage
// burn that follows, as a law may model them.
GuidedBurn core_burn(const FlightState& s) {
    const Vehicle& v = *s.vehicle;
    GuidedBurn b;
    b.kexp = 2.0;
    b.segments = 3;
    b.segment[0] = {s.share.on ? shared_thrust(s) : v.F_core, v.c_core, s.m0 + s.Me, -s.m0 / s.mf};
    // The shutdown ramp, the two separation steps below, the upper stage's
    // coast and half its thrust rise.
    b.segment[1].duration = Vehicle::ramp_time(v.F_core, v.c_core, v.m_ramp) + v.t_ullage_ignition + v.t_core_separation +
                            v.t_coast + v.t_ramp_upper / 2;
    b.segment[2] = {v.F_upper, v.c_upper, s.record.Mst[3] - v.M_interstage - v.m_startup - v.m_ullage - v.M_ullage_cases, 0};
    return b;
}

// The burn to the propellant's end at a flow the throttle may change each
// step: a step of 1 s at the setting decided for it, the last cut to what is left.
void burn_to_empty(FlightState& s) {
    const Vehicle& v = *s.vehicle;
    s.share.hold = true;
    const ThrustShare& h = s.share;
    double limit = burn_limit(v.core_load, h.F_full * h.min_throttle * h.running_after / h.c) + 2;
    if (s.max_driver_steps > 0 && limit > s.max_driver_steps) limit = s.max_driver_steps;
    for (long steps = 0;; ++steps) {
        if (!(steps <= limit)) throw RunAbandoned("Error! Core stage burn would take too many steps.");
        set_throttle(s, 1.0);
        const double left = -s.m0 / s.mf;
        const bool last = !(left > 1);
        s.dt = last ? left : 1.0;
        step(s);
        // An engine lost within the last step leaves a little propellant.
        if (last && !(s.m0 > 1e-9 * v.core_load)) break;
    }
    s.share.hold = false;
}

}  // namespace

void core_stage_phase(FlightState& s, Pilot& pilot) {
    const Vehicle& v = *s.vehicle;
    s.phase = "core";
    if (s.steering->uses_maxa()) {
        s.maxa = pilot.maxa(s);
        echo_answer(s, maxa_prompt, s.maxa);
        s.maxa = s.maxa * pi / 180;
    }

    s.Sref = s.record.Cst[2];
    s.Ae = v.Ae_core;
    // At the share the boosters' phase left it at; 1 unless it throttles or lost an engine.
    s.F = v.F_core * s.share.applied;
    s.mf = -s.F / v.c_core;
    s.Me = s.record.Mst[3] + v.M_core_dry;
    s.pitch_rate = 0;
    s.dFdt = 0;
    s.dmfdt = 0;
    step(s);

    s.steering->begin(s, core_burn(s));
    s.dt = 1.0;
    s.tleft = -s.m0 / s.mf;
    if (!(std::fabs(s.tleft) <= burn_limit(v.core_load, v.F_core / v.c_core)))
        throw RunAbandoned("Error! Core propellant left at booster separation is out of range.");
    if (s.share.on) burn_to_empty(s);
    else step_span(s);
    const double F_shutdown = v.F_core * s.share.applied;
    end_share(s);

    // Linear ramp-down whose triangle of flow burns exactly m_ramp.
    s.m0 = v.m_ramp;
    s.Me = s.Me - v.m_ramp;
    s.tleft = s.m0 * (2 * v.c_core) / F_shutdown;
    s.dFdt = -s.F / s.tleft;
    s.dmfdt = -s.dFdt / v.c_core;
    s.dt = 1.0;
    hold_attitude(s);
    step_span(s);
    event(s, EventKind::core_cutoff);

    s.Ae = 0;
    s.dFdt = 0;
    s.dmfdt = 0;
    s.dt = v.t_ullage_ignition;
    step(s);

    s.F = s.F + v.F_ullage * std::cos(v.ullage_cant * pi / 180);
    s.m0 = v.m_ullage;
    s.Me = s.Me - v.m_ullage;
    s.mf = s.mf - v.mf_ullage();
    s.dt = v.t_core_separation;
    step(s);
    event(s, EventKind::core_separation, s.dV);
    s.record.dV_prev = s.dV;
}

}  // namespace ascent
