#include "integrator/step.hpp"

#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/drag.hpp"
#include "io/failure.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

// The vertical acceleration the guidance asks for, the force that gives it
// and the angle of attack that would point the thrust so.
struct Command {
    double acmd, Fy, cmd;
};

Command command(double kguid, const Forces& f, double vx, double vy, double power) {
    const double r = f.r;
    double acmd = power * kguid;
    if (vy < 0) acmd = -acmd;
    double Fy = (acmd - vx * vx / r + GM / (r * r)) * f.Mt + vy * f.D / f.Va;
    if (f.Fn < Fy + 1e-6)
        Fy = f.Fn;
    else if (f.Fn < -Fy + 1e-6)
        Fy = -f.Fn;
    double q = Fy / f.Fn;
    double sq = std::sqrt(1 / (q * q) - 1);
    double elevation = sq == 0 ? pi / 2 : std::atan(1 / sq);
    double cmd = Fy > 0 ? elevation - f.beta : -elevation - f.beta;
    return {acmd, Fy, cmd};
}

double limited(double maxa, double cmd) { return cmd > 0 ? maxa : -maxa; }

double angle_of(double kguid, double maxa, const Forces& f, double vx, double vy, double power) {
    const double cmd = command(kguid, f, vx, vy, power).cmd;
    return maxa < std::fabs(cmd) ? limited(maxa, cmd) : cmd;
}

}  // namespace

double guidance_angle(const FlightState& s, const Forces& f, double vx, double vy, double power) {
    return angle_of(s.kguid, s.maxa, f, vx, vy, power);
}

void defer_guidance_angle(FlightState& s, const Forces& f, double vx, double vy, double power) {
    s.deferred_alpha = {true, f, vx, vy, power, s.kguid, s.maxa};
}

void resolve_deferred_angle(FlightState& s) {
    DeferredAngle& d = s.deferred_alpha;
    if (!d.pending) return;
    s.alpha = angle_of(d.kguid, d.maxa, d.f, d.vx, d.vy, d.power);
    d.pending = false;
}

void guidance(const FlightState& s, const Forces& f, double vx, double vy, double power, double& ax, double& ay,
              double& angle) {
    const double r = f.r;
    const auto [acmd, Fy, cmd] = command(s.kguid, f, vx, vy, power);
    if (s.maxa < std::fabs(cmd)) {
        angle = limited(s.maxa, cmd);
        double psi = angle + f.beta;
        ax = (std::cos(psi) * f.Fn - f.vxa * f.D / f.Va) / f.Mt - vy * vx / r;
        ay = (std::sin(psi) * f.Fn - vy * f.D / f.Va) / f.Mt + vx * vx / r - GM / (r * r);
    } else {
        angle = cmd;
        ax = (std::sqrt(f.Fn * f.Fn - Fy * Fy) - f.vxa * f.D / f.Va) / f.Mt - vy * vx / r;
        ay = acmd;
    }
}

double tangent_elevation(const FlightState& s, const Forces& f, double Pq, double u) {
    double psi = std::atan(u);
    if (Pq > s.vehicle->q_alpha_limit) {
        const double limit = s.vehicle->alpha_max_air_deg * pi / 180;
        if (psi > f.theta + limit) psi = f.theta + limit;
        if (psi < f.theta - limit) psi = f.theta - limit;
    }
    return psi;
}

namespace {

// [N] below this the thrust is negative, not a ramp's end rounded past zero.
constexpr double reversed_thrust = 1;

// The thrust's direction cosines off the local horizontal, without
// trigonometry outside the dense air.
void tangent_direction(const FlightState& s, const Forces& f, double Pq, double u, double& cs, double& sn) {
    if (Pq > s.vehicle->q_alpha_limit) {
        const double psi = tangent_elevation(s, f, Pq, u);
        cs = std::cos(psi);
        sn = std::sin(psi);
        return;
    }
    cs = 1 / std::sqrt(1 + u * u);
    sn = u * cs;
}

bool finite_state(const FlightState& s) {
    return std::isfinite(s.vx) && std::isfinite(s.h0) && std::isfinite(s.vy) && std::isfinite(s.r0) &&
           std::isfinite(s.phi) && std::isfinite(s.m0) && std::isfinite(s.mf) && std::isfinite(s.F) &&
           std::isfinite(s.dV) && std::isfinite(s.t);
}

}  // namespace

