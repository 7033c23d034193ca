/*
 * Solves the due guidance cycles of many runs in one call: gathers each problem into arrays, runs
 * the vector solver picked for this CPU, and hands the solutions back to the laws. Runs with no
 * cycle due are skipped, so solver lanes are packed and need not match block lanes. Each due run
 * gets its result through take_lane, converged or not.
 */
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

// Gives nullptr for an unsupported unit, so a caller naming one must check before calling.
TangentSolver tangent_solver(LaneUnit unit) {
    if (!lane_unit_supported(unit)) return nullptr;
    switch (unit) {
        case LaneUnit::avx512f:
            return avx512::solve_tangents;
        case LaneUnit::avx2:
            return avx2::solve_tangents;
        case LaneUnit::portable:
            break;
    }
    return portable::solve_tangents;
}

TangentSolver tangent_solver() {
    static const TangentSolver solver = tangent_solver(best_lane_unit());
    return solver;
}

namespace {

// Problem q from guess, at most `iterations` steps, into lane k of p.
void put(TangentLanes& p, int k, const TangentProblem& q, const TangentSolution& guess, int iterations) {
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

}  // namespace

void cycle_in_lanes(const LaneBlock& b, FlightState* const* s) {
    TangentLanes p;
    p.width = b.width;
    // Maps solver lane to block lane: if only runs 1 and 3 are due, it holds 1 and 3, and solver
    // lanes 0 and 1 go back to them.
    int owner[max_lanes];
    TangentProblem first;
    TangentSolution first_guess;
    int first_iterations = 0;
    for (int l = 0; l < b.lanes; ++l) {
        if (s[l] == nullptr) continue;
        // The cast is unchecked: every non-null run in s must be flying a LinearTangentLaw.
        auto& law = static_cast<LinearTangentLaw&>(s[l]->helm->law());
        TangentProblem q;
        TangentSolution guess;
        int iterations;
        if (!law.lane_cycle(*s[l], q, guess, iterations)) continue;
        if (p.lanes == 0) first = q, first_guess = guess, first_iterations = iterations;
        owner[p.lanes] = l;
        put(p, p.lanes++, q, guess, iterations);
    }
    // With nothing due there is no first problem to fill the spare lanes with.
    if (p.lanes == 0) return;
    // The lanes beyond: copies of the first, solved and dropped.
    for (int k = p.lanes; k < max_lanes; ++k) put(p, k, first, first_guess, first_iterations);
    tangent_solver()(p);
    for (int k = 0; k < p.lanes; ++k) {
        FlightState& st = *s[owner[k]];
        static_cast<LinearTangentLaw&>(st.helm->law()).take_lane(st, p.converged[k], {p.A[k], p.B[k], p.T[k]});
    }
}

}  // namespace ascent
