// The tangent law's cycles solved in lanes: each lane the scalar solver's
// solution to the bit, converged or not, for any width and vector unit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "guidance/linear_tangent.hpp"

#ifdef ASCENT_HAVE_LANES
#include "guidance/tangent_lanes.hpp"

namespace ascent {

namespace {

// Problems near an upper stage's burn to 200 km, some of one burn, some
// with a coast and a second burn, some beyond the vehicle, from guesses
// near and far; drawn by a fixed sequence.
std::vector<std::pair<TangentProblem, TangentSolution>> problems() {
    std::uint64_t x = 12345;
    auto draw = [&] {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(x >> 11) / 9007199254740992.0;
    };
    std::vector<std::pair<TangentProblem, TangentSolution>> v;
    for (int i = 0; i < 61; ++i) {
        TangentProblem p;
        p.r0 = Re + 120000 + 60000 * draw();
        p.vr0 = 300 * draw() - 50;
        p.vh0 = 5000 + 2500 * draw();
        p.target = insertion_of({200, 200 + 200 * draw()});
        if (i % 7 == 3) p.target.vh += 20000;  // beyond the whole mass
        p.segments = 1 + i % 3;
        for (int k = 0; k < p.segments; ++k)
            p.segment[k] = {k == 1 ? 0.0 : 8e5 + 4e5 * draw(), 4300 + 200 * draw(), 1.2e5 + 6e4 * draw(),
                            k + 1 < p.segments ? 40 + 60 * draw() : 0};
        TangentSolution g{0.5 * draw() - 0.1, -0.002 * draw(), i % 11 == 5 ? -10.0 : 150 + 300 * draw()};
        v.push_back({p, g});
    }
    return v;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(TangentLanes, EachLaneIsTheScalarSolution) {
    const auto cases = problems();
    std::size_t converged = 0, units = 0;
    for (LaneUnit unit : lane_units) {
        const TangentSolver solver = tangent_solver(unit);
        if (solver == nullptr) continue;
        const int u = static_cast<int>(units++);
        for (int width : {1, 2, 4, 8}) {
            for (std::size_t from = 0; from < cases.size(); from += max_lanes) {
                TangentLanes p;
                p.width = width;
                p.lanes = static_cast<int>(std::min<std::size_t>(max_lanes, cases.size() - from));
                for (int k = 0; k < max_lanes; ++k) {
                    const auto& [q, g] = cases[from + static_cast<std::size_t>(k < p.lanes ? k : 0)];
                    p.r0[k] = q.r0, p.vr0[k] = q.vr0, p.vh0[k] = q.vh0;
                    p.rT[k] = q.target.r, p.vrT[k] = q.target.vr, p.vhT[k] = q.target.vh;
                    p.segments[k] = q.segments;
                    for (int j = 0; j < GuidedBurn::max_segments; ++j) {
                        p.F[j][k] = q.segment[j].F, p.c[j][k] = q.segment[j].c;
                        p.m[j][k] = q.segment[j].m, p.duration[j][k] = q.segment[j].duration;
                    }
                    p.iterations[k] = 6;
                    p.A[k] = g.A, p.B[k] = g.B, p.T[k] = g.T;
                }
                solver(p);
                for (int k = 0; k < p.lanes; ++k) {
                    const auto& [q, g] = cases[from + static_cast<std::size_t>(k)];
                    TangentSolution x = g;
                    const bool ok = solve_tangent(q, x, 6);
                    EXPECT_EQ(p.converged[k], ok) << "unit " << u << " width " << width << " problem " << from + k;
                    EXPECT_TRUE(same(p.A[k], x.A) && same(p.B[k], x.B) && same(p.T[k], x.T))
                        << "unit " << u << " width " << width << " problem " << from + k;
                    converged += ok;
                }
            }
        }
    }
    // Both kinds of end are among the cases.
    EXPECT_GT(converged, 0u);
    EXPECT_LT(converged, cases.size() * units * 4);
}

}  // namespace ascent
#endif
