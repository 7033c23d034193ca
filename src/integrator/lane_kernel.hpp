#pragma once
// The vector step: one Runge-Kutta step of every lane of a LaneBlock and
// the vector part of its row, through the formulas of fly_step
// (law_step.hpp), of each law's thrust and of step_record, in the same
// order of operations. A branch of the scalar code is a mask here: both
// sides are worked out where some lane takes each, then blended lane by
// lane, so that a lane's bits never depend on the other lanes.
//
// Included only by the kernel of one vector unit (lane_kernel_*.cpp),
// compiled with that unit's instructions. Such a unit must not share an
// inline function or template with the rest of the program (the linker
// would keep one copy of it for all), so everything here lives in the
// unit's own namespace, ASCENT_LANE_UNIT, and calls nothing inline from
// other headers: the headers below are read for their figures alone. The
// unit defines Math<W> for W = 1, 2, 4, 8 (its elementary functions on a
// vector of W doubles) before it instantiates fly_lanes.

#include "environment/atmosphere.hpp"
#include "integrator/lane_block.hpp"

#ifndef ASCENT_LANE_UNIT
#error "ASCENT_LANE_UNIT names the namespace of the vector unit"
#endif

// Vectors wider than the unit's registers go by value between functions of
// this unit alone, all built with the same flags: their ABI is the unit's own.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ascent::ASCENT_LANE_UNIT {

typedef double d1 __attribute__((vector_size(8)));
typedef double d2 __attribute__((vector_size(16)));
typedef double d4 __attribute__((vector_size(32)));
typedef double d8 __attribute__((vector_size(64)));

template <int W>
struct Vec;
template <>
struct Vec<1> {
    using V = d1;
};
template <>
struct Vec<2> {
    using V = d2;
};
template <>
struct Vec<4> {
    using V = d4;
};
template <>
struct Vec<8> {
    using V = d8;
};

// The unit's atan, exp, log, sincos and sqrt on Vec<W>::V.
template <int W>
struct Math;

// The tables read by a lane's own index: copies, so that indexing them
// odr-uses nothing of another translation unit.
constexpr double Hb_[8] = {Hb[0], Hb[1], Hb[2], Hb[3], Hb[4], Hb[5], Hb[6], Hb[7]};
constexpr double Lb_[8] = {Lb[0], Lb[1], Lb[2], Lb[3], Lb[4], Lb[5], Lb[6], Lb[7]};
constexpr double Zu_[16] = {Zu[0], Zu[1], Zu[2],  Zu[3],  Zu[4],  Zu[5],  Zu[6],  Zu[7],
                            Zu[8], Zu[9], Zu[10], Zu[11], Zu[12], Zu[13], Zu[14], Zu[15]};

template <int W>
struct Lanes {
    using V = typename Vec<W>::V;
    using M = decltype(V{} < V{});  // a lane's mask: all ones or zero
    using F = Math<W>;

    static V load(const double* a) {
        V v;
        __builtin_memcpy(&v, a, sizeof v);
        return v;
    }
    static void store(double* a, V v) { __builtin_memcpy(a, &v, sizeof v); }
    static bool any(M m) {
        for (int l = 0; l < W; ++l)
            if (m[l]) return true;
        return false;
    }
    // m ? a : b lane by lane.
    static V pick(M m, V a, V b) { return m ? a : b; }
    // Lane by lane: a vector compare of 64-bit integers trips GCC 12
    // without SSE4.1, and the keys are compared once a step.
    static M same_bits(V a, V b) {
        const M x = __builtin_bit_cast(M, a), y = __builtin_bit_cast(M, b);
        M m{};
        for (int l = 0; l < W; ++l) m[l] = x[l] == y[l] ? -1 : 0;
        return m;
    }
    static V fabs(V x) { return __builtin_bit_cast(V, __builtin_bit_cast(M, x) & 0x7fffffffffffffffL); }
    // (x - x) is 0 exactly when x is finite.
    static M finite(V x) { return (x - x) == 0.0; }
    // Index of the interval of x in the increasing table b[0 .. n]: the
    // number of b[1 .. n-1] below x, as the scalar search counts them.
    template <int n>
    static M interval(const double* b, V x) {
        M i{};
        for (int k = 1; k < n; ++k) i -= b[k] < x;
        return i;
    }
    static V gather(const double* table, M i) {
        V v{};
        for (int l = 0; l < W; ++l) v[l] = table[i[l]];
        return v;
    }
    // table[i] of a table of n = 8 or 16: a permute of one or two registers
    // where the unit has one across the lanes, else lane by lane (on AVX2 a
    // table of four registers reads faster so). Either reads the same entries.
    template <int n>
    static V lookup(const double* table, M i) {
        static_assert(n == 8 || n == 16);
#ifdef __AVX2__
        if constexpr (W >= 4 && n == W) return __builtin_shuffle(load(table), i);
        if constexpr (W >= 4 && n == 2 * W) return __builtin_shuffle(load(table), load(table + W), i);
#endif
        return gather(table, i);
    }

