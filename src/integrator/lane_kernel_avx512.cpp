// The vector step on AVX-512 (with FMA inside the library's functions):
// eight lanes in one register, narrower blocks on AVX2 and the scalar FMA
// functions, all of them SLEEF's deterministic ones, which give the same
// bits whatever the width.

#include <immintrin.h>
#include <sleef.h>

#define ASCENT_LANE_UNIT lanes_avx512
#include "integrator/lane_kernel.hpp"

namespace ascent::lanes_avx512 {

template <>
struct Math<8> {
    static d8 atan(d8 x) { return (d8)Sleef_finz_atand8_u35avx512f((__m512d)x); }
    static d8 exp(d8 x) { return (d8)Sleef_finz_expd8_u10avx512f((__m512d)x); }
    static d8 log(d8 x) { return (d8)Sleef_finz_logd8_u35avx512f((__m512d)x); }
    // Masked, all lanes: the plain intrinsic's undefined source warns in GCC 12.
    static d8 sqrt(d8 x) { return (d8)_mm512_mask_sqrt_pd((__m512d)x, 0xff, (__m512d)x); }
    static void sincos(d8 x, d8& s, d8& c) {
        const Sleef___m512d_2 r = Sleef_finz_sincosd8_u35avx512f((__m512d)x);
        s = (d8)r.x;
        c = (d8)r.y;
    }
};

#include "integrator/lane_math_avx2.hpp"

void fly(LaneBlock& b) { fly_lanes<8>(b); }

}  // namespace ascent::lanes_avx512