void step(FlightState& s) {
    // The two places a step flies on the angle of the last row.
    if (s.deferred_alpha.pending && ((s.mode == 1 && s.guid_init) || (s.mode == 0 && !s.gravity_turn)))
        resolve_deferred_angle(s);
    const double dt = s.dt;
    const double density_factor = s.vehicle->density_factor, drag_factor = s.vehicle->drag_factor;
    for (int i = 1; i <= 4; ++i) {
        double vx = s.vx, h0 = s.h0, vy = s.vy, phi = s.phi, m0 = s.m0, mf = s.mf, F = s.F;
        if (i > 1) {
            const double c = i == 4 ? 1.0 : 0.5;
            vx += c * s.k_vx[i - 1];
            h0 += c * s.k_h0[i - 1];
            vy += c * s.k_vy[i - 1];
            phi += c * s.k_phi[i - 1];
            m0 += c * s.k_m0[i - 1];
            mf += c * s.k_mf[i - 1];
            F += c * s.k_F[i - 1];
        }
        Forces f{};
        f.r = h0 + Re;
        f.Mt = m0 + s.Me;
        s.k_h0[i] = dt * vy;
        s.k_r0[i] = (vx * Re / f.r - s.Vr) * dt;
        s.k_phi[i] = dt * s.pitch_rate;
        s.k_m0[i] = dt * mf;
        s.k_mf[i] = dt * s.dmfdt;
        s.k_F[i] = dt * s.dFdt;
        s.k_dV[i] = dt * F / f.Mt;
        // The first stage flies the state the last record saw.
        const StepRepeats& rep = s.repeats;
        const bool first = i == 1;
        f.beta = first && same_bits(rep.beta_vx, vx) && same_bits(rep.beta_vy, vy) ? rep.beta : std::atan(vy / vx);
        double ax, ay;
        if (s.mode == 2) {
            const double A = F / f.Mt;
            const double psi = phi + f.beta;
            ax = std::cos(psi) * A - vy * vx / f.r;
            ay = vx * vx / f.r + std::sin(psi) * A - GM / (f.r * f.r);
        } else {
            f.vxa = vx - f.r * s.Vr / Re;
            f.Va = std::sqrt(f.vxa * f.vxa + vy * vy);
            // The guidance steers by beta: only the attitude mode needs theta
            // (and the tangent mode in dense air, below).
            if (s.mode == 1 || s.mode == 3)
                f.theta = 0;
            else if (f.vxa < 1e-6)
                f.theta = pi / 2;
            else
                f.theta = first && same_bits(rep.theta_vxa, f.vxa) && same_bits(rep.theta_vy, vy) ? rep.theta
                                                                                                    : std::atan(vy / f.vxa);
            double pressure, density, sound_speed;
            if (first && same_bits(rep.h0, h0)) {
                pressure = rep.pressure;
                density = rep.density;
                sound_speed = rep.sound_speed;
            } else {
                atmosphere(*s.air, h0, pressure, density, sound_speed);
            }
            density = density * density_factor;
            f.Fn = F - pressure * s.Ae;
            if (f.Fn < 0) f.Fn = 0;
            // The square first, as the step record has it.
            const double Va2 = f.Va * f.Va;
            const double Pq = density * Va2 / 2;
            const double Cd = drag_coefficient(*s.vehicle, f.Va / sound_speed) * drag_factor;
            f.D = Cd * s.Sref * Pq;
            if (s.mode == 1) {
                const double power = first && same_bits(rep.power_kexp, s.kexp) && same_bits(rep.power_vy, vy)
                                         ? rep.power
                                         : guidance_power(s.kexp, vy);
                if (s.guid_init) {
                    s.kguid = ((std::sin(s.alpha + f.beta) * f.Fn - vy * f.D / f.Va) / f.Mt + vx * vx / f.r -
                               GM / (f.r * f.r)) /
                              power;
                    s.guid_init = false;
                }
                double angle;
                guidance(s, f, vx, vy, power, ax, ay, angle);
            } else if (s.mode == 3) {
                const double t_stage = i == 1 ? s.t : i == 4 ? s.t + dt : s.t + dt / 2;
                if (Pq > s.vehicle->q_alpha_limit) f.theta = f.vxa < 1e-6 ? pi / 2 : std::atan(vy / f.vxa);
                double cs, sn;
                tangent_direction(s, f, Pq, s.tan0 + s.tan_rate * (t_stage - s.t_tan), cs, sn);
                ax = (cs * f.Fn - f.vxa * f.D / f.Va) / f.Mt - vy * vx / f.r;
                ay = (sn * f.Fn - vy * f.D / f.Va) / f.Mt + vx * vx / f.r - GM / (f.r * f.r);
            } else {
                const double psi = s.gravity_turn ? phi + f.theta : s.alpha + f.beta + phi;
                ax = (std::cos(psi) * f.Fn - std::cos(f.theta) * f.D) / f.Mt - vy * vx / f.r;
                ay = (std::sin(psi) * f.Fn - std::sin(f.theta) * f.D) / f.Mt + vx * vx / f.r - GM / (f.r * f.r);
            }
        }
        s.k_vx[i] = dt * ax;
        s.k_vy[i] = dt * ay;
    }
    auto update = [](double& X, const double (&k)[5]) { X = X + ((k[3] + k[2]) * 2 + k[1] + k[4]) / 6; };
    update(s.vx, s.k_vx);
    update(s.h0, s.k_h0);
    update(s.vy, s.k_vy);
    update(s.r0, s.k_r0);
    update(s.phi, s.k_phi);
    update(s.m0, s.k_m0);
    update(s.mf, s.k_mf);
    update(s.F, s.k_F);
    update(s.dV, s.k_dV);
    s.t = s.t + dt;
    // A NaN speed or altitude would never meet the phases' stop tests.
    if (!finite_state(s)) throw RunAbandoned("Error! Flight state is no longer finite.");
    // Every step flies after liftoff: below the surface the model has no meaning.
    if (s.h0 < 0) throw RunAbandoned("Error! Vehicle hit the ground.");
    // A negative thrust makes propellant flow back into the tanks.
    if (s.F < -reversed_thrust) throw RunAbandoned("Error! Burn goes backwards: the thrust is negative.");
    step_record(s);
}

}  // namespace ascent
