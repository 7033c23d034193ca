// The vector form of solve_tangent, included by one file for each vector
// unit inside a namespace of its own (TANGENT_UNIT): nothing here may be
// shared with code built for another unit.

#include <immintrin.h>

#include <cstdint>

#include "guidance/linear_tangent.hpp"
#include "guidance/tangent_lanes.hpp"

namespace ascent::TANGENT_UNIT {

namespace {

// W doubles and the mask of the same shape. Comparing two D gives an M with all bits set where
// true and 0 where false, so masks combine with & and | and choose lanes with ?:.
template <int W>
struct Vec {
    typedef double D __attribute__((vector_size(8 * W)));
    typedef std::int64_t M __attribute__((vector_size(8 * W)));
};

template <int W>
struct Math {
    using D = typename Vec<W>::D;
    using M = typename Vec<W>::M;

    static D load(const double* p) {
        D v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, D v) { __builtin_memcpy(p, &v, sizeof v); }
    static D all(double x) {
        D v = {};
        return v + x;
    }
    static bool any(M m) {
        for (int l = 0; l < W; ++l)
            if (m[l]) return true;
        return false;
    }
    // The hardware's square root, exact like the scalar one.
    static D sqrt(D x) {
#if defined(__AVX512F__)
        if constexpr (W == 8) return (D)_mm512_mask_sqrt_pd((__m512d)x, 0xff, (__m512d)x);
#endif
#if defined(__AVX__)
        if constexpr (W == 4) return (D)_mm256_sqrt_pd((__m256d)x);
#endif
        if constexpr (W == 1) {
            D r = {__builtin_sqrt(x[0])};
            return r;
        } else {
            // Widths with no instruction of their own in this build go two lanes at a time; W is
            // even here, as 1 has returned above.
            D r;
            for (int l = 0; l < W; l += 2) {
                const __m128d h = _mm_sqrt_pd(_mm_set_pd(x[l + 1], x[l]));
                r[l] = h[0];
                r[l + 1] = h[1];
            }
            return r;
        }
    }
    static D fabs(D x) { return x < 0 ? -x : x; }
    // Infinity minus itself is NaN, as is NaN minus itself, and NaN never equals 0, so both come
    // out false.
    static M finite(D x) { return (x - x) == 0; }
    // Not a mask: written as a comparison, which GCC 12 gets right for one lane.
    static M no(M m) { return m == 0; }

    struct Residuals {
        D R[3];
        D J[3][3];
    };

