#include "integrator/throttle.hpp"

#include <algorithm>
#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/wind.hpp"
#include "environment/drag.hpp"
#include "integrator/helm.hpp"
#include "integrator/reports.hpp"

namespace ascent {

namespace {

constexpr double none = 1e300;  // ThrustShare::t_out when no failure is to come

// The dynamic pressure a throttle aims at, as a share of the limit: its
// one-step prediction, first order in the step, misses by up to 0.03 % where
// a wind shear or the transonic drag rise bends the path within the step.
constexpr double q_aim = 0.999;

// The thrust and flow at share x of the stage's full ones.
void apply(FlightState& s, double x) {
    ThrustShare& h = s.share;
    const double d = x - h.applied;
    if (d == 0) return;
    s.F = s.F + d * h.F_full;
    s.mf = s.mf - d * h.F_full / h.c;
    h.applied = x;
}

void fail_engine(FlightState& s) {
    s.share.running = s.share.running_after;
    s.share.t_out = none;
    apply(s, s.throttle * s.share.running);
    s.record.events.push_back({s.share.out_event, s.t});
    if (s.reports != nullptr) s.reports->event(s, s.share.out_event, std::nan(""));
}

bool throttles(const Vehicle& v, double min_throttle) {
    return min_throttle < 1 && (v.limits.max_dynamic_pressure < HUGE_VAL || v.limits.max_axial_acceleration < HUGE_VAL);
}

}  // namespace

bool stage_shared(const Vehicle& v, ThrottledStage stage) {
    if (stage == ThrottledStage::none) return false;
    const bool core = stage == ThrottledStage::core;
    return throttles(v, core ? v.core_min_throttle : v.upper_min_throttle) || v.engine_out.stage == stage;
}

void share_stage(FlightState& s, ThrottledStage stage) {
    const Vehicle& v = *s.vehicle;
    ThrustShare& h = s.share;
    h = ThrustShare{};
    s.throttle = 1;
    if (!stage_shared(v, stage)) return;
    const bool core = stage == ThrottledStage::core;
    h.on = true;
    h.F_full = core ? v.F_core : v.F_upper;
    h.c = core ? v.c_core : v.c_upper;
    // A stage with no limit to hold burns at full, whatever it could throttle to.
    const double least = core ? v.core_min_throttle : v.upper_min_throttle;
    h.min_throttle = throttles(v, least) ? least : 1;
    if (v.engine_out.stage == stage) {
        const double n = core ? v.core_engines : v.upper_engines;
        h.running_after = (n - 1) / n;
        h.t_out = v.engine_out.t;
        h.out_event = core ? EventKind::core_engine_out : EventKind::upper_engine_out;
    }
}

void engine_out_due(FlightState& s) {
    if (s.share.t_out <= s.t) fail_engine(s);
}

void set_throttle(FlightState& s, double dt) {
    ThrustShare& h = s.share;
    double x = 1;
    if (h.min_throttle < 1 && dt > 0) {
        const Vehicle& v = *s.vehicle;
        const LoadLimits& lim = v.limits;
        const double Fs = h.F_full * h.running;                // [N] the stage at full throttle
        const double F_other = s.F - h.F_full * h.applied;      // [N] the rest: the boosters, the ullage motors
        const double mf_other = s.mf + h.F_full * h.applied / h.c;  // [kg/s]
        const double Mt = s.m0 + s.Me;
        if (lim.max_axial_acceleration < HUGE_VAL) {
            // Vacuum thrust over mass at the step's end, no more than the limit.
            const double amax = lim.max_axial_acceleration;
            const double F_end = F_other + s.dFdt * dt;
            const double M_end = Mt + dt * mf_other + s.dmfdt * dt * dt / 2;
            x = std::min(x, (amax * M_end - F_end) / (Fs * (1 + amax * dt / h.c)));
        }
        if (lim.max_dynamic_pressure < HUGE_VAL && s.h0 < 100000) {
            // The air speed the limit allows at the step's end, against the
            // speed the step gains along the path with the thrust all along it.
            const double r = s.h0 + Re;
            const double vxa = air_vx(v, s.vx, r, s.Vr, s.h0);
            const double Va = std::sqrt(vxa * vxa + s.vy * s.vy);
            const double h1 = std::max(0.0, s.h0 + s.vy * dt);
            double p, rho, a_s, p1, rho1, a_s1;
            atmosphere(*s.air, s.h0, p, rho, a_s);
            atmosphere(*s.air, h1, p1, rho1, a_s1);
            rho = rho * v.density_factor;
            rho1 = rho1 * v.density_factor;
            if (Va > 1 && rho1 > 0) {
                const double q = rho * Va * Va / 2;
                const double D = drag_coefficient(v, Va / a_s) * v.drag_factor * s.Sref * q;
                const double M_mid = Mt + dt / 2 * (s.mf);
                const double g = GM / (r * r) - s.vx * s.vx / r;
                const double F_rest = F_other + s.dFdt * dt / 2 - p * s.Ae;
                const double V_allowed = std::sqrt(2 * q_aim * lim.max_dynamic_pressure / rho1);
                // A wind that strengthens on the way up adds its change along the path.
                const double wind_gain = v.has_wind() ? vxa / Va * (headwind(v, h1) - headwind(v, s.h0)) : 0;
                const double gain_rest = dt * ((F_rest - D) / M_mid - g * s.vy / Va) + wind_gain;
                x = std::min(x, (V_allowed - Va - gain_rest) * M_mid / (Fs * dt));
            }
        }
        if (!(x >= h.min_throttle)) x = h.min_throttle;  // NaN too
    }
    s.throttle = x;
    apply(s, x * h.running);
}

void shared_step(FlightState& s) {
    ThrustShare& h = s.share;
    const double dt = s.dt;
    if (h.t_out <= s.t) fail_engine(s);
    if (dt > 0 && h.t_out < s.t + dt) {
        // The failure at its time: the step in two.
        const double first = h.t_out - s.t;
        s.dt = first;
        if (!h.hold) set_throttle(s, first);
        s.helm->law().step(s);
        fail_engine(s);
        s.dt = dt - first;
        if (!h.hold) set_throttle(s, s.dt);
        else apply(s, s.throttle * h.running);
        s.helm->law().step(s);
        s.dt = dt;
        return;
    }
    if (dt > 0 && !h.hold) set_throttle(s, dt);
    s.helm->law().step(s);
}

}  // namespace ascent
