#pragma once
// The linear-tangent law's cycles of many runs solved at once, a run a
// lane: the Newton iteration of solve_tangent (linear_tangent.cpp) with
// every branch a lane's mask. Its arithmetic and square roots are exact in
// IEEE, so a lane's solution is the scalar one's to the bit.

#include "guidance/steering.hpp"
#include "integrator/lane_block.hpp"
#include "integrator/lane_kernels.hpp"

namespace ascent {

class LinearTangentLaw;

struct TangentLanes {
    using Lanes = double[max_lanes];

    int width = max_lanes;  // the block's; 1, 2 and 4 solve in vectors of theirs, the rest of 8
    int lanes = 0;          // in use, from lane 0; the rest copies of lane 0
    // The problems
    Lanes r0, vr0, vh0, rT, vrT, vhT;
    int segments[max_lanes];
    Lanes F[GuidedBurn::max_segments], c[GuidedBurn::max_segments], m[GuidedBurn::max_segments],
        duration[GuidedBurn::max_segments];
    Lanes iterations;
    // The guesses in; out, the solutions of the lanes that converged
    Lanes A, B, T;
    bool converged[max_lanes];
};

using TangentSolver = void (*)(TangentLanes&);
// The solver of a vector unit (integrator/lane_kernels.hpp), nullptr for
// one this CPU lacks; every one gives the same bits.
TangentSolver tangent_solver(LaneUnit unit);
// The best unit's, the one the vector step flies.
TangentSolver tangent_solver();

class LaneHost;
struct FlightState;

// The due cycles of the tangent lanes of b, whose states the runs s[0 ..
// b.lanes-1] hold after the step (null for a lane the step ended): solved
// at once, each handed back to its run's law.
void cycle_in_lanes(const LaneBlock& b, FlightState* const* s);

}  // namespace ascent
