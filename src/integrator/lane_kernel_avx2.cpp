// The vector step on AVX2 and FMA: eight lanes four at a time, narrower
// blocks on AVX2's halves and the scalar FMA functions, all of
// them SLEEF's deterministic ones, which give the same bits whatever the
// width.

#include <immintrin.h>
#include <sleef.h>

#define ASCENT_LANE_UNIT lanes_avx2
#include "integrator/lane_kernel.hpp"

namespace ascent::lanes_avx2 {

#include "integrator/lane_math_avx2.hpp"

void fly(LaneBlock& b) { fly_lanes<4>(b); }

}  // namespace ascent::lanes_avx2
