#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/drag.hpp"
#include "io/signals.hpp"
#include "io/text_out.hpp"
#include "integrator/step.hpp"
#include "phases/vehicle.hpp"

namespace ascent {

namespace {
constexpr double deg = 180 / pi;
}

void write_row(FlightState& s, double Pq, double beta, double theta) {
    if (!s.rows) return;
    s.out->real(s.t, 7, 2)
        .real(s.a, 6, 1)
        .rounded(s.vi, 6)
        .rounded(s.h0, 8)
        .rounded(s.r0, 10)
        .real(s.alpha * deg, 7, 2)
        .real(beta * deg, 7, 2)
        .real(theta * deg, 7, 2)
        .real(Pq, 9, 1)
        .real(s.Me + s.m0, 10, 1)
        .end_line();
    if (s.to_file) {
        s.speed_file->real(s.t, 7, 2).real(s.vi / 1000, 6, 3).end_line();
        s.height_file->real(s.t, 7, 2).real(s.h0 / 1000, 9, 3).end_line();
        s.accel_file->real(s.t, 7, 2).real(s.a, 8, 3).end_line();
        s.dynpres_file->real(s.t, 7, 2).real(Pq / 1000, 9, 4).end_line();
    }
}

void step_record(FlightState& s) {
    Forces f{};
    f.r = s.h0 + Re;
    s.vi = std::sqrt(s.vx * s.vx + s.vy * s.vy);
    f.Mt = s.m0 + s.Me;
    f.beta = std::atan(s.vy / s.vx);
    f.vxa = s.vx - f.r * s.Vr / Re;
    f.Va = std::sqrt(f.vxa * f.vxa + s.vy * s.vy);
    f.theta = f.vxa < 1e-6 ? pi / 2 : std::atan(s.vy / f.vxa);

    double Pq, Dq;
    if (s.mode == 2) {
        Pq = 0;
        s.a = s.F / f.Mt;
        Dq = 0;
    } else {
        double pressure, density, sound_speed;
        atmosphere(*s.air, s.h0, pressure, density, sound_speed);
        density = density * s.vehicle->density_factor;
        Pq = density * f.Va * f.Va / 2;
        f.Fn = s.F - pressure * s.Ae;
        if (f.Fn < 0) f.Fn = 0;
        s.a = f.Fn / f.Mt;
        const double Cd = drag_coefficient(f.Va / sound_speed) * s.vehicle->drag_factor;
        Dq = Cd * Pq;
    }

    for (int i = 1; i <= s.nstage && i <= 4; ++i) {
        if (s.Mst[i] < s.m0 + s.Me) {
            s.Fint = Dq * s.Cst[i] + s.a * s.Mst[i];
            if (s.Fmax[i] < s.Fint) {
                s.Fmax[i] = s.Fint;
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
    if (s.mode == 0) {
        if (s.gravity_turn) s.alpha = f.theta - f.beta;
    } else if (s.mode == 1) {
        double ax, ay;
        guidance(s, f, s.vx, s.vy, ax, ay, s.alpha);
    } else {
        s.alpha = 0;
    }

    write_row(s, Pq, f.beta, f.theta);

    s.sma = 1 / (2 / f.r - (s.vx * s.vx + s.vy * s.vy) / GM);
    const double e2 = 1 - (s.vx * f.r) * (s.vx * f.r) / (s.sma * GM);
    s.ecc = e2 >= 0 ? std::sqrt(e2) : 1;
    s.hp = (1 - s.ecc) * s.sma - Re;
    s.ha = (1 + s.ecc) * s.sma - Re;

    // Stopping here leaves the output ending on a complete row.
    check_interrupt();
}

}  // namespace ascent
