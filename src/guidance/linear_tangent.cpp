#include "guidance/linear_tangent.hpp"

#include <cmath>

#include "integrator/helm.hpp"
#include "integrator/lane_block.hpp"
#include "integrator/law_step.hpp"
#include "integrator/throttle.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

constexpr const double (&node)[6] = gauss_node;
constexpr const double (&weight)[6] = gauss_weight;

// The residuals of the three conditions at x (angular momentum over rT and
// radial speed in m/s, radius in m) and their derivatives by A, B and T.
struct Residuals {
    double R[3];
    double J[3][3];
};

// [s] from now, when the thrust turning from p.slew_from at p.slew_rate
// meets the elevation atan(A + B t) of x, by bisection; 0 when it never
// does before T, where the turn would leave the law nothing to steer.
double slew_end(const TangentProblem& p, const TangentSolution& x) {
    auto apart = [&](double t) { return std::fabs(std::atan(x.A + x.B * t) - p.slew_from) - p.slew_rate * t; };
    if (!(apart(0) > 0) || !(apart(x.T) <= 0)) return 0;
    double lo = 0, hi = x.T;
    for (int i = 0; i < 60 && hi - lo > 1e-9; ++i) {
        const double mid = lo + (hi - lo) / 2;
        (apart(mid) > 0 ? lo : hi) = mid;
    }
    return hi;
}

// The residuals of the law flown from now (Slew false), or of the law after
// the turn to it at the vehicle's rate limit, whose start A and B do not move.
template <bool Slew>
bool residuals(const TangentProblem& p, const TangentSolution& x, Residuals& e) {
    const double r0 = p.r0, rT = p.target.r, T = x.T;
    if (!(T > 0)) return false;
    double t_slew = 0, turn = 0;  // [s], [rad/s] signed
    if constexpr (Slew) {
        t_slew = slew_end(p, x);
        turn = std::atan(x.A) > p.slew_from ? p.slew_rate : -p.slew_rate;
    }
    const double g0 = GM / (r0 * r0) - p.vh0 * p.vh0 / r0;
    const double gT = GM / (rT * rT) - p.target.vh * p.target.vh / rT;
    double Ic = 0, Ict = 0, Is = 0, Ist = 0;
    double dIc[2] = {}, dIs[2] = {}, dIst[2] = {};
    double aT = 0;
    double start = 0;
    for (int k = 0; k < p.segments; ++k) {
        const ThrustSegment& g = p.segment[k];
        const bool last = k == p.segments - 1;
        const double end = last ? T : start + g.duration;
        if (!(end > start)) {
            if (last) return false;  // the time to go ends before the last burn
            continue;
        }
        if (g.F > 0) {
            const double tau = g.m * g.c / g.F;  // [s] to burn the whole mass
            if (!(end - start < tau)) return false;
            if (Slew && t_slew > start) {
                // A turn ends inside a segment: each part is smooth.
                const double hi = std::fmin(t_slew, end), half = (hi - start) / 2, mid = (start + hi) / 2;
                for (int i = 0; i < 6; ++i) {
                    const double t = mid + half * node[i];
                    const double wa = half * weight[i] * g.c / (tau - (t - start));
                    const double psi = p.slew_from + turn * t;
                    const double u = std::tan(psi), q = std::cos(psi);
                    const double r = r0 + (rT - r0) * t / T;
                    Ic += wa * q * r;
                    Ict += wa * q * t;
                    Is += wa * u * q;
                    Ist += wa * (T - t) * u * q;
                }
            }
            // On the law from lo on.
            const double lo = Slew ? std::fmax(start, std::fmin(t_slew, end)) : start;
            const double half = (end - lo) / 2, mid = (lo + end) / 2;
            for (int i = 0; i < 6 && lo < end; ++i) {
                const double t = mid + half * node[i];
                const double wa = half * weight[i] * g.c / (tau - (t - start));
                const double u = x.A + x.B * t;
                const double q = 1 / std::sqrt(1 + u * u);
                const double q3 = q * q * q;
                const double r = r0 + (rT - r0) * t / T;
                Ic += wa * q * r;
                Ict += wa * q * t;
                Is += wa * u * q;
                Ist += wa * (T - t) * u * q;
                const double dc = -wa * r * u * q3, ds = wa * q3, dst = ds * (T - t);
                dIc[0] += dc;
                dIc[1] += dc * t;
                dIs[0] += ds;
                dIs[1] += ds * t;
                dIst[0] += dst;
                dIst[1] += dst * t;
            }
            if (last) aT = g.c / (tau - (T - start));
        }
        start = end;
    }
    double uT = x.A + x.B * T, qT = 1 / std::sqrt(1 + uT * uT);
    if (Slew && t_slew >= T) {
        uT = std::tan(p.slew_from + turn * T);
        qT = std::cos(p.slew_from + turn * T);
    }
    const double g1 = (g0 + gT) / 2, g2 = g0 / 3 + gT / 6;
    e.R[0] = (r0 * p.vh0 + Ic) / rT - p.target.vh;
    e.R[1] = p.vr0 + Is - g1 * T - p.target.vr;
    e.R[2] = r0 + p.vr0 * T + Ist - g2 * T * T - rT;
    e.J[0][0] = dIc[0] / rT;
    e.J[0][1] = dIc[1] / rT;
    e.J[0][2] = aT * qT - (rT - r0) / (T * T) * Ict / rT;
    e.J[1][0] = dIs[0];
    e.J[1][1] = dIs[1];
    e.J[1][2] = aT * uT * qT - g1;
    e.J[2][0] = dIst[0];
    e.J[2][1] = dIst[1];
    e.J[2][2] = p.vr0 + Is - 2 * g2 * T;
    return std::isfinite(e.R[0]) && std::isfinite(e.R[1]) && std::isfinite(e.R[2]);
}