    // atmosphere() and its two layers (environment/atmosphere.cpp).
    static void atmosphere(const Atmosphere& s, V h, V& pressure, V& density, V& sound_speed) {
        const V H = s.geopotential_scale * h / (h + Re);
        V Z = r_std * H / (r_std - H);
        const M lower = z_border > Z;
        Z = pick(Z > z_top, V{} + z_top, Z);
        // Below 86 km
        const M i = interval<8>(Hb_, H);
        const V Tb = lookup<8>(s.Tb, i), Pb = lookup<8>(s.Pb, i), Hbi = lookup<8>(Hb_, i), Lbi = lookup<8>(Lb_, i);
        const V T = Tb + Lbi * (H - Hbi);
        const M isothermal = Lbi == 0.0;
        V arg = -hydrostatic_k * (H - Hbi) / Tb;
        if (any(lower & ~isothermal)) arg = pick(isothermal, arg, hydrostatic_k * F::log(Tb / T) / Lbi);
        // Above: the splines of the logarithms
        const bool upper = any(~lower);
        V argD{};
        if (upper) {
            const M j = interval<15>(Zu_, Z);
            const V dz = Z - lookup<16>(Zu_, j);
            const SplineSet &P = s.lnP_spl, &D = s.lnD_spl;
            const V argP = ((lookup<16>(P.c3, j) * dz + lookup<16>(P.c2, j)) * dz + lookup<16>(P.c1, j)) * dz +
                           lookup<16>(P.c0, j);
            argD = ((lookup<16>(D.c3, j) * dz + lookup<16>(D.c2, j)) * dz + lookup<16>(D.c1, j)) * dz +
                   lookup<16>(D.c0, j);
            arg = pick(lower, arg, argP);
        }
        const V e = F::exp(arg);
        pressure = pick(lower, Pb * e, e);
        density = pressure / T * density_k;
        if (upper) density = pick(lower, density, F::exp(argD));
        sound_speed = F::sqrt(pick(lower, T, V{} + s.Tb[7]) * sound_k);
    }

    // drag_coefficient (environment/drag.hpp), of lanes o .. o + W - 1. A
    // lane's piece is the number of the pieces before its last that end
    // below Mach: the ends of a checked curve increase, so the scalar search
    // stops just there, and counting them takes no branch that the lanes'
    // Mach numbers would mislead.
    static V drag_coefficient(const LaneBlock& b, int o, V Mach) {
        M piece{};
        bool shared = true;  // one curve for all the lanes, as a study's runs have it
        for (int l = 1; l < W; ++l) shared &= b.drag[o + l] == b.drag[o] && b.drag_segments[o + l] == b.drag_segments[o];
        if (shared) {
            const DragSegment* seg = b.drag[o];
            for (int k = 0; k + 1 < b.drag_segments[o]; ++k) piece -= Mach > seg[k].to;
        } else {
            int most = 1;
            for (int l = 0; l < W; ++l) most = b.drag_segments[o + l] > most ? b.drag_segments[o + l] : most;
            for (int k = 0; k + 1 < most; ++k) {
                V to;
                for (int l = 0; l < W; ++l)
                    to[l] = k + 1 < b.drag_segments[o + l] ? b.drag[o + l][k].to : __builtin_inf();
                piece -= Mach > to;
            }
        }
        V cd, from, drop, per;
        for (int l = 0; l < W; ++l) {
            const DragSegment& seg = b.drag[o + l][piece[l]];
            cd[l] = seg.cd;
            from[l] = seg.from;
            drop[l] = seg.drop;
            per[l] = seg.per;
        }
        return pick(drop == 0.0, cd, cd - (Mach - from) * drop / per);
    }