    // residuals() of every lane at (A, B, T): the lanes where it holds.
    static M residuals(const TangentLanes& p, int from, D A, D B, D T, Residuals& e) {
        const D r0 = load(p.r0 + from), rT = load(p.rT + from), vh0 = load(p.vh0 + from), vhT = load(p.vhT + from);
        const D vr0 = load(p.vr0 + from), vrT = load(p.vrT + from);
        // A NaN time to go fails this comparison too.
        M ok = T > 0;
        const D g0 = GM / (r0 * r0) - vh0 * vh0 / r0;
        const D gT = GM / (rT * rT) - vhT * vhT / rT;
        D Ic = {}, Ict = {}, Is = {}, Ist = {};
        D dIc[2] = {}, dIs[2] = {}, dIst[2] = {};
        D aT = {};
        D start = {};
        D segments;
        for (int l = 0; l < W; ++l) segments[l] = p.segments[from + l];
        // The segments are walked in step for all lanes. A lane with fewer of them sits out the
        // later rounds, and the loop ends when no lane has one left.
        for (int k = 0; k < GuidedBurn::max_segments; ++k) {
            const M in = segments > k;
            if (!any(in)) break;
            const M last = segments == k + 1;
            const D F = load(p.F[k] + from), c = load(p.c[k] + from), m = load(p.m[k] + from),
                    duration = load(p.duration[k] + from);
            // The last segment runs to T whatever its duration says.
            const D end = last ? T : start + duration;
            const M flat = no(end > start);
            // An empty segment is skipped, but an empty last one means T falls before it begins,
            // and the lane fails. With 100 s and 50 s ahead of the last segment, T = 140 is
            // refused because it starts at 150.
            ok &= no(in & flat & last);
            const M on = in & no(flat);
            const M burn = on & (F > 0);
            if (any(burn)) {
                // The time in which the segment would burn its whole mass: 100000 kg at c = 4000
                // m/s and F = 2000000 N gives 200 s. The burn must end sooner, or c / (tau - t)
                // has its pole inside the integral. Lanes with F = 0 divide by zero here, and the
                // burn mask discards what follows.
                const D tau = m * c / F;
                ok &= no(burn & no(end - start < tau));
                const D half = (end - start) / 2, mid = (start + end) / 2;
                for (int i = 0; i < 6; ++i) {
                    const D t = mid + half * gauss_node[i];
                    // Quadrature weight times thrust acceleration. t counts from now but tau from
                    // the segment's start, hence t - start.
                    const D wa = half * gauss_weight[i] * c / (tau - (t - start));
                    const D u = A + B * t;
                    const D q = 1 / sqrt(1 + u * u);
                    const D q3 = q * q * q;
                    const D r = r0 + (rT - r0) * t / T;
                    Ic = burn ? Ic + wa * q * r : Ic;
                    Ict = burn ? Ict + wa * q * t : Ict;
                    Is = burn ? Is + wa * u * q : Is;
                    Ist = burn ? Ist + wa * (T - t) * u * q : Ist;
                    // With q the cosine and u q the sine, the derivatives by A are -u q^3 and q^3;
                    // those by B carry one more factor t.
                    const D dc = -wa * r * u * q3, ds = wa * q3, dst = ds * (T - t);
                    dIc[0] = burn ? dIc[0] + dc : dIc[0];
                    dIc[1] = burn ? dIc[1] + dc * t : dIc[1];
                    dIs[0] = burn ? dIs[0] + ds : dIs[0];
                    dIs[1] = burn ? dIs[1] + ds * t : dIs[1];
                    dIst[0] = burn ? dIst[0] + dst : dIst[0];
                    dIst[1] = burn ? dIst[1] + dst * t : dIst[1];
                }
                // The acceleration at cutoff, needed for the derivatives by T. It stays 0 when the
                // last segment is a coast.
                aT = burn & last ? c / (tau - (T - start)) : aT;
            }
            start = on ? end : start;
        }
        const D uT = A + B * T, qT = 1 / sqrt(1 + uT * uT);
        // The means of a gravity linear in time, integrated once and twice. For a constant 8 m/s^2
        // they are 8 and 4, the latter giving the usual g T^2 / 2.
        const D g1 = (g0 + gT) / 2, g2 = g0 / 3 + gT / 6;
        e.R[0] = (r0 * vh0 + Ic) / rT - vhT;
        e.R[1] = vr0 + Is - g1 * T - vrT;
        e.R[2] = r0 + vr0 * T + Ist - g2 * T * T - rT;
        e.J[0][0] = dIc[0] / rT;
        e.J[0][1] = dIc[1] / rT;
        // T acts twice: it moves the upper limit, where r(T) = rT cancels the division, and it
        // stretches the linear r(t), which lowers r at a fixed t and brings in Ict.
        e.J[0][2] = aT * qT - (rT - r0) / (T * T) * Ict / rT;
        e.J[1][0] = dIs[0];
        e.J[1][1] = dIs[1];
        e.J[1][2] = aT * uT * qT - g1;
        e.J[2][0] = dIst[0];
        e.J[2][1] = dIst[1];
        // The cutoff acceleration is absent because its factor T - t is 0 at the upper limit; what
        // remains of that integral's derivative is Is.
        e.J[2][2] = vr0 + Is - 2 * g2 * T;
        return ok & finite(e.R[0]) & finite(e.R[1]) & finite(e.R[2]);
    }

