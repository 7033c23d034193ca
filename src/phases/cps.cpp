#include <cmath>

#include "guidance/steering.hpp"
#include "io/digits.hpp"
#include "integrator/attitude.hpp"
#include "integrator/drivers.hpp"
#include "integrator/step.hpp"
#include "phases/cps_engine.hpp"
#include "phases/phases.hpp"
#include "phases/burn_limit.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {
// After the CPS cutoff (or none): the orbit, the in-orbit report, the
// summary and the recommended angle.
void cps_report(FlightState& s, StageThreeRecord& r, double M_start, MaxaSearch& search);

// Whether a guided CPS has nothing to trim: the orbit is within the
// guidance's accuracy already, or the speed missing is no more than its
// thrust rise gives before a cutoff can come.
bool nothing_to_trim(const FlightState& s, const GuidedBurn& burn, const std::optional<OrbitTarget>& target) {
    const Vehicle& v = *s.vehicle;
    if (target && std::fabs(s.hp / 1000 - target->perigee_km) <= guidance_accuracy_km &&
        std::fabs(s.ha / 1000 - target->apogee_km) <= guidance_accuracy_km)
        return true;
    const double m = s.m0 + s.Me;
    const double rise = v.F_cps * v.t_cps_buildup / (2 * v.c_cps);  // [kg] burnt by the thrust rise
    return s.steering->to_gain_of(s, burn) <= v.c_cps * std::log(m / (m - rise));
}

}  // namespace

void cps_phase(FlightState& s, MaxaSearch& search, const std::optional<OrbitTarget>& target) {
    const Vehicle& v = *s.vehicle;
    StageThreeRecord& r = s.record.stage3;
    s.Sref = s.record.Cst[4];
    s.m0 = 0;
    s.Me = r.SC_M + v.m_cps;
    const double M_start = s.Me;
    s.dt = 1.0;
    s.tleft = v.t_cps_coast;
    step_span(s);

    s.phase = "cps";
    GuidedBurn burn;
    burn.segment[0] = {v.F_cps, v.c_cps, s.Me, 0};
    burn.final = true;
    burn.v_cut = v.v_circ;
    burn.planned = v.fixed;
    const bool guided = !s.steering->uses_maxa();
    if (guided && nothing_to_trim(s, burn, target)) {
        // The upper stage reached the orbit alone, or so nearly that the
        // thrust rise alone would overshoot: the CPS keeps its whole load.
        // (The written law's stage cuts off short of it, at its speed.)
        s.m0 = v.m_cps;
        s.Me = s.Me - v.m_cps;
        cps_report(s, r, M_start, search);
        return;
    }
    event(s, EventKind::cps_ignition);
    s.m0 = s.m0 + v.m_cps;
    s.Me = s.Me - v.m_cps;
    cps_thrust_buildup(s);
    event(s, EventKind::cps_mainstage);

    s.dFdt = 0;
    s.dmfdt = 0;
    burn.segment[0] = {v.F_cps, v.c_cps, s.m0 + s.Me, 0};
    s.steering->begin(s, burn);
    s.dt = 1.0;
    // A fixed vehicle's CPS cuts off when it has burnt all but its reserve,
    // and at once when its thrust rise alone gave what was missing.
    const bool load_bound = v.fixed;
    const double kept = v.m_cps_reserve;  // [kg]
    if (!((load_bound || guided) && s.steering->to_gain(s) <= 0)) {
        step_until(s, burn_limit(v.m_cps, v.F_cps / v.c_cps),
                   [&] { return s.steering->to_gain(s) < 0 || (load_bound && s.m0 <= kept); },
                   "Error! CPS did not reach orbital speed.");
        s.dt = -s.dt;
        step(s);
        const double x = s.steering->to_gain(s) / v.c_cps;
        const double E = std::exp(x);
        s.dt = -(s.m0 + s.Me) / (1 / (E - 1) + 1) / s.mf;
        if (load_bound && (s.m0 - kept) / -s.mf < s.dt) s.dt = (s.m0 - kept) / -s.mf;
        step(s);
    }
    event(s, EventKind::cps_cutoff);
    if (s.reports != nullptr) s.reports->delta_v(s, s.dV - s.record.dV_prev, DeltaV::stage);
    s.record.dV_prev = s.dV;

    s.Ae = 0;
    s.F = 0;
    s.mf = 0;
    s.dt = 1.0;
    s.tleft = v.t_cps_sep_coast;
    hold_attitude(s);
    step_span(s);
    cps_report(s, r, M_start, search);
}

namespace {

void cps_report(FlightState& s, StageThreeRecord& r, double M_start, MaxaSearch& search) {
    const Vehicle& v = *s.vehicle;
    s.record.S4_Mp = static_cast<double>(round_even(v.m_cps - s.m0));
    // The sizing's spacecraft takes what the CPS leaves or lacks; a fixed
    // vehicle's keeps its mass, and the CPS what is left of its load.
    r.SC_M = v.fixed ? v.M_sc : M_start - s.record.S4_Mp;
    s.record.havg = (s.ha + s.hp) / 2;
    s.record.hdev = s.ha - s.record.havg;

    // Secant step on maxa towards the goal altitude.
    if (s.record.havg != search.havg_prev) {
        s.record.maxa_rec = s.maxa - (s.maxa - search.maxa_prev) * (s.record.havg - v.h_goal) / (s.record.havg - search.havg_prev);
        search.havg_prev = s.record.havg;
        search.maxa_prev = s.maxa;
    }

    MissionReports* to = s.reports;
    if (to != nullptr) to->in_orbit(s);
    event(s, EventKind::in_orbit, s.m0);
    if (to == nullptr) return;
    to->orbit(s);
    // Scripts read the lines above as they are; this one tells a reader.
    if (s.hp < 0) to->warning(s, "Warning! Perigee below the surface: the vehicle is not in orbit.");
    to->delta_v(s, s.dV, DeltaV::ascent);
    to->summary(s);
}

}  // namespace

}  // namespace ascent