    // The written law's command (guidance/written_law.cpp).
    struct Command {
        V acmd, Fy, cmd;
    };
    static Command command(V kguid, V r, V Mt, V beta, V Va, V Fn, V D, V vx, V vy, V power) {
        V acmd = power * kguid;
        acmd = pick(vy < 0.0, -acmd, acmd);
        V Fy = (acmd - vx * vx / r + GM / (r * r)) * Mt + vy * D / Va;
        Fy = pick(Fn < Fy + 1e-6, Fn, pick(Fn < -Fy + 1e-6, -Fn, Fy));
        const V q = Fy / Fn;
        const V sq = F::sqrt(1 / (q * q) - 1);
        const V elevation = pick(sq == 0.0, V{} + pi / 2, F::atan(1 / sq));
        const V cmd = pick(Fy > 0.0, elevation - beta, -elevation - beta);
        return {acmd, Fy, cmd};
    }
    static V limited(V maxa, V cmd) { return pick(cmd > 0.0, maxa, -maxa); }

    // The lanes beyond those in use, up to `end`: copies of lane 0, so that
    // every lane a vector flies is a run's, whatever the block's width.
    static void fill_from_lane_zero(LaneBlock& b, int end) {
        double* fields[] = {b.t,     b.dt,    b.vx,        b.h0,         b.vy,        b.r0,         b.phi,
                            b.m0,    b.mf,    b.F,         b.dV,         b.dFdt,      b.dmfdt,      b.pitch_rate,
                            b.Ae,    b.Sref,  b.Vr,        b.Me,         b.density_factor, b.drag_factor, b.alpha,
                            b.maxa,  b.kguid, b.kexp,      b.tan0,       b.tan_rate,  b.t_tan,      b.q_alpha_limit,
                            b.alpha_max_air_deg, b.power_kexp, b.power_vy, b.power, b.rep_h0, b.rep_pressure,
                            b.rep_density, b.rep_sound_speed, b.rep_beta_vx, b.rep_beta_vy, b.rep_beta,
                            b.rep_theta_vxa, b.rep_theta_vy, b.rep_theta};
        for (int l = b.lanes; l < end; ++l) {
            for (double* x : fields) x[l] = x[0];
            b.drag[l] = b.drag[0];
            b.drag_segments[l] = b.drag_segments[0];
            b.read[l] = b.read[0];
        }
    }