// A miss in m/s: the radius's over the time to go.
double size(const Residuals& e, double T) {
    const double r = e.R[2] / T;
    return e.R[0] * e.R[0] + e.R[1] * e.R[1] + r * r;
}

bool converged(const Residuals& e) {
    return std::fabs(e.R[0]) < 1e-3 && std::fabs(e.R[1]) < 1e-3 && std::fabs(e.R[2]) < 0.1;
}

double det3(const double (&m)[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The elevation of the thrust whose tangent is u, held within the vehicle's
// angle of attack limit of the air-relative path theta in dense air.
double tangent_elevation(const Vehicle& v, double theta, double Pq, double u) {
    double psi = std::atan(u);
    if (Pq > v.q_alpha_limit) {
        const double limit = v.alpha_max_air_deg * pi / 180;
        if (psi > theta + limit) psi = theta + limit;
        if (psi < theta - limit) psi = theta - limit;
    }
    return psi;
}

}  // namespace

Insertion insertion_of(const OrbitTarget& t) {
    const double rp = Re + t.perigee_km * 1000, ra = Re + t.apogee_km * 1000;
    return {rp, 0, std::sqrt(GM * 2 * ra / (rp * (rp + ra)))};
}

namespace {

template <bool Slew>
bool solve_tangent(const TangentProblem& p, TangentSolution& x, int iterations) {
    TangentSolution y = x;
    Residuals e;
    if (!residuals<Slew>(p, y, e)) return false;
    for (int it = 0; it < iterations && !converged(e); ++it) {
        // Cramer's rule on J d = -R.
        const double D = det3(e.J);
        if (!(std::fabs(D) > 0) || !std::isfinite(D)) return false;
        double d[3];
        for (int k = 0; k < 3; ++k) {
            double m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m[i][j] = j == k ? -e.R[i] : e.J[i][j];
            d[k] = det3(m) / D;
        }
        // Halved until the miss shrinks: far from the solution a full step
        // may leave the model (a time to go past the burnt-out mass).
        double lambda = 1;
        bool better = false;
        for (int h = 0; h < 10 && !better; ++h, lambda /= 2) {
            const TangentSolution z{y.A + lambda * d[0], y.B + lambda * d[1], y.T + lambda * d[2]};
            Residuals f;
            if (residuals<Slew>(p, z, f) && size(f, z.T) < size(e, y.T)) {
                y = z;
                e = f;
                better = true;
            }
        }
        if (!better) return false;
    }
    if (!converged(e)) return false;
    x = y;
    return true;
}

}  // namespace

bool solve_tangent(const TangentProblem& p, TangentSolution& x, int iterations) {
    return p.slew_rate > 0 ? solve_tangent<true>(p, x, iterations) : solve_tangent<false>(p, x, iterations);
}

TangentProblem LinearTangentLaw::problem(const FlightState& s) const {
    TangentProblem p;
    p.r0 = s.h0 + Re;
    p.vr0 = s.vy;
    p.vh0 = s.vx;
    p.target = aim_;
    if (s.share.on) {
        // A stage at a share of its thrust burns on at the thrust it flies
        // now, for as long as its propellant lasts at that flow.
        p.segments = burn_.segments;
        for (int k = 0; k < burn_.segments; ++k) p.segment[k] = burn_.segment[k];
        p.segment[0].F = shared_thrust(s);
        p.segment[0].m = s.m0 + s.Me;
        if (burn_.segments > 1 && s.mf < 0) p.segment[0].duration = -s.m0 / s.mf;
        return p;
    }
    // Segments flown already are dropped; the one under way starts now, at
    // the state's mass.
    double elapsed = s.t - t_begin_;
    p.segments = 0;
    for (int k = 0; k < burn_.segments; ++k) {
        ThrustSegment g = burn_.segment[k];
        const bool last = k == burn_.segments - 1;
        if (p.segments == 0) {
            if (!last && g.duration <= elapsed) {
                elapsed -= g.duration;
                continue;
            }
            if (!last) g.duration -= elapsed;
            g.m = s.m0 + s.Me;
        }
        p.segment[p.segments++] = g;
    }
    return p;
}

// A stage that may end early flies one of two smooth problems, where one
// with the time to go free to end in either would have a kink at the
// burnout: the stage alone, its burn open, or burnt out and the last
// segment completing. `q` and `x` are the one `by_itself` names, from `guess`.
void LinearTangentLaw::regime(const TangentProblem& p, bool by_itself, const TangentSolution& guess, TangentProblem& q,
                              TangentSolution& x) {
    q = p;
    x = guess;
    if (by_itself) {
        q.segments = 1;
        x.T = std::fmin(x.T, p.segment[0].duration);
    } else {
        x.T = std::fmax(x.T, p.segment[0].duration + p.segment[1].duration + 1);
    }
}

bool LinearTangentLaw::fits(const TangentProblem& p, bool by_itself, const TangentSolution& x) {
    return by_itself ? x.T <= p.segment[0].duration : x.T >= p.segment[0].duration + p.segment[1].duration;
}

void LinearTangentLaw::solve(FlightState& s, TangentSolution guess, int iterations) {
    ++record_.cycles;
    TangentProblem p = problem(s);
    // Lanes fly no run whose vehicle limits the rate: only here is it solved for.
    if (s.vehicle->limits_attitude_rate()) {
        p.slew_rate = s.vehicle->limits.max_attitude_rate * pi / 180;
        p.slew_from = s.attitude;
    }
    if (!burn_.ends_early || p.segments == 1) {
        take(s, solve_tangent(p, guess, iterations), guess);
        return;
    }
    // The one the guess lies in is tried first.
    for (bool first : {true, false}) {
        const bool by_itself = (guess.T <= p.segment[0].duration) == first;
        TangentProblem q;
        TangentSolution x;
        regime(p, by_itself, guess, q, x);
        if (solve_tangent(q, x, iterations) && fits(p, by_itself, x)) {
            take(s, true, x);
            return;
        }
    }
    take(s, false, guess);
}

void LinearTangentLaw::take_lane(FlightState& s, bool converged, const TangentSolution& solution) {
    if (!pending_.regime) {
        take(s, converged, solution);
        return;
    }
    // The lanes solved the regime the guess lies in; the other, if that
    // one failed, is solved here, as solve() would.
    pending_.regime = false;
    const TangentProblem p = problem(s);
    if (converged && fits(p, pending_.by_itself, solution)) {
        take(s, true, solution);
        return;
    }
    TangentProblem q;
    TangentSolution x;
    regime(p, !pending_.by_itself, pending_.guess, q, x);
    if (solve_tangent(q, x, pending_.iterations) && fits(p, !pending_.by_itself, x)) take(s, true, x);
    else take(s, false, pending_.guess);
}

void LinearTangentLaw::take(FlightState& s, bool converged, const TangentSolution& guess) {
    if (converged) {
        x_ = guess;
        t_solved_ = s.t;
        solved_ = true;
    } else {
        if (record_.unconverged++ == 0) {
            record_.first_unconverged_t = s.t;
            record_.first_unconverged_phase = s.phase;
        }
        // With no solution yet, the guess is the last word.
        if (!solved_) {
            x_ = guess;
            t_solved_ = s.t;
        }
    }
    tan0_ = x_.A;
    tan_rate_ = x_.B;
    t_tan_ = t_solved_;
}

void LinearTangentLaw::begin(FlightState& s, const GuidedBurn& burn) {
    const Vehicle& v = *s.vehicle;
    burn_ = burn;
    t_begin_ = s.t;
    aim_ = aim_of(v, burn);
    s.helm->steer(s, *this);
    prograde_ = along_velocity_to(burn);
    if (prograde_) {
        sma_ = Re + (target_.perigee_km + target_.apogee_km) * 500;
        along_velocity(s);
        return;
    }

    const double since = s.t - t_solved_;
    TangentSolution guess{x_.A + x_.B * since, x_.B, x_.T - since};
    if (!solved_ || !(guess.T > v.guidance_freeze)) {
        // The speed still missing, burnt by the segments in turn.
        double dv = std::hypot(aim_.vh - s.vx, aim_.vr - s.vy), T = 0;
        const TangentProblem p = problem(s);
        for (int k = 0; k < p.segments; ++k) {
            const ThrustSegment& g = p.segment[k];
            if (k < p.segments - 1) {
                T += g.duration;
                if (g.F > 0) dv -= g.c * std::log(g.m / (g.m - g.F / g.c * g.duration));
            } else {
                T += g.m * g.c / g.F * (1 - std::exp(-std::fmax(dv, 1.0) / g.c));
            }
        }
        guess = {std::tan(std::atan2(s.vy, s.vx)), 0, T};
    }
    solve(s, guess, 50);
}

void LinearTangentLaw::along_velocity(const FlightState& s) {
    tan0_ = s.vy / s.vx;
    tan_rate_ = 0;
    t_tan_ = s.t;
}

bool LinearTangentLaw::due(FlightState& s, TangentSolution& guess, int& iterations) {
    if (s.dt < 0) return false;  // a step back retraces the solved path
    if (prograde_) {
        along_velocity(s);
        return false;
    }
    const Vehicle& v = *s.vehicle;
    const double since = s.t - t_solved_;
    if (since < v.guidance_cycle - 1e-9) return false;
    // Near the cutoff the time to go is all but zero and the solution
    // ill-conditioned: the steering is held, the cutoff tracked.
    if (x_.T - since < v.guidance_freeze) return false;
    // So near its burnout a stage that leaves the rest to a later burn
    // would steer that burn's few seconds: held too.
    // A stage at a share of its thrust burns out when its flow now says.
    const double burn_left = s.share.on && s.mf < 0 ? -s.m0 / s.mf : t_begin_ + burn_.segment[0].duration - s.t;
    if (burn_.ends_early && burn_left < v.guidance_freeze) return false;
    guess = {x_.A + x_.B * since, x_.B, x_.T - since};
    iterations = static_cast<int>(std::fmin(v.guidance_iterations, 100));
    return true;
}

void LinearTangentLaw::cycle(FlightState& s) {
    TangentSolution guess;
    int iterations;
    if (due(s, guess, iterations)) solve(s, guess, iterations);
}

bool LinearTangentLaw::lane_cycle(FlightState& s, TangentProblem& p, TangentSolution& guess, int& iterations) {
    cycled_ = true;
    if (!due(s, guess, iterations)) return false;
    ++record_.cycles;
    p = problem(s);
    if (burn_.ends_early && p.segments > 1) {
        const bool by_itself = guess.T <= p.segment[0].duration;
        pending_ = {true, by_itself, guess, iterations};
        TangentProblem q;
        regime(p, by_itself, guess, q, guess);
        p = q;
    }
    return true;
}

Insertion LinearTangentLaw::aim_of(const Vehicle& v, const GuidedBurn& burn) const {
    Insertion aim = insertion_of(target_);
    if (!burn.final) aim.vh -= v.dv_cps_share;
    return aim;
}

bool LinearTangentLaw::along_velocity_to(const GuidedBurn& burn) const {
    // A final burn with later burns in its model is not the last one.
    return burn.final && burn.segments == 1 && !burn.planned && target_.apogee_km > target_.perigee_km;
}

double LinearTangentLaw::gain(const FlightState& s, bool prograde, double sma, const Insertion& aim) {
    const double r = s.h0 + Re;
    if (prograde) {
        // The speed of the target's energy at this radius, by vis-viva.
        return std::sqrt(GM * (2 / r - 1 / sma)) - std::sqrt(s.vx * s.vx + s.vy * s.vy);
    }
    // The angular momentum still missing, as speed along the thrust as the
    // step last flew it (held to the air's limit, it may be far from the
    // law's); nearly vertical, a burn gains next to no angular momentum.
    const double elevation = s.alpha + std::atan(s.vy / s.vx);
    return (aim.r * aim.vh - r * s.vx) / r / std::fmax(std::cos(elevation), 0.05);
}

double LinearTangentLaw::to_gain(const FlightState& s) const { return gain(s, prograde_, sma_, aim_); }

double LinearTangentLaw::to_gain_of(const FlightState& s, const GuidedBurn& burn) const {
    return gain(s, along_velocity_to(burn), Re + (target_.perigee_km + target_.apogee_km) * 500,
                aim_of(*s.vehicle, burn));
}

void LinearTangentLaw::step(FlightState& s) { fly_step(s, *this); }

Acceleration LinearTangentLaw::thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) {
    const double vx = x.vx, vy = x.vy;
    const double u = tan0_ + tan_rate_ * (x.t - t_tan_);
    // The thrust's direction cosines off the local horizontal, without
    // trigonometry outside the dense air.
    double cs, sn;
    if (Pq > s.vehicle->q_alpha_limit) {
        const double theta = f.vxs < 1e-6 ? pi / 2 : std::atan(vy / f.vxs);
        const double psi = tangent_elevation(*s.vehicle, theta, Pq, u);
        cs = std::cos(psi);
        sn = std::sin(psi);
    } else {
        cs = 1 / std::sqrt(1 + u * u);
        sn = u * cs;
    }
    return {(cs * f.Fn - f.vxa * f.D / f.Va) / f.Mt - vy * vx / f.r,
            (sn * f.Fn - vy * f.D / f.Va) / f.Mt + vx * vx / f.r - GM / (f.r * f.r)};
}

