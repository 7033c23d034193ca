#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/drag.hpp"
#include "integrator/helm.hpp"
#include "integrator/step.hpp"
#include "integrator/step_observer.hpp"
#include "io/signals.hpp"
#include "io/text_out.hpp"
#include "state/vehicle.hpp"

namespace ascent {

void write_row(FlightState& s, double Pq, double beta, double theta) {
    if (!s.rows) return;
    // The time field once for all five streams.
    FieldCopy t;
    s.out->real(s.t, 7, 2, t);
    s.out->real(s.a, 6, 1)
        .rounded(s.vi, 6)
        .rounded(s.h0, 8)
        .rounded(s.r0, 10)
        .real(degrees(s.alpha), 7, 2)
        .real(degrees(beta), 7, 2)
        .real(degrees(theta), 7, 2)
        .real(Pq, 9, 1)
        .real(s.Me + s.m0, 10, 1)
        .end_line();
    if (s.to_file) {
        auto time = [&](TextOut& data) -> TextOut& {
            return t.size != 0 ? data.text(t) : data.real(s.t, 7, 2);
        };
        time(*s.speed_file).real_apart(s.vi / 1000, 6, 3).end_line();
        time(*s.height_file).real_apart(s.h0 / 1000, 9, 3).end_line();
        time(*s.accel_file).real_apart(s.a, 8, 3).end_line();
        time(*s.dynpres_file).real_apart(Pq / 1000, 9, 4).end_line();
    }
}

double air_alpha(const FlightState& s, double beta, double theta) {
    return s.helm->law().elevation(s, beta, theta) - theta;
}

void step_record(FlightState& s) {
    Forces f{};
    f.r = s.h0 + Re;
    s.vi = std::sqrt(s.vx * s.vx + s.vy * s.vy);
    f.Mt = s.m0 + s.Me;
    SteeringLaw& law = s.helm->law();
    const SteeringLaw::Needs needs = law.needs();
    StepRepeats& rep = s.helm->repeats;
    f.beta = std::atan(s.vy / s.vx);
    rep.beta_vx = s.vx;
    rep.beta_vy = s.vy;
    rep.beta = f.beta;
    f.vxa = s.vx - f.r * s.Vr / Re;
    f.Va = std::sqrt(f.vxa * f.vxa + s.vy * s.vy);
    // Of most laws only a row that someone reads wants theta.
    const bool read = s.rows || s.observer != nullptr || s.track_q_alpha;
    if (f.vxa < 1e-6) {
        f.theta = pi / 2;
    } else if (!read && !needs.row_theta) {
        f.theta = 0;
    } else {
        f.theta = std::atan(s.vy / f.vxa);
        rep.theta_vxa = f.vxa;
        rep.theta_vy = s.vy;
        rep.theta = f.theta;
    }

    double Pq, Dq;
    if (!needs.air) {
        Pq = 0;
        s.a = s.F / f.Mt;
        Dq = 0;
    } else {
        double pressure, density, sound_speed;
        atmosphere(*s.air, s.h0, pressure, density, sound_speed);
        rep.h0 = s.h0;
        rep.pressure = pressure;
        rep.density = density;
        rep.sound_speed = sound_speed;
        density = density * s.vehicle->density_factor;
        // The square first: (density * Va) * Va rounds differently.
        const double Va2 = f.Va * f.Va;
        Pq = density * Va2 / 2;
        f.Fn = s.F - pressure * s.Ae;
        if (f.Fn < 0) f.Fn = 0;
        s.a = f.Fn / f.Mt;
        const double Cd = drag_coefficient(*s.vehicle, f.Va / sound_speed) * s.vehicle->drag_factor;
        Dq = Cd * Pq;
    }

    for (int i = 1; i <= s.nstage && i <= 4; ++i) {
        if (s.Mst[i] < s.m0 + s.Me) {
            const double Fint = Dq * s.Cst[i] + s.a * s.Mst[i];  // [N]
            if (s.Fmax[i] < Fint) {
                s.Fmax[i] = Fint;
                s.tFmax[i] = s.t;
            }
        }
    }
    f.D = Dq * s.Sref;

    if (s.track_maxima) {
        if (s.a > s.amax) {
            s.amax = s.a;
            s.t_amax = s.t;
        }
        if (Pq > s.qmax) {
            s.qmax = Pq;
            s.t_qmax = s.t;
        }
    }

    // Angle-of-attack update of the steering law.
    law.record(s, f, Pq, read);

    write_row(s, Pq, f.beta, f.theta);
    s.q = Pq;
    if (s.track_q_alpha) {
        const double qa = Pq * std::fabs(degrees(air_alpha(s, f.beta, f.theta)));
        if (qa > s.q_alpha_max) {
            s.q_alpha_max = qa;
            s.t_q_alpha_max = s.t;
        }
    }

    s.sma = 1 / (2 / f.r - (s.vx * s.vx + s.vy * s.vy) / GM);
    const double e2 = 1 - (s.vx * f.r) * (s.vx * f.r) / (s.sma * GM);
    s.ecc = e2 >= 0 ? std::sqrt(e2) : 1;
    s.hp = (1 - s.ecc) * s.sma - Re;
    s.ha = (1 + s.ecc) * s.sma - Re;

    if (s.observer != nullptr) s.observer->row(s, {kind_of_step(s.dt), s.a, s.vi, s.alpha, f.beta, f.theta, Pq, air_alpha(s, f.beta, f.theta)});

    // Stopping here leaves the output ending on a complete row.
    check_interrupt();
}

}  // namespace ascent
