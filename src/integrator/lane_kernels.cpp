#include "integrator/lane_kernels.hpp"

namespace ascent {

// Each defined in its own unit's translation unit (lane_kernel_*.cpp).
namespace lanes_avx512 {
void fly(LaneBlock& b);
}
namespace lanes_avx2 {
void fly(LaneBlock& b);
}
namespace lanes_portable {
void fly(LaneBlock& b);
}

bool lane_unit_supported(LaneUnit unit) {
    // Set up by the runtime before main; here for a caller's static initializer.
    __builtin_cpu_init();
    // Every unit's functions use FMA; the AVX-512 kernel is built with AVX512DQ too.
    if (!__builtin_cpu_supports("fma")) return false;
    switch (unit) {
        case LaneUnit::avx512f:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
        case LaneUnit::avx2:
            return __builtin_cpu_supports("avx2");
        case LaneUnit::portable:
            break;
    }
    return true;
}

LaneUnit best_lane_unit() {
    for (LaneUnit u : lane_units)
        if (lane_unit_supported(u)) return u;
    return LaneUnit::portable;
}

LaneKernel lane_kernel(LaneUnit unit) {
    if (!lane_unit_supported(unit)) return nullptr;
    switch (unit) {
        case LaneUnit::avx512f:
            return lanes_avx512::fly;
        case LaneUnit::avx2:
            return lanes_avx2::fly;
        case LaneUnit::portable:
            break;
    }
    return lanes_portable::fly;
}

const char* lane_unit_name(LaneUnit unit) {
    switch (unit) {
        case LaneUnit::avx512f:
            return "avx512f";
        case LaneUnit::avx2:
            return "avx2";
        case LaneUnit::portable:
            break;
    }
    return "portable";
}

LaneKernel lane_kernel() {
    static const LaneKernel kernel = lane_kernel(best_lane_unit());
    return kernel;
}

const char* lane_unit_name() { return lane_unit_name(best_lane_unit()); }

}  // namespace ascent