    template <LaneLaw law>
    static void fly(LaneBlock& b, int o) {
        // The laws' Needs (each law's constructor).
        constexpr bool air = law != LaneLaw::vacuum;
        constexpr bool stage_theta = law == LaneLaw::gravity_turn || law == LaneLaw::hold;
        constexpr bool row_theta = stage_theta || law == LaneLaw::tangent;
        const Atmosphere& atm = *b.air;
        const V t = load(o + b.t), dt = load(o + b.dt), Vr = load(o + b.Vr), Me = load(o + b.Me), Ae = load(o + b.Ae),
                Sref = load(o + b.Sref), density_factor = load(o + b.density_factor), drag_factor = load(o + b.drag_factor);
        const V pitch_rate = load(o + b.pitch_rate), dmfdt = load(o + b.dmfdt), dFdt = load(o + b.dFdt);
        V s_vx = load(o + b.vx), s_h0 = load(o + b.h0), s_vy = load(o + b.vy), s_r0 = load(o + b.r0), s_phi = load(o + b.phi),
          s_m0 = load(o + b.m0), s_mf = load(o + b.mf), s_F = load(o + b.F), s_dV = load(o + b.dV);
        const V rep_beta_vx = load(o + b.rep_beta_vx), rep_beta_vy = load(o + b.rep_beta_vy), rep_beta = load(o + b.rep_beta);
        const V rep_theta_vxa = load(o + b.rep_theta_vxa), rep_theta_vy = load(o + b.rep_theta_vy),
                rep_theta = load(o + b.rep_theta);
        const V rep_h0 = load(o + b.rep_h0);
        const V alpha = load(o + b.alpha), maxa = load(o + b.maxa), kguid = load(o + b.kguid), kexp = load(o + b.kexp);
        const V tan0 = load(o + b.tan0), tan_rate = load(o + b.tan_rate), t_tan = load(o + b.t_tan);
        const V q_alpha_limit = load(o + b.q_alpha_limit), alpha_max_air_deg = load(o + b.alpha_max_air_deg);

        V k_vx[5], k_h0[5], k_vy[5], k_r0[5], k_phi[5], k_m0[5], k_mf[5], k_F[5], k_dV[5];
        for (int i = 1; i <= 4; ++i) {
            V vx = s_vx, h0 = s_h0, vy = s_vy, phi = s_phi, m0 = s_m0, mf = s_mf, F_ = s_F;
            if (i > 1) {
                const double c = i == 4 ? 1.0 : 0.5;
                vx += c * k_vx[i - 1];
                h0 += c * k_h0[i - 1];
                vy += c * k_vy[i - 1];
                phi += c * k_phi[i - 1];
                m0 += c * k_m0[i - 1];
                mf += c * k_mf[i - 1];
                F_ += c * k_F[i - 1];
            }
            const V r = h0 + Re;
            const V Mt = m0 + Me;
            k_h0[i] = dt * vy;
            k_r0[i] = (vx * Re / r - Vr) * dt;
            k_phi[i] = dt * pitch_rate;
            k_m0[i] = dt * mf;
            k_mf[i] = dt * dmfdt;
            k_F[i] = dt * dFdt;
            k_dV[i] = dt * F_ / Mt;
            // The first stage flies the state the last row saw: a lane
            // takes the row's result exactly when its own key matches.
            const bool first = i == 1;
            V beta;
            {
                const M hit = first ? same_bits(rep_beta_vx, vx) & same_bits(rep_beta_vy, vy) : M{};
                beta = any(~hit) ? F::atan(vy / vx) : V{};
                beta = pick(hit, rep_beta, beta);
            }
            const V ts = i == 1 ? t : i == 4 ? t + dt : t + dt / 2;
            V vxa{}, Va{}, theta{}, Fn{}, D{}, Pq{};
            if constexpr (air) {
                vxa = vx - r * Vr / Re;
                Va = F::sqrt(vxa * vxa + vy * vy);
                if constexpr (stage_theta) {
                    const M slow = vxa < 1e-6;
                    const M hit = first ? same_bits(rep_theta_vxa, vxa) & same_bits(rep_theta_vy, vy) : M{};
                    theta = any(~slow & ~hit) ? F::atan(vy / vxa) : V{};
                    theta = pick(hit, rep_theta, theta);
                    theta = pick(slow, V{} + pi / 2, theta);
                }
                V pressure{}, density{}, sound_speed{};
                const M hit = first ? same_bits(rep_h0, h0) : M{};
                if (any(~hit)) atmosphere(atm, h0, pressure, density, sound_speed);
                if (first) {
                    pressure = pick(hit, load(o + b.rep_pressure), pressure);
                    density = pick(hit, load(o + b.rep_density), density);
                    sound_speed = pick(hit, load(o + b.rep_sound_speed), sound_speed);
                }
                density = density * density_factor;
                Fn = F_ - pressure * Ae;
                Fn = pick(Fn < 0.0, V{}, Fn);
                // The square first, as the step record has it.
                const V Va2 = Va * Va;
                Pq = density * Va2 / 2;
                const V Cd = drag_coefficient(b, o, Va / sound_speed) * drag_factor;
                D = Cd * Sref * Pq;
            }
            V ax, ay;
            const V gravity = GM / (r * r);
            if constexpr (law == LaneLaw::gravity_turn || law == LaneLaw::hold) {
                // in_air (integrator/attitude.cpp)
                V psi;
                if constexpr (law == LaneLaw::gravity_turn)
                    psi = phi + theta;
                else
                    psi = alpha + beta + phi;
                V sp, cp, st, ct;
                F::sincos(psi, sp, cp);
                F::sincos(theta, st, ct);
                ax = (cp * Fn - ct * D) / Mt - vy * vx / r;
                ay = (sp * Fn - st * D) / Mt + vx * vx / r - gravity;
            } else if constexpr (law == LaneLaw::vacuum) {
                const V A = F_ / Mt;
                const V psi = phi + beta;
                V sp, cp;
                F::sincos(psi, sp, cp);
                ax = cp * A - vy * vx / r;
                ay = vx * vx / r + sp * A - gravity;
            } else if constexpr (law == LaneLaw::written) {
                const M hit = first ? same_bits(load(o + b.power_kexp), kexp) & same_bits(load(o + b.power_vy), vy) : M{};
                V power = any(~hit) ? F::exp(kexp * F::log(fabs(vy))) : V{};
                power = pick(hit, load(o + b.power), power);
                const auto [acmd, Fy, cmd] = command(kguid, r, Mt, beta, Va, Fn, D, vx, vy, power);
                const M limit = maxa < fabs(cmd);
                // Within the limit
                ax = (F::sqrt(Fn * Fn - Fy * Fy) - vxa * D / Va) / Mt - vy * vx / r;
                ay = acmd;
                if (any(limit)) {
                    const V psi = limited(maxa, cmd) + beta;
                    V sp, cp;
                    F::sincos(psi, sp, cp);
                    ax = pick(limit, (cp * Fn - vxa * D / Va) / Mt - vy * vx / r, ax);
                    ay = pick(limit, (sp * Fn - vy * D / Va) / Mt + vx * vx / r - gravity, ay);
                }
            } else {
                // LinearTangentLaw::thrust and tangent_elevation (guidance/linear_tangent.cpp)
                const V u = tan0 + tan_rate * (ts - t_tan);
                V cs = 1 / F::sqrt(1 + u * u);
                V sn = u * cs;
                const M dense = Pq > q_alpha_limit;
                if (any(dense)) {
                    const M slow = vxa < 1e-6;
                    V th = any(~slow) ? F::atan(vy / vxa) : V{};
                    th = pick(slow, V{} + pi / 2, th);
                    V psi = F::atan(u);
                    const V limit = alpha_max_air_deg * pi / 180;
                    psi = pick(psi > th + limit, th + limit, psi);
                    psi = pick(psi < th - limit, th - limit, psi);
                    V sp, cp;
                    F::sincos(psi, sp, cp);
                    cs = pick(dense, cp, cs);
                    sn = pick(dense, sp, sn);
                }
                ax = (cs * Fn - vxa * D / Va) / Mt - vy * vx / r;
                ay = (sn * Fn - vy * D / Va) / Mt + vx * vx / r - gravity;
            }
            k_vx[i] = dt * ax;
            k_vy[i] = dt * ay;
        }
        auto update = [](V& X, const V(&k)[5]) { X = X + ((k[3] + k[2]) * 2 + k[1] + k[4]) / 6; };
        update(s_vx, k_vx);
        update(s_h0, k_h0);
        update(s_vy, k_vy);
        update(s_r0, k_r0);
        update(s_phi, k_phi);
        update(s_m0, k_m0);
        update(s_mf, k_mf);
        update(s_F, k_F);
        update(s_dV, k_dV);
        const V s_t = t + dt;
        store(o + b.vx, s_vx);
        store(o + b.h0, s_h0);
        store(o + b.vy, s_vy);
        store(o + b.r0, s_r0);
        store(o + b.phi, s_phi);
        store(o + b.m0, s_m0);
        store(o + b.mf, s_mf);
        store(o + b.F, s_F);
        store(o + b.dV, s_dV);
        store(o + b.t, s_t);
        // The scalar step's end checks, in the order it throws them.
        const M finite_state = finite(s_vx) & finite(s_h0) & finite(s_vy) & finite(s_r0) & finite(s_phi) &
                               finite(s_m0) & finite(s_mf) & finite(s_F) & finite(s_dV) & finite(s_t);
        const M ground = s_h0 < 0.0, reversed = s_F < -1.0;  // step_detail::reversed_thrust
        for (int l = 0; l < W; ++l)
            b.end[o + l] = !finite_state[l] ? LaneEnd::not_finite
                       : ground[l]      ? LaneEnd::hit_ground
                       : reversed[l]    ? LaneEnd::thrust_reversed
                                        : LaneEnd::flown;

        // The row (step_record.cpp) of the new state.
        const V vx = s_vx, vy = s_vy, h0 = s_h0;
        const V r = h0 + Re;
        store(o + b.r, r);
        store(o + b.vi, F::sqrt(vx * vx + vy * vy));
        const V Mt = s_m0 + Me;
        store(o + b.Mt, Mt);
        const V beta = F::atan(vy / vx);
        store(o + b.beta, beta);
        store(o + b.rep_beta_vx, vx);
        store(o + b.rep_beta_vy, vy);
        store(o + b.rep_beta, beta);
        const V vxa = vx - r * Vr / Re;
        store(o + b.vxa, vxa);
        const V Va = F::sqrt(vxa * vxa + vy * vy);
        store(o + b.Va, Va);
        M read{};
        for (int l = 0; l < W; ++l) read[l] = b.read[o + l] ? -1 : 0;
        {
            // Unless the law steers by it, only a row someone reads wants theta.
            const M slow = vxa < 1e-6;
            const M want = row_theta ? ~slow : ~slow & read;
            const V theta = any(want) ? F::atan(vy / vxa) : V{};
            store(o + b.theta, pick(slow, V{} + pi / 2, pick(want, theta, V{})));
            store(o + b.rep_theta_vxa, pick(want, vxa, rep_theta_vxa));
            store(o + b.rep_theta_vy, pick(want, vy, rep_theta_vy));
            store(o + b.rep_theta, pick(want, theta, rep_theta));
        }
        V Pq{}, Dq{}, Fn{};
        if constexpr (!air) {
            store(o + b.a, s_F / Mt);
        } else {
            V pressure, density, sound_speed;
            atmosphere(atm, h0, pressure, density, sound_speed);
            store(o + b.rep_h0, h0);
            store(o + b.rep_pressure, pressure);
            store(o + b.rep_density, density);
            store(o + b.rep_sound_speed, sound_speed);
            density = density * density_factor;
            const V Va2 = Va * Va;
            Pq = density * Va2 / 2;
            Fn = s_F - pressure * Ae;
            Fn = pick(Fn < 0.0, V{}, Fn);
            store(o + b.a, Fn / Mt);
            const V Cd = drag_coefficient(b, o, Va / sound_speed) * drag_factor;
            Dq = Cd * Pq;
        }
        const V D = Dq * Sref;
        store(o + b.Pq, Pq);
        store(o + b.Dq, Dq);
        store(o + b.Fn, Fn);
        store(o + b.D, D);

        const V sma = 1 / (2 / r - (vx * vx + vy * vy) / GM);
        const V e2 = 1 - (vx * r) * (vx * r) / (sma * GM);
        const V ecc = pick(e2 >= 0.0, F::sqrt(e2), V{} + 1);
        store(o + b.sma, sma);
        store(o + b.ecc, ecc);
        store(o + b.hp, (1 - ecc) * sma - Re);
        store(o + b.ha, (1 + ecc) * sma - Re);

        if constexpr (law == LaneLaw::written) {
            // WrittenLaw::record: the row's |vy|^kexp, and the angle of a row someone reads.
            const V power = F::exp(kexp * F::log(fabs(vy)));
            store(o + b.power_kexp, kexp);
            store(o + b.power_vy, vy);
            store(o + b.power, power);
            if (any(read)) {
                const V cmd = command(kguid, r, Mt, beta, Va, Fn, D, vx, vy, power).cmd;
                const V angle = pick(maxa < fabs(cmd), limited(maxa, cmd), cmd);
                store(o + b.written_angle, pick(read, angle, load(o + b.written_angle)));
            }
        }
    }

