#include "guidance/tangent_lanes.hpp"

#include "guidance/linear_tangent.hpp"
#include "integrator/helm.hpp"

namespace ascent {

namespace avx512 {
void solve_tangents(TangentLanes& p);
}
namespace avx2 {
void solve_tangents(TangentLanes& p);
}
namespace portable {
void solve_tangents(TangentLanes& p);
}

int tangent_solvers(TangentSolver (&solvers)[3]) {
    __builtin_cpu_init();
    int n = 0;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma"))
        solvers[n++] = &avx512::solve_tangents;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) solvers[n++] = &avx2::solve_tangents;
    solvers[n++] = &portable::solve_tangents;
    return n;
}

TangentSolver tangent_solver() {
    static const TangentSolver solver = [] {
        TangentSolver all[3];
        tangent_solvers(all);
        return all[0];
    }();
    return solver;
}

void cycle_in_lanes(const LaneBlock& b, FlightState* const* s) {
    TangentLanes p;
    p.width = b.width;
    int owner[max_lanes];
    for (int l = 0; l < b.lanes; ++l) {
        if (s[l] == nullptr) continue;
        auto& law = static_cast<LinearTangentLaw&>(s[l]->helm->law());
        TangentProblem q;
        TangentSolution guess;
        int iterations;
        if (!law.lane_cycle(*s[l], q, guess, iterations)) continue;
        const int k = p.lanes++;
        owner[k] = l;
        p.r0[k] = q.r0;
        p.vr0[k] = q.vr0;
        p.vh0[k] = q.vh0;
        p.rT[k] = q.target.r;
        p.vrT[k] = q.target.vr;
        p.vhT[k] = q.target.vh;
        p.segments[k] = q.segments;
        for (int j = 0; j < GuidedBurn::max_segments; ++j) {
            const ThrustSegment& g = q.segment[j];
            p.F[j][k] = g.F;
            p.c[j][k] = g.c;
            p.m[j][k] = g.m;
            p.duration[j][k] = g.duration;
        }
        p.iterations[k] = iterations;
        p.A[k] = guess.A;
        p.B[k] = guess.B;
        p.T[k] = guess.T;
    }
    if (p.lanes == 0) return;
    // The lanes beyond: copies of the first, solved and dropped.
    for (int k = p.lanes; k < max_lanes; ++k) {
        p.r0[k] = p.r0[0];
        p.vr0[k] = p.vr0[0];
        p.vh0[k] = p.vh0[0];
        p.rT[k] = p.rT[0];
        p.vrT[k] = p.vrT[0];
        p.vhT[k] = p.vhT[0];
        p.segments[k] = p.segments[0];
        for (int j = 0; j < GuidedBurn::max_segments; ++j) {
            p.F[j][k] = p.F[j][0];
            p.c[j][k] = p.c[j][0];
            p.m[j][k] = p.m[j][0];
            p.duration[j][k] = p.duration[j][0];
        }
        p.iterations[k] = p.iterations[0];
        p.A[k] = p.A[0];
        p.B[k] = p.B[0];
        p.T[k] = p.T[0];
    }
    tangent_solver()(p);
    for (int k = 0; k < p.lanes; ++k) {
        FlightState& st = *s[owner[k]];
        static_cast<LinearTangentLaw&>(st.helm->law()).take(st, p.converged[k], {p.A[k], p.B[k], p.T[k]});
    }
}

}  // namespace ascent
