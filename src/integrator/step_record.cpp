#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/drag.hpp"
#include "environment/wind.hpp"
#include "integrator/helm.hpp"
#include "integrator/step.hpp"
#include "integrator/lane_block.hpp"
#include "integrator/reports.hpp"
#include "io/signals.hpp"
#include "state/vehicle.hpp"

namespace ascent {

double air_alpha(const FlightState& s, double beta, double theta, double theta_air) {
    return s.helm->law().elevation(s, beta, theta) - theta_air;
}

namespace {

// The loads, the law's record, the orbit and the report of the row whose
// forces f, dynamic pressure Pq and drag per reference area Dq the row has
// worked out; `lane`: from a vector step's lane, which has the orbit too.
[[gnu::always_inline]] inline void finish_row(FlightState& s, const Forces& f, double Pq, double Dq, bool read,
                                              const LaneBlock* lanes, int lane) {
    for (int i = 1; i <= s.nstage && i <= 4; ++i) {
        if (s.record.Mst[i] < s.m0 + s.Me) {
            const double Fint = Dq * s.record.Cst[i] + s.a * s.record.Mst[i];  // [N]
            if (s.record.Fmax[i] < Fint) {
                s.record.Fmax[i] = Fint;
                s.record.tFmax[i] = s.t;
            }
        }
    }

    if (s.track_maxima) {
        if (s.a > s.record.amax) {
            s.record.amax = s.a;
            s.record.t_amax = s.t;
        }
        if (Pq > s.record.qmax) {
            s.record.qmax = Pq;
            s.record.t_qmax = s.t;
        }
    }

    // Angle-of-attack update of the steering law.
    SteeringLaw& law = s.helm->law();
    if (lanes != nullptr)
        law.record_lane(s, *lanes, lane, f, Pq, read);
    else
        law.record(s, f, Pq, read);

    s.q = Pq;
    // Worked out once for q alpha and the row's report.
    const double elevation = read ? s.helm->law().elevation(s, f.beta, f.theta) : 0;
    const double alpha_air = read ? elevation - f.theta_air : 0;
    if (s.track_q_alpha) {
        const double qa = Pq * std::fabs(degrees(alpha_air));
        if (qa > s.record.q_alpha_max) {
            s.record.q_alpha_max = qa;
            s.record.t_q_alpha_max = s.t;
        }
    }

    if (lanes != nullptr) {
        s.sma = lanes->sma[lane];
        s.ecc = lanes->ecc[lane];
        s.hp = lanes->hp[lane];
        s.ha = lanes->ha[lane];
    } else {
        s.sma = 1 / (2 / f.r - (s.vx * s.vx + s.vy * s.vy) / GM);
        const double e2 = 1 - (s.vx * f.r) * (s.vx * f.r) / (s.sma * GM);
        s.ecc = e2 >= 0 ? std::sqrt(e2) : 1;
        s.hp = (1 - s.ecc) * s.sma - Re;
        s.ha = (1 + s.ecc) * s.sma - Re;
    }

    if (s.reports != nullptr)
        s.reports->row(s, {kind_of_step(s.dt), s.a, s.vi, s.alpha, f.beta, f.theta, Pq, alpha_air, elevation});

    // Stopping here leaves the output ending on a complete row.
    check_interrupt();
}

}  // namespace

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
    f.vxs = s.vx - f.r * s.Vr / Re;
    const bool wind = s.vehicle->has_wind();
    f.vxa = wind ? f.vxs + headwind(*s.vehicle, s.h0) : f.vxs;
    f.Va = std::sqrt(f.vxa * f.vxa + s.vy * s.vy);
    // Unless the law steers by it, only a row someone reads wants theta.
    const bool read = s.reports != nullptr || s.track_q_alpha;
    if (f.vxs < 1e-6) {
        f.theta = pi / 2;
    } else if (!read && !needs.row_theta) {
        f.theta = 0;
    } else {
        f.theta = std::atan(s.vy / f.vxs);
        rep.theta_vxa = f.vxs;
        rep.theta_vy = s.vy;
        rep.theta = f.theta;
    }
    f.theta_air = wind && (read || needs.row_theta) ? air_path(f.vxa, s.vy) : f.theta;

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

    f.D = Dq * s.Sref;
    finish_row(s, f, Pq, Dq, read, nullptr, 0);
}

void lane_record(FlightState& s, const LaneBlock& b, int lane) {
    Forces f;
    f.r = b.r[lane];
    f.Mt = b.Mt[lane];
    f.beta = b.beta[lane];
    f.vxa = b.vxa[lane];
    f.Va = b.Va[lane];
    f.theta = b.theta[lane];
    // The lanes fly no wind.
    f.vxs = f.vxa;
    f.theta_air = f.theta;
    f.Fn = b.Fn[lane];
    f.D = b.D[lane];
    s.vi = b.vi[lane];
    s.a = b.a[lane];
    finish_row(s, f, b.Pq[lane], b.Dq[lane], b.read[lane], &b, lane);
}

}  // namespace ascent
