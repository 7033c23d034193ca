#pragma once
// The Runge-Kutta step as a law flies it: the step asks `law` for the
// accelerations at each stage. A law whose class is final and that
// overrides SteeringLaw::step with fly_step(s, *this) has its stages called
// directly, without a virtual call; any other law flies the default step.

#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/drag.hpp"
#include "environment/wind.hpp"
#include "integrator/helm.hpp"
#include "integrator/step.hpp"
#include "io/failure.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace step_detail {

// [N] below this the thrust is negative, not a ramp's end rounded past zero.
inline constexpr double reversed_thrust = 1;

inline constexpr const char* not_finite = "Error! Flight state is no longer finite.";
inline constexpr const char* hit_ground = "Error! Vehicle hit the ground.";
inline constexpr const char* thrust_reversed = "Error! Burn goes backwards: the thrust is negative.";

inline bool finite_state(const FlightState& s) {
    return std::isfinite(s.vx) && std::isfinite(s.h0) && std::isfinite(s.vy) && std::isfinite(s.r0) &&
           std::isfinite(s.phi) && std::isfinite(s.m0) && std::isfinite(s.mf) && std::isfinite(s.F) &&
           std::isfinite(s.dV) && std::isfinite(s.t);
}

}  // namespace step_detail

// The step of fly_step, with or without the vehicle's wind: a calm run's
// step carries nothing of it.
template <bool wind, class Law>
void fly_step_in(FlightState& s, Law& law) {
    const SteeringLaw::Needs needs = law.needs();
    const StepRepeats& rep = s.helm->repeats;
    const double dt = s.dt;
    const double density_factor = s.vehicle->density_factor, drag_factor = s.vehicle->drag_factor;
    // RK4 increments, index = stage
    double k_vx[5], k_h0[5], k_vy[5], k_r0[5], k_phi[5], k_m0[5], k_mf[5], k_F[5], k_dV[5];
    for (int i = 1; i <= 4; ++i) {
        double vx = s.vx, h0 = s.h0, vy = s.vy, phi = s.phi, m0 = s.m0, mf = s.mf, F = s.F;
        if (i > 1) {
            const double c = i == 4 ? 1.0 : 0.5;
            vx += c * k_vx[i - 1];
            h0 += c * k_h0[i - 1];
            vy += c * k_vy[i - 1];
            phi += c * k_phi[i - 1];
            m0 += c * k_m0[i - 1];
            mf += c * k_mf[i - 1];
            F += c * k_F[i - 1];
        }
        Forces f{};
        f.r = h0 + Re;
        f.Mt = m0 + s.Me;
        k_h0[i] = dt * vy;
        k_r0[i] = (vx * Re / f.r - s.Vr) * dt;
        k_phi[i] = dt * s.pitch_rate;
        k_m0[i] = dt * mf;
        k_mf[i] = dt * s.dmfdt;
        k_F[i] = dt * s.dFdt;
        k_dV[i] = dt * F / f.Mt;
        // The first stage flies the state the last record saw.
        const bool first = i == 1;
        f.beta = first && same_bits(rep.beta_vx, vx) && same_bits(rep.beta_vy, vy) ? rep.beta : std::atan(vy / vx);
        const Stage x{i, i == 1 ? s.t : i == 4 ? s.t + dt : s.t + dt / 2, vx, vy, phi, F};
        double Pq = 0;
        if (needs.air) {
            f.vxs = vx - f.r * s.Vr / Re;
            if constexpr (wind)
                f.vxa = f.vxs + headwind(*s.vehicle, h0);
            else
                f.vxa = f.vxs;
            f.Va = std::sqrt(f.vxa * f.vxa + vy * vy);
            if (!needs.stage_theta)
                f.theta = 0;
            else if (f.vxs < 1e-6)
                f.theta = pi / 2;
            else
                f.theta = first && same_bits(rep.theta_vxa, f.vxs) && same_bits(rep.theta_vy, vy) ? rep.theta
                                                                                                    : std::atan(vy / f.vxs);
            if constexpr (wind)
                f.theta_air = needs.stage_theta ? air_path(f.vxa, vy) : f.theta;
            else
                f.theta_air = f.theta;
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
            Pq = density * Va2 / 2;
            const double Cd = drag_coefficient(*s.vehicle, f.Va / sound_speed) * drag_factor;
            f.D = Cd * s.Sref * Pq;
        }
        const Acceleration a = law.thrust(s, x, f, Pq);
        k_vx[i] = dt * a.ax;
        k_vy[i] = dt * a.ay;
    }
    auto update = [](double& X, const double (&k)[5]) { X = X + ((k[3] + k[2]) * 2 + k[1] + k[4]) / 6; };
    update(s.vx, k_vx);
    update(s.h0, k_h0);
    update(s.vy, k_vy);
    update(s.r0, k_r0);
    update(s.phi, k_phi);
    update(s.m0, k_m0);
    update(s.mf, k_mf);
    update(s.F, k_F);
    update(s.dV, k_dV);
    s.t = s.t + dt;
    // A NaN speed or altitude would never meet the phases' stop tests.
    if (!step_detail::finite_state(s)) throw RunAbandoned(step_detail::not_finite);
    // Every step flies after liftoff: below the surface the model has no meaning.
    if (s.h0 < 0) throw RunAbandoned(step_detail::hit_ground);
    // A negative thrust makes propellant flow back into the tanks.
    if (s.F < -step_detail::reversed_thrust) throw RunAbandoned(step_detail::thrust_reversed);
    step_record(s);
}

template <class Law>
void fly_step(FlightState& s, Law& law) {
    if (s.vehicle->has_wind())
        fly_step_in<true>(s, law);
    else
        fly_step_in<false>(s, law);
}

}  // namespace ascent
