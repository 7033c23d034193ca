// The elementary functions on AVX2's four and two lanes and on one, for
// the units built with AVX2 (lane_kernel_avx2.cpp, lane_kernel_avx512.cpp):
// included inside the unit's own namespace, after lane_kernel.hpp.

template <>
struct Math<4> {
    // The casts relabel the register's bits as the library's type and convert no value.
    static d4 atan(d4 x) { return (d4)Sleef_finz_atand4_u35avx2((__m256d)x); }
    static d4 exp(d4 x) { return (d4)Sleef_finz_expd4_u10avx2((__m256d)x); }
    static d4 log(d4 x) { return (d4)Sleef_finz_logd4_u35avx2((__m256d)x); }
    // The square root needs no library function: IEEE 754 rounds it correctly, so the instruction
    // gives the same bits at any width.
    static d4 sqrt(d4 x) { return (d4)_mm256_sqrt_pd((__m256d)x); }
    static void sincos(d4 x, d4& s, d4& c) {
        // SLEEF returns the pair as x for the sine and y for the cosine.
        const Sleef___m256d_2 r = Sleef_finz_sincosd4_u35avx2((__m256d)x);
        s = (d4)r.x;
        c = (d4)r.y;
    }
};

// Two lanes in a 128-bit register, through the library's AVX2 functions of that width.
template <>
struct Math<2> {
    static d2 atan(d2 x) { return (d2)Sleef_finz_atand2_u35avx2128((__m128d)x); }
    static d2 exp(d2 x) { return (d2)Sleef_finz_expd2_u10avx2128((__m128d)x); }
    static d2 log(d2 x) { return (d2)Sleef_finz_logd2_u35avx2128((__m128d)x); }
    static d2 sqrt(d2 x) { return (d2)_mm_sqrt_pd((__m128d)x); }
    static void sincos(d2 x, d2& s, d2& c) {
        const Sleef___m128d_2 r = Sleef_finz_sincosd2_u35avx2128((__m128d)x);
        s = (d2)r.x;
        c = (d2)r.y;
    }
};

// One lane is unwrapped to a plain double for the scalar functions, then wrapped again.
template <>
struct Math<1> {
    static d1 atan(d1 x) { return d1{Sleef_finz_atand1_u35purecfma(x[0])}; }
    static d1 exp(d1 x) { return d1{Sleef_finz_expd1_u10purecfma(x[0])}; }
    static d1 log(d1 x) { return d1{Sleef_finz_logd1_u35purecfma(x[0])}; }
    // _mm_set_sd zeroes the upper half, so the packed root takes only x[0] and a harmless 0.
    static d1 sqrt(d1 x) { return d1{_mm_cvtsd_f64(_mm_sqrt_pd(_mm_set_sd(x[0])))}; }
    static void sincos(d1 x, d1& s, d1& c) {
        const Sleef_double_2 r = Sleef_finz_sincosd1_u35purecfma(x[0]);
        s = d1{r.x};
        c = d1{r.y};
    }
};