double LinearTangentLaw::aim(FlightState& s, const Stage& x, const Forces& f, double Pq) {
    const double u = tan0_ + tan_rate_ * (x.t - t_tan_);
    if (!(Pq > s.vehicle->q_alpha_limit)) return std::atan(u);
    const double theta = f.vxa < 1e-6 ? pi / 2 : std::atan(x.vy / f.vxa);
    return tangent_elevation(*s.vehicle, theta, Pq, u);
}

void LinearTangentLaw::record(FlightState& s, const Forces& f, double Pq, bool) {
    // In lanes the pool has run this row's cycle already.
    if (!cycled_) cycle(s);
    cycled_ = false;
    s.alpha = tangent_elevation(*s.vehicle, f.theta, Pq, tan0_ + tan_rate_ * (s.t - t_tan_)) - f.beta;
}

double LinearTangentLaw::elevation(const FlightState& s, double beta, double) const { return s.alpha + beta; }

bool LinearTangentLaw::lane_law(const FlightState&, LaneLaw& kind) const {
    kind = LaneLaw::tangent;
    return true;
}

void LinearTangentLaw::to_lane(const FlightState& s, LaneBlock& b, int lane) const {
    b.tan0[lane] = tan0_;
    b.tan_rate[lane] = tan_rate_;
    b.t_tan[lane] = t_tan_;
    b.q_alpha_limit[lane] = s.vehicle->q_alpha_limit;
    b.alpha_max_air_deg[lane] = s.vehicle->alpha_max_air_deg;
}

}  // namespace ascent