    // The radius error over T is a speed, so the three can be summed. Errors of 3 m/s, 4 m/s and
    // 1000 m at T = 100 s give 9 + 16 + 100 = 125.
    static D size(const Residuals& e, D T) {
        const D r = e.R[2] / T;
        return e.R[0] * e.R[0] + e.R[1] * e.R[1] + r * r;
    }

    static M converged(const Residuals& e) { return (fabs(e.R[0]) < 1e-3) & (fabs(e.R[1]) < 1e-3) & (fabs(e.R[2]) < 0.1); }

    static D det3(const D (&m)[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    static void pick(M m, Residuals& to, const Residuals& from) {
        for (int i = 0; i < 3; ++i) {
            to.R[i] = m ? from.R[i] : to.R[i];
            for (int j = 0; j < 3; ++j) to.J[i][j] = m ? from.J[i][j] : to.J[i][j];
        }
    }

    // solve_tangent for lanes [from, from + W).
    static void solve(TangentLanes& p, int from) {
        D A = load(p.A + from), B = load(p.B + from), T = load(p.T + from);
        const D iterations = load(p.iterations + from);
        Residuals e;
        M failed = no(residuals(p, from, A, B, T, e));
        M running = no(failed);
        for (int it = 0;; ++it) {
            // Each lane stops at its own step limit or on convergence. With a limit of 0 it takes
            // no step, yet a guess that already fits still counts as converged.
            running &= (iterations > it) & no(converged(e));
            if (!any(running)) break;
            const D det = det3(e.J);
            // Written as "not above 0" so that a NaN determinant is caught along with a zero one.
            const M singular = no(fabs(det) > 0) | no(finite(det));
            failed |= running & singular;
            running &= no(singular);
            D d[3];
            // Cramer's rule for J d = -R: column k is replaced by -R and the determinants divided.
            for (int k = 0; k < 3; ++k) {
                D m[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) m[i][j] = j == k ? -e.R[i] : e.J[i][j];
                d[k] = det3(m) / det;
            }
            // The full Newton step is tried first, then halved up to nine times, down to 1/512. A
            // lane takes the first trial that is valid and reduces size(), then sits out the rest.
            double lambda = 1;
            M better = {};
            for (int h = 0; h < 10; ++h, lambda /= 2) {
                const M trying = running & no(better);
                if (!any(trying)) break;
                const D zA = A + lambda * d[0], zB = B + lambda * d[1], zT = T + lambda * d[2];
                Residuals f;
                // Computed for all lanes, finished ones included; the mask took keeps their values
                // from changing.
                const M valid = residuals(p, from, zA, zB, zT, f);
                const M took = trying & valid & (size(f, zT) < size(e, T));
                A = took ? zA : A;
                B = took ? zB : B;
                T = took ? zT : T;
                pick(took, e, f);
                better |= took;
            }
            // A lane that none of the ten trials improved is given up.
            failed |= running & no(better);
            running &= better;
        }
        // Both tests are needed: a lane that ran out of iterations has not failed, but it has not
        // converged either.
        const M done = no(failed) & converged(e);
        // p still holds the guesses, which are written back unchanged for lanes without a
        // solution.
        D A0 = load(p.A + from), B0 = load(p.B + from), T0 = load(p.T + from);
        store(p.A + from, done ? A : A0);
        store(p.B + from, done ? B : B0);
        store(p.T + from, done ? T : T0);
        for (int l = 0; l < W; ++l) p.converged[from + l] = done[l] != 0;
    }
};

template <int W>
void solve_all(TangentLanes& p) {
    // The last group may reach past p.lanes: 5 lanes at W = 4 solve 0 to 3 and 4 to 7. The caller
    // must therefore have filled the lanes beyond with valid problems.
    for (int from = 0; from < p.lanes; from += W) Math<W>::solve(p, from);
}

}  // namespace

void solve_tangents(TangentLanes& p) {
    switch (p.width) {
        case 1:
            return solve_all<1>(p);
        case 2:
            return solve_all<2>(p);
        case 4:
            return solve_all<4>(p);
        default:
            return solve_all<8>(p);
    }
}

}  // namespace ascent::TANGENT_UNIT
