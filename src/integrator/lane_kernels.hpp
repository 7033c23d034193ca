#pragma once
// The vector step (lane_kernel.hpp) of the best vector unit this CPU has.

#include "integrator/lane_block.hpp"

namespace ascent {

using LaneKernel = void (*)(LaneBlock&);

// The best unit's kernel; nullptr on a CPU without FMA, whose studies fly
// the scalar step.
LaneKernel lane_kernel();
// Its name: "avx512f", "avx2" or "portable".
const char* lane_unit_name();

// Every unit, best first; the kernel of one this CPU lacks is nullptr.
enum class LaneUnit { avx512f, avx2, portable };
inline constexpr LaneUnit lane_units[] = {LaneUnit::avx512f, LaneUnit::avx2, LaneUnit::portable};
// Whether this CPU runs the unit's code; the best it runs, the first so.
bool lane_unit_supported(LaneUnit unit);
LaneUnit best_lane_unit();
LaneKernel lane_kernel(LaneUnit unit);
const char* lane_unit_name(LaneUnit unit);

}  // namespace ascent
