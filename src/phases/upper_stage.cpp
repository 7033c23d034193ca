#include <cmath>

#include "guidance/steering.hpp"
#include "integrator/attitude.hpp"
#include "integrator/drivers.hpp"
#include "integrator/step.hpp"
#include "integrator/throttle.hpp"
#include "phases/phases.hpp"
#include "phases/burn_limit.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {
// The sizing's margin on the speed each segment gained.
constexpr double dV_factor = 1.005;

void fly(FlightState& s, double span) {
    s.tleft = span;
    step_span(s);
}

}  // namespace

void upper_stage_phase(FlightState& s) {
    const Vehicle& v = *s.vehicle;
    double mp_need = 0, dV_seg = 0;
    auto account_segment = [&] {
        mp_need = mp_need + (1 - std::exp((dV_seg - s.dV) * dV_factor / v.c_upper)) * (s.Me + v.m_main - mp_need);
        dV_seg = s.dV;
    };

    s.Sref = s.record.Cst[3];
    s.Ae = 0;
    s.m0 = 0;
    s.Me = s.record.Mst[3] - v.M_interstage;
    s.pitch_rate = 0;
    s.dFdt = 0;
    s.dmfdt = 0;
    s.dt = 1;
    hold_attitude(s);
    fly(s, v.t_coast);

    s.phase = "upper";
    event(s, EventKind::upper_ignition);
    s.m0 = s.m0 + v.m_startup;
    s.Me = s.Me - v.m_startup;
    s.tleft = v.t_ramp_upper;
    const double t_start = s.tleft;
    s.dFdt = v.F_upper / s.tleft;
    s.dmfdt = -s.dFdt / v.c_upper;
    s.Ae = v.Ae_upper;
    s.dt = v.t_ullage_burnout;
    step(s);
    s.tleft = s.tleft - s.dt;
    s.F = s.F - v.F_ullage * std::cos(v.ullage_cant * pi / 180);
    s.mf = s.mf + v.mf_ullage();
    s.dt = 1;
    step_span(s);

    event(s, EventKind::upper_mainstage);
    share_stage(s, ThrottledStage::upper);
    s.m0 = v.m_main;
    s.Me = s.Me - v.m_main;
    mp_need = 0;
    dV_seg = s.dV;
    s.dFdt = 0;
    s.dmfdt = 0;
    s.dt = 1;
    fly(s, v.t_ullage_jettison - t_start);

    event(s, EventKind::ullage_jettison);
    s.Me = s.Me - v.M_ullage_cases;
    account_segment();
    s.dt = 1 - (s.t - std::trunc(s.t));  // the fractional part keeps the sign of t
    step(s);
    GuidedBurn burn;
    const double F_upper = s.share.on ? shared_thrust(s) : v.F_upper;
    burn.segment[0] = {F_upper, v.c_upper, s.m0 + s.Me, 0};
    burn.v_cut = v.v_cut;
    if (v.fixed && !s.steering->uses_maxa()) {
        // Under closed-loop guidance a fixed vehicle's stage steers for the
        // orbit itself: it cuts off there if its load suffices, else burns
        // out and the CPS, after the separation, completes it. The written
        // law keeps its cutoff speed.
        burn.final = true;
        burn.ends_early = true;
        burn.segments = 3;
        burn.segment[0].duration = s.m0 * v.c_upper / F_upper;
        burn.segment[1].duration = v.t_upper_sep_coast + v.t_cps_coast + v.t_cps_buildup / 2;
        burn.segment[2] = {v.F_cps, v.c_cps, v.M_sc + v.m_cps, 0};
    }
    s.steering->begin(s, burn);
    s.dt = 1;
    fly(s, v.t_smf - s.t);

    event(s, EventKind::smf_jettison);
    s.Me = s.Me - v.M_smf;
    account_segment();
    s.dt = 1;
    fly(s, v.t_las_delay);

    event(s, EventKind::las_jettison);
    s.Me = s.Me - v.M_las;
    account_segment();

    s.dt = 1;
    // A fixed vehicle's stage also cuts off when its load is spent, and the
    // CPS makes up what speed is missing.
    step_until(s, burn_limit(v.m_main, v.F_upper / v.c_upper),
               [&] { return s.steering->to_gain(s) < 0 || (v.fixed && s.m0 <= 0); },
               "Error! Upper Stage did not reach cutoff speed.");
    s.dt = -s.dt;
    step(s);
    // Last step sized by the rocket equation for the speed still missing,
    // or to burn what is left of a fixed load (the mainstage flow is constant).
    // A throttle keeps the setting of the step it retraces.
    s.share.hold = true;
    const double E = std::exp(s.steering->to_gain(s) / v.c_upper);
    s.dt = -(s.m0 + s.Me) / ((1 / (E - 1) + 1) * s.mf);
    if (v.fixed && s.m0 / -s.mf < s.dt) s.dt = s.m0 / -s.mf;
    step(s);

    event(s, EventKind::upper_cutoff);
    end_share(s);
    account_segment();
    hold_attitude(s);
    s.Ae = 0;
    s.F = 0;
    s.mf = 0;
    s.dt = 1;
    fly(s, v.t_upper_sep_coast);

    s.record.havg = (s.ha + s.hp) / 2;
    s.record.hdev = s.ha - s.record.havg;
    event(s, EventKind::upper_separation);
    if (s.reports != nullptr) s.reports->separation_orbit(s, s.dV - s.record.dV_prev);
    s.record.dV_prev = s.dV;

    size_upper_stage(s, mp_need);
    // What the sizing would make of the flight is reported; a fixed
    // vehicle flies its own spacecraft on.
    if (v.fixed) s.record.stage3.SC_M = v.M_sc;
}

}  // namespace ascent