    // The block's `width` lanes, W at a time (from lane o = 0, W, ...): a
    // width that W does not divide flies the last vector's lanes beyond it too.
    static_assert(max_lanes % W == 0);
    template <LaneLaw law>
    static void fly_law(LaneBlock& b, int width) {
        const int end = (width + W - 1) / W * W;
        fill_from_lane_zero(b, end);
        for (int o = 0; o < end; o += W) fly<law>(b, o);
    }
    static void fly_block(LaneBlock& b, int width) {
        switch (b.law) {
            case LaneLaw::gravity_turn:
                return fly_law<LaneLaw::gravity_turn>(b, width);
            case LaneLaw::hold:
                return fly_law<LaneLaw::hold>(b, width);
            case LaneLaw::vacuum:
                return fly_law<LaneLaw::vacuum>(b, width);
            case LaneLaw::written:
                return fly_law<LaneLaw::written>(b, width);
            case LaneLaw::tangent:
                return fly_law<LaneLaw::tangent>(b, width);
        }
    }
};

// The unit's kernel: a block of up to `widest` lanes flies in a vector of
// its width, a wider one in vectors of `widest` (GCC splits a vector wider
// than the unit's registers into pieces badly). A template, so that it is
// instantiated where the unit has defined its Math.
template <int widest>
void fly_lanes(LaneBlock& b) {
    const int width = b.width;
    if constexpr (widest >= 8)
        if (width == 8) return Lanes<8>::fly_block(b, 8);
    if constexpr (widest >= 4)
        if (width == 4) return Lanes<4>::fly_block(b, 4);
    if constexpr (widest >= 2)
        if (width == 2) return Lanes<2>::fly_block(b, 2);
    if (width == 1) return Lanes<1>::fly_block(b, 1);
    Lanes<widest>::fly_block(b, width);
}

}  // namespace ascent::ASCENT_LANE_UNIT
