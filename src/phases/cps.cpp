#include <cmath>

#include "guidance/steering.hpp"
#include "io/text_out.hpp"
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
void cps_report(FlightState& s, StageThreeRecord& r, double M_start);
}  // namespace

void cps_phase(FlightState& s) {
    const Vehicle& v = *s.vehicle;
    StageThreeRecord& r = s.stage3;
    s.Sref = s.Cst[4];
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
    if (v.fixed && !s.steering->uses_maxa()) {
        // Under closed-loop guidance the upper stage of a fixed vehicle may
        // have reached the orbit alone: then the CPS keeps its whole load.
        // (The written law's stage cuts off short of it, at its speed.)
        s.steering->begin(s, burn);
        if (s.steering->to_gain(s) <= 0) {
            s.m0 = v.m_cps;
            s.Me = s.Me - v.m_cps;
            cps_report(s, r, M_start);
            return;
        }
    }
    event(s, "CPS", " LEO Ignition!").end_line();
    s.m0 = s.m0 + v.m_cps;
    s.Me = s.Me - v.m_cps;
    cps_thrust_buildup(s);
    event(s, "CPS", " LEO Main Stage!").end_line();

    s.dFdt = 0;
    s.dmfdt = 0;
    burn.segment[0] = {v.F_cps, v.c_cps, s.m0 + s.Me, 0};
    s.steering->begin(s, burn);
    s.dt = 1.0;
    // A fixed vehicle's CPS cuts off when it has burnt all but its reserve,
    // and at once when its thrust rise alone gave what was missing.
    const bool load_bound = v.fixed;
    const double kept = v.m_cps_reserve;  // [kg]
    if (!(load_bound && s.steering->to_gain(s) <= 0)) {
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
    event(s, "CPS", " LEO Cutoff!").end_line();
    s.out->text("Vacuum and zero gravity delta-V = ").real(s.dV - s.dV_prev, 3, 1).text(" m/s").end_line();
    s.dV_prev = s.dV;

    s.Ae = 0;
    s.F = 0;
    s.mf = 0;
    s.dt = 1.0;
    s.tleft = v.t_cps_sep_coast;
    hold_attitude(s);
    step_span(s);
    cps_report(s, r, M_start);
}

namespace {

void cps_report(FlightState& s, StageThreeRecord& r, double M_start) {
    const Vehicle& v = *s.vehicle;
    s.S4_Mp = static_cast<double>(round_even(v.m_cps - s.m0));
    // The sizing's spacecraft takes what the CPS leaves or lacks; a fixed
    // vehicle's keeps its mass, and the CPS what is left of its load.
    r.SC_M = v.fixed ? v.M_sc : M_start - s.S4_Mp;
    s.havg = (s.ha + s.hp) / 2;
    s.hdev = s.ha - s.havg;

    // Secant step on maxa towards the goal altitude.
    if (s.havg != s.havg_prev) {
        s.maxa_rec = s.maxa - (s.maxa - s.maxa_prev) * (s.havg - v.h_goal) / (s.havg - s.havg_prev);
        s.havg_prev = s.havg;
        s.maxa_prev = s.maxa;
    }

    s.out->end_line();
    s.out->text("Turn Time = ")
        .real(s.turn_time, 5, 3)
        .text(" s, Maximum angle of attack = ")
        .real(degrees(s.maxa), 7, 4)
        .text(s.signs.degree)
        .end_line();
    event(s, "Upper Stage", " in Orbit!").text(" Remaining propellant = ").real(s.m0, 1, 0).text(" kg.").end_line();
    perigee_line(s);
    // Scripts read the lines above as they are; this one tells a reader.
    if (s.hp < 0) s.out->text("Warning! Perigee below the surface: the vehicle is not in orbit.").end_line();
    s.out->text("Vacuum and zero gravity delta-V = ").real(s.dV, 1, 0).text(" m/s").end_line();

    mission_summary(s);

    s.out->text("Recommended maxa = ").real(degrees(s.maxa_rec), 7, 4).text(s.signs.degree).end_line();
    s.out->end_line();
}

}  // namespace

}  // namespace ascent
