// The vector step for any x86-64 with FMA: the vectors in the compiler's
// generic code, each lane's elementary functions SLEEF's deterministic
// scalar ones (which use FMA instructions themselves), the same bits as
// the wider units give.

#include <immintrin.h>
// The scalar FMA functions are declared only where the compiler may use FMA.
#ifndef FP_FAST_FMA
#define FP_FAST_FMA
#endif
#include <sleef.h>

#define ASCENT_LANE_UNIT lanes_portable
#include "integrator/lane_kernel.hpp"

namespace ascent::lanes_portable {

template <int W>
struct Math {
    using V = typename Vec<W>::V;
    template <auto f>
    static V each(V x) {
        for (int l = 0; l < W; ++l) x[l] = f(x[l]);
        return x;
    }
    static double sqrt1(double x) { return _mm_cvtsd_f64(_mm_sqrt_pd(_mm_set_sd(x))); }
    static V atan(V x) { return each<Sleef_finz_atand1_u35purecfma>(x); }
    static V exp(V x) { return each<Sleef_finz_expd1_u10purecfma>(x); }
    static V log(V x) { return each<Sleef_finz_logd1_u35purecfma>(x); }
    static V sqrt(V x) { return each<sqrt1>(x); }
    static void sincos(V x, V& s, V& c) {
        for (int l = 0; l < W; ++l) {
            const Sleef_double_2 r = Sleef_finz_sincosd1_u35purecfma(x[l]);
            s[l] = r.x;
            c[l] = r.y;
        }
    }
};

// Lane by lane: GCC's generic code for wider vectors without their
// registers is slower than the scalar step (and for two lanes trips an
// internal compiler error in GCC 12).
void fly(LaneBlock& b) { fly_lanes<1>(b); }

}  // namespace ascent::lanes_portable
